/*
 * Binds and draws one mesh out of buffers that belong to its source. A subclass picks the pair of
 * buffers through buffers(), while the mesh index picks the record with the range and the box.
 * setSource has to run before anything is drawn; until then the calls do nothing and the bounds
 * are a default box.
 */
#include "engine/models/SkeletonMeshResource.h"

#include "engine/models/MeshBufferPair.h"
#include "engine/models/SkeletonMeshSource.h"
#include "engine/resources/HardwareMeshBuffer.h"

KR_CLASS_IMPL(engine::SkeletonMeshResource, engine::MeshResource, "engine::SkeletonMeshResource")

namespace engine {

SkeletonMeshResource::SkeletonMeshResource(ResourceLoader* loader) : MeshResource(loader, URI()) {}

SkeletonMeshResource::~SkeletonMeshResource() = default;

void SkeletonMeshResource::setSource(SkeletonMeshSource* source, int meshIndex) {
    m_source = source;
    m_index = meshIndex;
}

void SkeletonMeshResource::bind(renderer::RenderBatch& batch) {
    const MeshBufferPair* pair = buffers();
    if (pair == nullptr || pair->vertices == nullptr || pair->indices == nullptr) {
        return;
    }
    pair->vertices->bindAsVertexBuffer(batch, getVertexDescription());
    pair->indices->bindAsIndexBuffer(batch);
}

void SkeletonMeshResource::draw(renderer::RenderBatch& batch) {
    const MeshBufferPair* pair = buffers();
    // The record is looked up anew at each call, since it lies in a vector of the source that can
    // be resized, which would leave a kept pointer dangling.
    const SkeletonMeshSource::MeshRecord* record =
        m_source != nullptr ? m_source->getMeshRecord(m_index) : nullptr;
    if (pair == nullptr || pair->indices == nullptr || record == nullptr || record->range.indexCount == 0) {
        return;
    }
    // Index size comes from the shared pair and the byte offset from the record, so both must stem
    // from the same build: offset 600 is index 300 at 2 bytes but 150 at 4.
    pair->indices->drawIndexed(batch, TriangleList, record->range.indexCount,
                               static_cast<std::uint8_t>(pair->indexSize), record->range.firstIndexOffset);
}

std::optional<BoundingBox> SkeletonMeshResource::getBounds() const {
    const SkeletonMeshSource::MeshRecord* record =
        m_source != nullptr ? m_source->getMeshRecord(m_index) : nullptr;
    // The optional is filled even without a record, then with a default box.
    return record != nullptr ? record->range.box : BoundingBox();
}

}  // namespace engine
