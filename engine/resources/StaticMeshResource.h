#pragma once
// An indexed triangle list read from a mesh file ("obj", "imesh") or made for the builtin sprite. Its
// loader fills it and uploads the data; after a loss of the graphics context the loader fills it again,
// into the same buffers, from the file it came from.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/resources/MeshResource.h"

namespace engine {

class StaticMeshResource : public MeshResource {
    KR_CLASS(StaticMeshResource, MeshResource)

    // What a mesh is filled with.
    struct Data {
        VertexDescription description;
        std::vector<std::uint8_t> vertices;
        std::vector<std::uint8_t> indices;
        std::uint32_t index_count = 0;
        std::uint32_t index_type = 2;  // bytes per index
        std::uint32_t triangle_count = 0;
        // When absent the mesh keeps the bounds it has.
        std::optional<BoundingBox> bounds;
    };

    StaticMeshResource(ResourceLoader* loader, URI uri) : MeshResource(loader, std::move(uri)) {}
    ~StaticMeshResource() override;

    // Takes the counts, the layout and the bounds, and uploads both byte arrays into the mesh's buffers
    // (made on first use and kept). Empty arrays upload nothing.
    void fill(const Data& data);

    // Binds the index buffer, then the vertex buffer; nothing before the mesh has data.
    void bind(renderer::RenderBatch& batch) override;
    // A triangle list of every index; nothing before the mesh has data.
    void draw(renderer::RenderBatch& batch) override;
    [[nodiscard]] std::optional<BoundingBox> getBounds() const override { return m_bounds; }

    // The file the data came from (the sprite: its own name), read again after a context loss.
    [[nodiscard]] const std::optional<URI>& getSourceUri() const { return m_source_uri; }
    void setSourceUri(std::optional<URI> uri) { m_source_uri = std::move(uri); }

    [[nodiscard]] std::uint32_t getTriangleCount() const { return m_triangle_count; }
    [[nodiscard]] std::uint32_t getIndexCount() const { return m_index_count; }
    [[nodiscard]] std::uint32_t getIndexDataSize() const { return m_index_data_size; }
    [[nodiscard]] std::uint32_t getIndexType() const { return m_index_type; }
    [[nodiscard]] std::uint32_t getVertexDataSize() const { return m_vertex_data_size; }
    [[nodiscard]] HardwareMeshBuffer* getVertexBuffer() const { return m_vertex_buffer; }
    [[nodiscard]] HardwareMeshBuffer* getIndexBuffer() const { return m_index_buffer; }

private:
    HardwareMeshBuffer* m_vertex_buffer = nullptr;
    HardwareMeshBuffer* m_index_buffer = nullptr;
    std::optional<URI> m_source_uri;
    std::uint32_t m_triangle_count = 0;
    std::uint32_t m_index_count = 0;
    std::uint32_t m_index_data_size = 0;
    std::uint32_t m_index_type = 0;
    std::uint32_t m_vertex_data_size = 0;
    BoundingBox m_bounds;
};

}  // namespace engine
