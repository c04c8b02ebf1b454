#pragma once
// A model file read from memory (its layout: FileContainer.h and model.proto).
//
// Reading checks everything a file says against what it holds before anything uses it: every index
// names a record of its list (a bone's parent an earlier bone), every per-vertex array and curve holds
// exactly the values its counts call for, every triangle index names a vertex of its mesh, every
// number that positions something is finite and knots never run backwards. A file that breaks any of
// it is refused whole.
//
// Sections: the vertex data of rigid meshes (1), their indices (2), the vertex data (3) and indices
// (4) of deformable meshes, and the pictures carried for textures (5) can be freed once they are no
// longer needed; every record stays, with its counts. Section 0, the rest, lives as long as the file.

#include <cstddef>
#include <memory>
#include <string>

#include "os/model/FileInfo.h"

namespace os::model {

class File {
public:
    static constexpr int kSectionCount = 6;

    // Null when the bytes are not a model file; `error`, when given, then says why.
    [[nodiscard]] static std::unique_ptr<File> read(const void* data, std::size_t size,
                                                    std::string* error = nullptr);

    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    [[nodiscard]] const FileInfo& info() const { return m_info; }
    // Sections 1 to 5 (above); any other index is left alone. Freeing twice does nothing more.
    void freeSection(int index);
    [[nodiscard]] bool isSectionFreed(int index) const;

private:
    FileInfo m_info;
    bool m_freed[kSectionCount] = {};
};

}  // namespace os::model
