#pragma once
// Held by every dependent of a model file that owns GPU data from a suspend to its resume: the file
// counts the holders to know whether a resume has anything to rebuild and when the last one is done.

namespace engine {

class GrannyFileResumeToken {};

}  // namespace engine
