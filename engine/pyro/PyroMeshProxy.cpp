#include "engine/pyro/PyroMeshProxy.h"

#include <utility>

#include "engine/resources/HardwareMeshBuffer.h"

KR_CLASS_IMPL(engine::pyro::PyroMeshProxy, engine::MeshResource, "engine::pyro::PyroMeshProxy")

namespace engine::pyro {

PyroMeshProxy::PyroMeshProxy(std::shared_ptr<HardwareMeshBuffer> indices,
                             std::shared_ptr<HardwareMeshBuffer> vertices,
                             const VertexDescription& description, std::uint32_t firstQuad,
                             std::uint32_t quadCount)
    : m_index_buffer(std::move(indices)),
      m_vertex_buffer(std::move(vertices)),
      m_index_count(quadCount * 6),
      m_first_index_offset(firstQuad * 12) {
    setVertexDescription(description);
}

PyroMeshProxy::~PyroMeshProxy() = default;

void PyroMeshProxy::bind(renderer::RenderBatch& batch) {
    if (m_vertex_buffer) {
        m_vertex_buffer->bindAsVertexBuffer(batch, getVertexDescription());
    }
    if (m_index_buffer) {
        m_index_buffer->bindAsIndexBuffer(batch);
    }
}

void PyroMeshProxy::draw(renderer::RenderBatch& batch) {
    if (m_index_buffer) {
        m_index_buffer->drawIndexed(batch, TriangleList, m_index_count, 2, m_first_index_offset);
    }
}

std::optional<BoundingBox> PyroMeshProxy::getBounds() const {
    return std::nullopt;
}

}  // namespace engine::pyro
