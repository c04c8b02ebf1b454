#pragma once
// A mesh whose data code hands over once, with any primitive type. After a loss of the graphics
// context the mesh forgets it has data and its resume callback hands the data over again, into the
// same buffers.

#include <cstdint>
#include <functional>
#include <optional>

#include "engine/resources/MeshResource.h"

namespace engine {

class ManualStaticMeshResource : public MeshResource {
    KR_CLASS(ManualStaticMeshResource, MeshResource)

    using ResumeCallback = std::function<void(ManualStaticMeshResource&)>;

    // "builtin://manual_static_mesh": every request gives a new, empty mesh.
    [[nodiscard]] static const URI& builtinURI();

    ManualStaticMeshResource(ResourceLoader* loader, URI uri) : MeshResource(loader, std::move(uri)) {}
    ~ManualStaticMeshResource() override;

    // Uploads the data into the mesh's buffers (made on first use and kept). Ignored without a word
    // when a count or a size is 0; refused with a diagnostic when the mesh has data already, when the
    // layout has no stride or no position, or when the index type is not 1 or 2 bytes.
    void setData(std::uint32_t primitiveType, const VertexDescription& description, const void* vertices,
                 std::uint32_t vertexBytes, const void* indices, std::uint32_t indexBytes,
                 std::uint32_t indexCount, std::uint32_t indexType);
    [[nodiscard]] bool hasData() const { return m_has_data; }
    // What a context loss does: the buffers stay, their data is gone.
    void forgetData() {
        m_has_data = false;
        forgetMergeableGeometry();
    }

    void setResumeCallback(ResumeCallback callback) { m_resume_callback = std::move(callback); }
    [[nodiscard]] const ResumeCallback& getResumeCallback() const { return m_resume_callback; }

    void setBounds(std::optional<BoundingBox> bounds) { m_bounds = bounds; }

    // As a static mesh, but only with data, and with the primitive type given to setData.
    void bind(renderer::RenderBatch& batch) override;
    void draw(renderer::RenderBatch& batch) override;
    // Empty unless the maker set it.
    [[nodiscard]] std::optional<BoundingBox> getBounds() const override { return m_bounds; }

    [[nodiscard]] std::uint32_t getPrimitiveType() const { return m_primitive_type; }
    [[nodiscard]] std::uint32_t getIndexCount() const { return m_index_count; }
    [[nodiscard]] std::uint32_t getIndexType() const { return m_index_type; }
    [[nodiscard]] HardwareMeshBuffer* getVertexBuffer() const { return m_vertex_buffer; }
    [[nodiscard]] HardwareMeshBuffer* getIndexBuffer() const { return m_index_buffer; }

private:
    bool m_has_data = false;
    std::uint32_t m_primitive_type = TriangleList;
    HardwareMeshBuffer* m_vertex_buffer = nullptr;
    HardwareMeshBuffer* m_index_buffer = nullptr;
    std::uint32_t m_index_count = 0;
    std::uint32_t m_index_type = 0;
    ResumeCallback m_resume_callback;
    std::optional<BoundingBox> m_bounds;
};

}  // namespace engine
