// OBJ mesh files as artists' tools write them: whatever the text, the parser either refuses it or gives
// a mesh whose every index names one of its vertices.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/resources/ObjMeshParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::StaticMeshResource::Data mesh;
    std::string error;
    if (!engine::ObjMeshParser::parse(std::string_view(reinterpret_cast<const char*>(data), size), mesh,
                                      error)) {
        return 0;
    }
    const std::size_t vertices = mesh.vertices.size() / 32;
    if (mesh.vertices.size() % 32 != 0 || mesh.indices.size() != 2U * mesh.index_count ||
        mesh.index_count != 3U * mesh.triangle_count || vertices > engine::ObjMeshParser::kMaxVertices) {
        __builtin_trap();
    }
    for (std::size_t i = 0; i < mesh.index_count; ++i) {
        std::uint16_t index = 0;
        std::memcpy(&index, &mesh.indices[2 * i], sizeof index);
        if (index >= vertices) {
            __builtin_trap();
        }
    }
    return 0;
}
