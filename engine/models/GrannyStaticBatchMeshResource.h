#pragma once
// Meshes of one model that share a material kind and textures, merged into one pair of buffers in the
// static layout and drawn at once: a static batch. Meshes that must be drawn one by one (with an
// opacity map or as billboards) stay in the shared buffers and are drawn by their ranges through
// proxies (GrannyStaticBatchProxyMeshResource), which the batch caches weakly, one per item.
//
// buildBatches plans them: meshes go to the batch of their key (flags without the deformable and the
// texture-animation bits, the two texture keys, the model), a batch taking at most 65,536 vertices,
// 65,536 indices and 1 MiB of vertices of the caller's layout; a mesh that does not fit opens the next
// batch of its key. Batches come out in the order their keys were first met.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/models/GrannyFileResource.h"
#include "engine/models/MeshBufferPair.h"
#include "engine/models/MeshRange.h"
#include "engine/models/StaticBatchEntry.h"
#include "engine/resources/MeshResource.h"

namespace os::model {
struct Mesh;
}

namespace engine {

class GrannyFileResumeToken;
class GrannyStaticBatchProxyMeshResource;

class GrannyStaticBatchMeshResource final : public MeshResource {
    KR_CLASS(GrannyStaticBatchMeshResource, MeshResource)

    // The meshes a batch is built from; the kit mesh may be missing when a rebuild did not find it.
    struct BuildItem {
        const GrannyModel::MeshEntry* entry = nullptr;
        const os::model::Mesh* mesh = nullptr;
        const GrannyFileResource::ModelWithMetadata* model = nullptr;
    };

    // One merged mesh: where it lies, and the cache of its proxy.
    struct Item {
        const GrannyFileResource::ModelWithMetadata* model = nullptr;
        const GrannyModel::MeshEntry* entry = nullptr;
        MeshRange range;
        std::weak_ptr<GrannyStaticBatchProxyMeshResource> proxy;
    };

    // The bytes of vertices of the caller's layout one batch holds at most, and its index limit.
    static constexpr std::uint32_t kMaxVertexBytes = 1048576;
    static constexpr std::uint32_t kMaxVertices = 65536;
    static constexpr std::uint32_t kMaxIndices = 65536;

    // The batches of the models' meshes (records of `file`), planned for `layout` (only its stride
    // counts), registered as instances; empty, with a message, for a layout of stride 0 or a file whose
    // mesh data is gone and cannot be read again.
    [[nodiscard]] static std::vector<StaticBatchEntry> buildBatches(
        GrannyFileResource& file, std::span<const GrannyFileResource::ModelWithMetadata* const> models,
        const VertexDescription& layout);
    // Vertices one batch of that stride holds: the smaller of 65,536 and 1 MiB / stride; 0 for stride 0.
    [[nodiscard]] static std::uint32_t maxVerticesFor(std::uint32_t stride);

    // Asks the manager for its vertex buffer, then its index buffer.
    explicit GrannyStaticBatchMeshResource(ResourceLoader* loader);
    ~GrannyStaticBatchMeshResource() override;

    [[nodiscard]] GrannyFileResource* getFile() const { return m_file; }
    void setFile(GrannyFileResource* file) { m_file = file; }

    // Fills the buffers with the items' meshes in order (the static layout, whatever the plan's layout
    // was); false, leaving the buffers as they were, when they hold no vertex or no index.
    [[nodiscard]] bool build(std::span<const BuildItem> items);

    [[nodiscard]] std::size_t itemCount() const { return m_items.size(); }
    [[nodiscard]] const std::vector<Item>& getItems() const { return m_items; }
    // The proxy that draws item `index` alone, made when none is alive; null for an index out of range
    // or a batch that is not owned by a shared pointer.
    [[nodiscard]] std::shared_ptr<MeshResource> getItemProxy(std::size_t index);

    [[nodiscard]] const MeshBufferPair& getBuffers() const { return m_buffers; }
    [[nodiscard]] std::uint32_t getIndexCount() const { return m_index_count; }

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
    std::vector<Item> m_items;
    BoundingBox m_bounding_box;
    MeshBufferPair m_buffers;
    std::uint32_t m_index_count = 0;
    std::shared_ptr<GrannyFileResumeToken> m_resume_token;
};

}  // namespace engine
