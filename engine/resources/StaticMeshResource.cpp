/*
 * Keeps the counts, layout and bounds of an indexed mesh and moves its bytes into two hardware
 * buffers. A mesh must be filled before bind and draw do anything, and bind has to come before
 * draw in a batch.
 */
#include "engine/resources/StaticMeshResource.h"

#include "engine/resources/HardwareMeshBuffer.h"

KR_CLASS_IMPL(engine::StaticMeshResource, engine::MeshResource, "engine::StaticMeshResource")

namespace engine {

StaticMeshResource::~StaticMeshResource() = default;

void StaticMeshResource::fill(const Data& data) {
    // Index buffer first, as every mesh gets its buffers.
    ensureBuffer(m_index_buffer);
    ensureBuffer(m_vertex_buffer);
    setVertexDescription(data.description);
    // The counts are taken even if a buffer couldn't be made; bind and draw check the buffers for
    // themselves.
    m_triangle_count = data.triangle_count;
    m_index_count = data.index_count;
    m_index_type = data.index_type;
    m_index_data_size = static_cast<std::uint32_t>(data.indices.size());
    m_vertex_data_size = static_cast<std::uint32_t>(data.vertices.size());
    if (data.bounds) {
        m_bounds = *data.bounds;
    }
    if (m_vertex_buffer != nullptr) {
        m_vertex_buffer->upload(data.vertices.data(), m_vertex_data_size, HardwareMeshBuffer::Usage_Static,
                                HardwareMeshBuffer::Kind_Vertex, 0, false, false);
    }
    if (m_index_buffer != nullptr) {
        m_index_buffer->upload(data.indices.data(), m_index_data_size, HardwareMeshBuffer::Usage_Static,
                               HardwareMeshBuffer::Kind_Index, 0, false, false);
    }
    // Passes on the bytes whether or not they were uploaded. The pointers belong to the caller's
    // Data.
    keepMergeableGeometry(data.vertices.data(), data.vertices.size(), data.indices.data(),
                          data.indices.size(), data.index_count, data.index_type);
}

void StaticMeshResource::bind(renderer::RenderBatch& batch) {
    // The same test stands in draw, so a mesh skipped here is skipped there too and never draws
    // with another mesh's buffers.
    if (m_index_buffer == nullptr || m_vertex_buffer == nullptr || m_index_count == 0) {
        return;
    }
    m_index_buffer->bindAsIndexBuffer(batch);
    m_vertex_buffer->bindAsVertexBuffer(batch, getVertexDescription());
}

void StaticMeshResource::draw(renderer::RenderBatch& batch) {
    if (m_index_buffer == nullptr || m_vertex_buffer == nullptr || m_index_count == 0) {
        return;
    }
    m_index_buffer->drawIndexed(batch, TriangleList, m_index_count, static_cast<std::uint8_t>(m_index_type),
                                0);
}

}  // namespace engine
