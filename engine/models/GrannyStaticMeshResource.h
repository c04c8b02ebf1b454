#pragma once
// Every mesh of one model of a model file in one pair of buffers, in the static layout (positions and
// texture coordinates, GrannyMeshBuilder::staticLayout), drawn as a whole: what a request for a mesh
// resource of a model file gives. After a loss of the drawing context the file fills it again.

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/models/GrannyFileResource.h"
#include "engine/models/MeshBufferPair.h"
#include "engine/resources/MeshResource.h"

namespace engine {

class GrannyFileResumeToken;

class GrannyStaticMeshResource final : public MeshResource {
    KR_CLASS(GrannyStaticMeshResource, MeshResource)

    // Asks the manager for its vertex buffer, then its index buffer; empty until the builder fills it.
    GrannyStaticMeshResource(const GrannyFileResource::ModelWithMetadata* model, ResourceLoader* loader);
    ~GrannyStaticMeshResource() override;

    [[nodiscard]] GrannyFileResource* getFile() const { return m_file; }
    void setFile(GrannyFileResource* file) { m_file = file; }
    void setResourceUri(URI uri) { setURI(std::move(uri)); }
    [[nodiscard]] const GrannyFileResource::ModelWithMetadata* getModel() const { return m_model; }

    [[nodiscard]] MeshBufferPair& getBuffers() { return m_buffers; }
    [[nodiscard]] const MeshBufferPair& getBuffers() const { return m_buffers; }
    [[nodiscard]] std::uint32_t getIndexCount() const { return m_index_count; }
    // What the builder writes once the buffers hold the model's meshes.
    void setContents(std::uint32_t indexCount, int indexSize, const BoundingBox& box);

    // The index buffer, then the vertex buffer.
    void bind(renderer::RenderBatch& batch) override;
    // Every index, as triangles.
    void draw(renderer::RenderBatch& batch) override;
    [[nodiscard]] std::optional<BoundingBox> getBounds() const override { return m_bounding_box; }

    void onSuspend();
    void onResume();
    [[nodiscard]] bool holdsResumeToken() const { return m_resume_token != nullptr; }

private:
    GrannyFileResource* m_file = nullptr;
    const GrannyFileResource::ModelWithMetadata* m_model;
    MeshBufferPair m_buffers;
    std::uint32_t m_index_count = 0;
    BoundingBox m_bounding_box;
    std::shared_ptr<GrannyFileResumeToken> m_resume_token;
};

}  // namespace engine
