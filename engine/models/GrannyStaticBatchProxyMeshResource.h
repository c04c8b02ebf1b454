#pragma once
// One item of a static batch drawn alone: the item's range of the batch's buffers, with the item's box.
// It owns no buffer and keeps its batch alive.

#include <cstddef>
#include <optional>

#include "engine/resources/MeshResource.h"

namespace engine {

class GrannyStaticBatchMeshResource;

class GrannyStaticBatchProxyMeshResource final : public MeshResource {
    KR_CLASS(GrannyStaticBatchProxyMeshResource, MeshResource)

    GrannyStaticBatchProxyMeshResource(GrannyStaticBatchMeshResource* batch, std::size_t item,
                                       ResourceLoader* loader);
    ~GrannyStaticBatchProxyMeshResource() override;

    [[nodiscard]] GrannyStaticBatchMeshResource* getBatch() const { return m_batch; }
    [[nodiscard]] std::size_t getItem() const { return m_item; }

    // The batch's index buffer, then its vertex buffer with this proxy's layout.
    void bind(renderer::RenderBatch& batch) override;
    // The item's range of the index buffer, as triangles.
    void draw(renderer::RenderBatch& batch) override;
    [[nodiscard]] std::optional<BoundingBox> getBounds() const override;

private:
    GrannyStaticBatchMeshResource* m_batch;
    std::size_t m_item;
};

}  // namespace engine
