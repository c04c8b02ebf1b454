#pragma once
// A mesh whose vertices code appends anew, typically every frame, then uploads with flush; drawn
// without indices. Every request for "builtin://dynamic_mesh" (as this class exactly) gives a new mesh,
// as each user fills its own.
//
// Vertex layout: each vertex takes `stride` bytes, unwritten bytes are 0. The location is always
// written (at the position element, else as three floats at byte 0); the normal, colour, texture
// coordinates and point size only when the description has their elements, each at its element's
// offset. Floats are written in the machine's byte order. A colour element of 16 bytes takes four
// floats, any other four bytes (component x 255, truncated). An element that does not fit in the
// stride is not written.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/resources/DynamicMeshVertex.h"
#include "engine/resources/MeshResource.h"

namespace engine {

class DynamicMeshResource : public MeshResource {
    KR_CLASS(DynamicMeshResource, MeshResource)

    // "builtin://dynamic_mesh" (scripts: DynamicMeshResource.load_uri).
    [[nodiscard]] static const URI& builtinURI();

    DynamicMeshResource(ResourceLoader* loader, URI uri) : MeshResource(loader, std::move(uri)) {}
    ~DynamicMeshResource() override;

    // Sets the layout, the primitive type and the capacity in vertices; draws nothing until the next
    // flush, and empties the appended bytes.
    void reset(const VertexDescription& description, std::uint32_t primitiveType, std::uint32_t maxVertices);
    // Empties the appended bytes (nothing else changes).
    void clear();
    // Appends one vertex. The first append after a flush empties the bytes first.
    void addVertex(const DynamicMeshVertex& vertex);
    // Appends raw bytes, as addVertex does; nothing for null data or no bytes.
    void addVertexData(const void* data, std::size_t bytes);
    // Uploads min(appended bytes, stride x capacity) bytes to the mesh's vertex buffer and draws that
    // many whole vertices from then on. The bytes stay until the next append, so a second flush
    // uploads them again.
    void flush();

    // Records nothing while there is no vertex to draw.
    void bind(renderer::RenderBatch& batch) override;
    void draw(renderer::RenderBatch& batch) override;
    [[nodiscard]] std::optional<BoundingBox> getBounds() const override { return m_bounds; }
    void setBounds(std::optional<BoundingBox> bounds) { m_bounds = bounds; }

    [[nodiscard]] std::uint32_t getPrimitiveType() const { return m_primitive_type; }
    [[nodiscard]] std::uint32_t getMaxVertices() const { return m_max_vertices; }
    // Vertices drawn, as the last flush set them.
    [[nodiscard]] std::uint32_t getVertexCount() const { return m_vertex_count; }
    // The bytes appended since the last clear.
    [[nodiscard]] const std::vector<std::uint8_t>& getVertexData() const { return m_vertex_data; }
    [[nodiscard]] bool isFlushed() const { return m_flushed; }
    // Made when the mesh is made, or at the first flush.
    [[nodiscard]] HardwareMeshBuffer* getVertexBuffer() { return ensureBuffer(m_vertex_buffer); }

private:
    void startAppending();

    std::uint32_t m_primitive_type = TriangleList;
    std::uint32_t m_max_vertices = 0;
    std::uint32_t m_vertex_count = 0;
    HardwareMeshBuffer* m_vertex_buffer = nullptr;
    std::vector<std::uint8_t> m_vertex_data;
    bool m_flushed = false;
    std::optional<BoundingBox> m_bounds;
};

}  // namespace engine
