/*
 * Draws a whole model with one indexed call from its own pair of buffers. The constructor obtains
 * the buffers, the code that fills them reaches them through getBuffers and reports the result
 * with setContents, and bind and draw then use both. Until a count above zero is reported, draw
 * does nothing.
 */
#include "engine/models/GrannyStaticMeshResource.h"

#include "engine/models/GrannyFileResumeToken.h"
#include "engine/resources/HardwareMeshBuffer.h"

KR_CLASS_IMPL(engine::GrannyStaticMeshResource, engine::MeshResource, "engine::GrannyStaticMeshResource")

namespace engine {

GrannyStaticMeshResource::GrannyStaticMeshResource(const GrannyFileResource::ModelWithMetadata* model,
                                                   ResourceLoader* loader)
    : MeshResource(loader, URI()), m_model(model) {
    ensureBuffer(m_buffers.vertices);
    ensureBuffer(m_buffers.indices);
}

GrannyStaticMeshResource::~GrannyStaticMeshResource() = default;

void GrannyStaticMeshResource::setContents(std::uint32_t indexCount, int indexSize, const BoundingBox& box) {
    // Count and index size describe what the index buffer holds now, so a refill that changes
    // either must report it here, or draw would read the indices wrongly.
    m_index_count = indexCount;
    m_buffers.indexSize = indexSize;
    m_bounding_box = box;
}

void GrannyStaticMeshResource::bind(renderer::RenderBatch& batch) {
    if (m_buffers.vertices == nullptr || m_buffers.indices == nullptr) {
        return;
    }
    m_buffers.indices->bindAsIndexBuffer(batch);
    m_buffers.vertices->bindAsVertexBuffer(batch, getVertexDescription());
}

void GrannyStaticMeshResource::draw(renderer::RenderBatch& batch) {
    if (m_buffers.indices == nullptr || m_index_count == 0) {
        return;
    }
    // The offset is 0 because no other mesh resource's range precedes this one in the buffer.
    m_buffers.indices->drawIndexed(batch, TriangleList, m_index_count,
                                   static_cast<std::uint8_t>(m_buffers.indexSize), 0);
}

void GrannyStaticMeshResource::onSuspend() {
    if (m_file != nullptr) {
        m_resume_token = m_file->getResumeToken();
    }
}

void GrannyStaticMeshResource::onResume() {
    if (m_file != nullptr) {
        m_file->restoreResource(this);
    }
    // Dropped only after restoreResource returns, so this resource's share in the token lasts
    // through the refill.
    m_resume_token.reset();
}

}  // namespace engine
