#pragma once
// One audio file on disk, as the audio system plays it: the system opens the file by its path when it
// makes a sound or a stream of it, so the resource holds no audio data, only where the file is.

#include <string>

#include "engine/resources/Resource.h"

namespace engine {

class FmodResource : public Resource {
    KR_CLASS(FmodResource, Resource)

    // Made by FmodResourceLoader for the URI it was asked for.
    FmodResource(URI uri, std::string path);
    ~FmodResource() override;

    [[nodiscard]] const std::string& getPath() const { return m_path; }

private:
    std::string m_path;
};

}  // namespace engine
