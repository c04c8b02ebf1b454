#pragma once
// The geometry of one batch: a range of quads of the shared index buffer drawn over a renderer's
// vertex buffer, laid out by the library's vertex description. It has no bounds: emitters are culled
// by their components.

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/resources/MeshResource.h"

namespace engine::pyro {

class PyroMeshProxy final : public MeshResource {
    KR_CLASS(PyroMeshProxy, MeshResource)

    // Quad i of the index buffer is the six indices from byte 12 x i.
    PyroMeshProxy(std::shared_ptr<HardwareMeshBuffer> indices, std::shared_ptr<HardwareMeshBuffer> vertices,
                  const VertexDescription& description, std::uint32_t firstQuad, std::uint32_t quadCount);
    ~PyroMeshProxy() override;

    void bind(renderer::RenderBatch& batch) override;
    // An indexed draw of triangles with 16-bit indices.
    void draw(renderer::RenderBatch& batch) override;
    [[nodiscard]] std::optional<BoundingBox> getBounds() const override;

    // Reused by the next pass: the same buffers, another quad range.
    void setQuads(std::uint32_t firstQuad, std::uint32_t quadCount) {
        m_index_count = quadCount * 6;
        m_first_index_offset = firstQuad * 12;
    }

    [[nodiscard]] std::uint32_t getIndexCount() const { return m_index_count; }
    [[nodiscard]] std::uint32_t getFirstIndexOffset() const { return m_first_index_offset; }
    [[nodiscard]] const std::shared_ptr<HardwareMeshBuffer>& getVertexBuffer() const {
        return m_vertex_buffer;
    }

private:
    std::shared_ptr<HardwareMeshBuffer> m_index_buffer;
    std::shared_ptr<HardwareMeshBuffer> m_vertex_buffer;
    std::uint32_t m_index_count;
    std::uint32_t m_first_index_offset;
};

}  // namespace engine::pyro
