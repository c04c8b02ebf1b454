/*
 * Draws one item of a static batch out of buffers that the batch's items share. The buffers and
 * the item's range are read from the batch at each call and not kept here, so a change in the
 * batch shows at the next call. draw sets no vertex buffer itself, so bind has to come first.
 */
#include "engine/models/GrannyStaticBatchProxyMeshResource.h"

#include "engine/models/GrannyStaticBatchMeshResource.h"
#include "engine/resources/HardwareMeshBuffer.h"

KR_CLASS_IMPL(engine::GrannyStaticBatchProxyMeshResource, engine::MeshResource,
              "engine::GrannyStaticBatchProxyMeshResource")

namespace engine {

GrannyStaticBatchProxyMeshResource::GrannyStaticBatchProxyMeshResource(GrannyStaticBatchMeshResource* batch,
                                                                       std::size_t item,
                                                                       ResourceLoader* loader)
    : MeshResource(loader, URI()), m_batch(batch), m_item(item) {}

GrannyStaticBatchProxyMeshResource::~GrannyStaticBatchProxyMeshResource() = default;

void GrannyStaticBatchProxyMeshResource::bind(renderer::RenderBatch& batch) {
    const MeshBufferPair& buffers = m_batch->getBuffers();
    if (buffers.vertices == nullptr || buffers.indices == nullptr) {
        return;
    }
    buffers.indices->bindAsIndexBuffer(batch);
    buffers.vertices->bindAsVertexBuffer(batch, getVertexDescription());
}

void GrannyStaticBatchProxyMeshResource::draw(renderer::RenderBatch& batch) {
    const MeshBufferPair& buffers = m_batch->getBuffers();
    // The item number is tested against the present count: with 3 items, item 3 draws nothing.
    if (buffers.indices == nullptr || m_item >= m_batch->itemCount()) {
        return;
    }
    const MeshRange& range = m_batch->getItems()[m_item].range;
    if (range.indexCount == 0) {
        return;
    }
    // The offset counts bytes, not indices: with 2-byte indices, an offset of 240 starts at index
    // 120.
    buffers.indices->drawIndexed(batch, TriangleList, range.indexCount,
                                 static_cast<std::uint8_t>(buffers.indexSize), range.firstIndexOffset);
}

std::optional<BoundingBox> GrannyStaticBatchProxyMeshResource::getBounds() const {
    // An item out of range gives a default box, not an empty optional, so callers can't use
    // has_value() to detect it.
    if (m_item >= m_batch->itemCount()) {
        return BoundingBox();
    }
    return m_batch->getItems()[m_item].range.box;
}

}  // namespace engine
