// Indexed mesh files ("imesh"): whatever the bytes, the reader either refuses them or gives a mesh of 8-
// or 16-bit indices that all name a whole vertex of its vertex bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/resources/IndexedMeshReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::StaticMeshResource::Data mesh;
    std::string error;
    if (!engine::IndexedMeshReader::read(data, size, mesh, error)) {
        return 0;
    }
    const std::uint32_t stride = mesh.description.getStride();
    if (stride == 0 || (mesh.index_type != 1 && mesh.index_type != 2) ||
        mesh.indices.size() < static_cast<std::size_t>(mesh.index_count) * mesh.index_type) {
        __builtin_trap();
    }
    const std::size_t vertices = mesh.vertices.size() / stride;
    for (std::size_t i = 0; i < mesh.index_count; ++i) {
        std::uint16_t index = 0;
        std::memcpy(&index, &mesh.indices[i * mesh.index_type], mesh.index_type);
        if (index >= vertices) {
            __builtin_trap();
        }
    }
    return 0;
}
