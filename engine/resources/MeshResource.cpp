/*
 * Holds what meshes have in common: a vertex layout with its cached hash, buffers made on demand,
 * and a memory copy of small triangle lists for merging. The copy is checked and cut up by the
 * current vertex description, so the description must be set before the geometry is handed over.
 */
#include "engine/resources/MeshResource.h"

#include <cstring>

#include "engine/resources/HardwareMeshBuffer.h"
#include "engine/resources/Resources.h"

KR_CLASS_IMPL(engine::MeshResource, engine::Resource, "engine::MeshResource")

namespace engine {

const URI& MeshResource::builtinCube() {
    static const URI uri("builtin", "unit_cube_mesh");
    return uri;
}

MeshResource::~MeshResource() = default;

void MeshResource::setVertexDescription(const VertexDescription& description) {
    m_vertex_description = description;
    m_vertex_description_hash = description.hash();
}

void MeshResource::keepMergeableGeometry(const std::uint8_t* vertices, std::size_t vertexBytes,
                                         const std::uint8_t* indices, std::size_t indexBytes,
                                         std::uint32_t indexCount, std::uint32_t indexSize) {
    // Dropped first, so that every early return below leaves no copy instead of one of older data.
    m_mergeable.reset();
    const VertexDescription& layout = m_vertex_description;
    const std::uint32_t stride = layout.getStride();
    const std::optional<VertexDescription::Element> position =
        layout.getElement(VertexDescription::Slot_Vertex);
    // A zero stride has to be ruled out before the division below. The position must also end
    // within the stride: three floats at offset 8 need a stride of at least 20.
    if (stride == 0 || !position || position->type() != VertexDescription::DataType_F32 ||
        position->count() < 2 || position->count() > 3 || position->offset() + position->size() > stride ||
        layout.has(VertexDescription::Slot_BoneWeights) || layout.has(VertexDescription::Slot_BoneIndices)) {
        return;
    }
    const std::size_t vertexCount = vertexBytes / stride;
    // The product is taken in 64 bits so that a huge index count cannot wrap and pass.
    if (vertices == nullptr || indices == nullptr || vertexCount == 0 ||
        vertexCount > kMaxMergeableVertices || (indexSize != 1 && indexSize != 2) || indexCount == 0 ||
        indexCount % 3 != 0 || static_cast<std::uint64_t>(indexCount) * indexSize > indexBytes) {
        return;
    }
    MergeableGeometry geometry;
    geometry.indices.resize(indexCount);
    for (std::uint32_t i = 0; i < indexCount; ++i) {
        std::uint16_t index = 0;
        if (indexSize == 1) {
            index = indices[i];
        } else {
            // The index bytes need not be aligned for 16-bit reads, hence the copy.
            std::memcpy(&index, indices + static_cast<std::size_t>(i) * 2, sizeof index);
        }
        // One index past the vertices gives up the whole copy; the member is assigned only at the
        // end, so no partial list shows.
        if (index >= vertexCount) {
            return;
        }
        geometry.indices[i] = index;
    }
    geometry.vertices.assign(vertices, vertices + vertexCount * stride);
    geometry.vertex_count = static_cast<std::uint32_t>(vertexCount);
    m_mergeable = std::move(geometry);
}

HardwareMeshBuffer* MeshResource::ensureBuffer(HardwareMeshBuffer*& slot) {
    if (slot == nullptr) {
        if (const std::shared_ptr<HardwareMeshBuffer> buffer =
                HardwareMeshBuffer::make(Resources::instance())) {
            // The slot is a bare pointer; the dependency is what keeps the buffer alive.
            addDependency(buffer);
            slot = buffer.get();
        }
    }
    return slot;
}

}  // namespace engine
