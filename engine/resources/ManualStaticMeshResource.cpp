/*
 * Uploads geometry once into a vertex and an index buffer and records the counts and types that
 * drawing needs. setData makes its checks before it touches a buffer, so a refused call leaves the
 * mesh as it was. The m_has_data flag ties the methods together: setData sets it and then turns
 * further data away, bind and draw do nothing without it, and forgetData clears it so that the
 * mesh can be filled again.
 */
#include "engine/resources/ManualStaticMeshResource.h"

#include "engine/core/dbg/Print.h"
#include "engine/resources/HardwareMeshBuffer.h"

KR_CLASS_IMPL(engine::ManualStaticMeshResource, engine::MeshResource, "engine::ManualStaticMeshResource")

namespace engine {

const URI& ManualStaticMeshResource::builtinURI() {
    static const URI uri("builtin", "manual_static_mesh");
    return uri;
}

ManualStaticMeshResource::~ManualStaticMeshResource() = default;

void ManualStaticMeshResource::setData(std::uint32_t primitiveType, const VertexDescription& description,
                                       const void* vertices, std::uint32_t vertexBytes, const void* indices,
                                       std::uint32_t indexBytes, std::uint32_t indexCount,
                                       std::uint32_t indexType) {
    // Tested before m_has_data, so an empty call on a filled mesh is ignored silently as well.
    if (indexCount == 0 || vertexBytes == 0 || indexBytes == 0) {
        return;
    }
    if (m_has_data) {
        dbg::print("ManualStaticMeshResource::setData - ERROR - trying to set data more than once");
        return;
    }
    if (description.getStride() == 0 || !description.has(VertexDescription::Slot_Vertex)) {
        dbg::print(
            "ManualStaticMeshResource::setData - ERROR - trying to set data with an invalid vertex "
            "description");
        return;
    }
    // The renderers draw 8- and 16-bit indices only, and a count the bytes cannot hold would read
    // past the buffer.
    if (indexType != 1 && indexType != 2) {
        dbg::print(
            "ManualStaticMeshResource::setData - ERROR - indices of %u bytes cannot be drawn, only of 1 or 2",
            indexType);
        return;
    }
    // Multiplied in 64 bits because 32 would wrap: 3000000000 indices of 2 bytes would come out as
    // 1705032704. Spare bytes after the last index are allowed.
    if (static_cast<std::uint64_t>(indexCount) * indexType > indexBytes) {
        dbg::print(
            "ManualStaticMeshResource::setData - ERROR - %u indices of %u bytes do not fit in %u bytes",
            indexCount, indexType, indexBytes);
        return;
    }
    // A buffer can still be null after ensureBuffer; its upload is then skipped, which is why bind
    // tests both pointers as well as the flag.
    if (ensureBuffer(m_vertex_buffer) != nullptr) {
        m_vertex_buffer->upload(vertices, vertexBytes, HardwareMeshBuffer::Usage_Static,
                                HardwareMeshBuffer::Kind_Vertex, 0, false, false);
    }
    if (ensureBuffer(m_index_buffer) != nullptr) {
        m_index_buffer->upload(indices, indexBytes, HardwareMeshBuffer::Usage_Static,
                               HardwareMeshBuffer::Kind_Index, 0, false, false);
    }
    m_index_count = indexCount;
    m_index_type = indexType;
    m_primitive_type = primitiveType;
    setVertexDescription(description);
    m_has_data = true;
    // Only a triangle list is kept for merging; for any other primitive type the kept geometry is
    // dropped.
    if (primitiveType == TriangleList) {
        keepMergeableGeometry(static_cast<const std::uint8_t*>(vertices), vertexBytes,
                              static_cast<const std::uint8_t*>(indices), indexBytes, indexCount, indexType);
    } else {
        forgetMergeableGeometry();
    }
}

void ManualStaticMeshResource::bind(renderer::RenderBatch& batch) {
    if (!m_has_data || m_index_buffer == nullptr || m_vertex_buffer == nullptr) {
        return;
    }
    m_index_buffer->bindAsIndexBuffer(batch);
    m_vertex_buffer->bindAsVertexBuffer(batch, getVertexDescription());
}

// Names neither the vertex buffer nor the layout, which bind puts on the batch.
void ManualStaticMeshResource::draw(renderer::RenderBatch& batch) {
    if (!m_has_data || m_index_buffer == nullptr) {
        return;
    }
    // Narrowing the index type loses nothing, since setData accepts only 1 and 2.
    m_index_buffer->drawIndexed(batch, m_primitive_type, m_index_count,
                                static_cast<std::uint8_t>(m_index_type), 0);
}

}  // namespace engine
