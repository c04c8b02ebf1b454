#pragma once
// Converts glTF 2.0 files (JSON or binary) into model files (os/model/File.h). The mapping is in the
// README ("Model files from glTF").
//
// The glTF comes from outside: every accessor, view, buffer and index it names is checked before it
// is read, external buffers are read only from inside the glTF's own folder (no absolute names, no
// ".." segments, no URI schemes other than data:) and pictures are never decoded. A glTF that breaks
// any of it, or that the engine could not draw (a skinned mesh bound to more bones than the skinning
// shader takes), is refused with the reason.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "os/model/FileContainer.h"

namespace kr::tools {

class GltfConverter {
public:
    // Bones a skinned mesh may be bound to: the palette the skinning shader holds.
    static constexpr int kMaxMeshBones = 32;
    // Bone influences kept a vertex: the skinning shader blends two.
    static constexpr int kMaxInfluences = 2;

    struct Options {
        os::model::FileEncoding encoding = os::model::FileEncoding::Plain;
        // The name of models whose scene has none (with "_<n>" after the first).
        std::string name = "model";
        // The folder external buffers are read from; empty: none may be read.
        std::string base_dir;
        // What the file records as its source.
        std::string source_file_name;
    };

    struct Result {
        bool ok = false;
        std::string error;
        std::vector<std::string> warnings;
        // The model file's bytes.
        std::string file;
    };

    // The glTF's bytes: GLB when they start with "glTF", else JSON.
    [[nodiscard]] static Result convert(const std::uint8_t* data, std::size_t size, const Options& options);
    // Reads the file at `path` (its folder is the base folder; its stem the model name).
    [[nodiscard]] static Result convertFile(const std::string& path, os::model::FileEncoding encoding);
};

}  // namespace kr::tools
