/*
 * Parses a byte buffer as one protobuf mesh and checks it step by step: size and parse, layout,
 * index count, index width, then each index against the vertices. The vertex and index data,
 * counts and bounds are copied to the output only after the last check has passed, so a refusal
 * leaves at most the layout set there.
 */
#include "engine/resources/IndexedMeshReader.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "engine/serialization/Serialization.h"
#include "engine/serialization/protobuf/engine.pb.h"

namespace engine {

namespace {

// `size` must be 1 or 2, which read checks before it calls this.
std::uint32_t indexAt(const std::string& data, std::size_t i, std::uint32_t size) {
    if (size == 1) {
        return static_cast<std::uint8_t>(data[i]);
    }
    std::uint16_t index = 0;
    // Copied bytewise because a string's data need not be aligned for 16-bit reads; i = 3 takes
    // bytes 6 and 7.
    std::memcpy(&index, data.data() + 2 * i, sizeof index);
    return index;
}

}  // namespace

bool IndexedMeshReader::read(const void* bytes, std::size_t size, StaticMeshResource::Data& out,
                             std::string& error) {
    out = StaticMeshResource::Data{};
    serialization::protobuf::IndexedMesh mesh;
    // The size is tested before the cast, which could not hold anything larger.
    if (size > static_cast<std::size_t>(INT_MAX) ||
        !serialization::parseFromArray(mesh, bytes, static_cast<int>(size))) {
        error = "the bytes are not one whole indexed mesh message";
        return false;
    }
    if (!mesh.has_vertex_description()) {
        error = "the mesh has no vertex layout";
        return false;
    }
    // Refusing 0 here also keeps the division by the index count below defined.
    if (mesh.index_count() <= 0) {
        error = "the mesh's index count is " + std::to_string(mesh.index_count());
        return false;
    }
    out.description = VertexDescription::fromString(mesh.vertex_description());
    const std::uint32_t stride = out.description.getStride();
    if (stride == 0) {
        error = "the vertex layout '" + mesh.vertex_description() + "' describes no vertex";
        return false;
    }
    const auto indexCount = static_cast<std::uint32_t>(mesh.index_count());
    const std::string& indexData = mesh.index_data();
    // Rounds down, so index width times count never exceeds the data and indexAt stays inside it:
    // 6 bytes for 3 indices give 2, 12 bytes give 4 and are refused.
    const std::uint64_t indexType = indexData.size() / indexCount;
    if (indexType != 1 && indexType != 2) {
        error = std::to_string(indexData.size()) + " bytes of index data for " + std::to_string(indexCount) +
                " indices are not 8- or 16-bit indices";
        return false;
    }
    // A trailing part of a vertex does not count: 100 bytes at a stride of 32 make 3 vertices, so
    // index 3 is refused.
    const std::uint64_t vertexCount = mesh.vertex_data().size() / stride;
    for (std::size_t i = 0; i < indexCount; ++i) {
        const std::uint32_t index = indexAt(indexData, i, static_cast<std::uint32_t>(indexType));
        if (index >= vertexCount) {
            error = "index " + std::to_string(i) + " is " + std::to_string(index) + ", past the " +
                    std::to_string(vertexCount) + " vertices of the mesh";
            return false;
        }
    }
    out.vertices.assign(mesh.vertex_data().begin(), mesh.vertex_data().end());
    out.indices.assign(indexData.begin(), indexData.end());
    out.index_count = indexCount;
    out.index_type = static_cast<std::uint32_t>(indexType);
    out.triangle_count = indexCount / 3;
    if (mesh.has_bounds_min() && mesh.has_bounds_max()) {
        const auto& low = mesh.bounds_min();
        const auto& high = mesh.bounds_max();
        out.bounds = BoundingBox({low.x(), low.y(), low.z()}, {high.x(), high.y(), high.z()});
    }
    return true;
}

}  // namespace engine
