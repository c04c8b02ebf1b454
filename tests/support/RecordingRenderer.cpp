#include "tests/support/RecordingRenderer.h"

#include "engine/renderer/RenderBatch.h"

namespace kr::test {

RecordingRenderer::Log& RecordingRenderer::log() {
    static Log log;
    return log;
}

RecordingRenderer::RecordingRenderer() {
    ++log().renderers_created;
}

RecordingRenderer::~RecordingRenderer() {
    ++log().renderers_destroyed;
}

void RecordingRenderer::setClearColor(const Color<float>& color) {
    log().clear_colors.push_back(color);
}

std::unique_ptr<engine::renderer::RenderBatch> RecordingRenderer::createRenderBatch() {
    ++log().batches_created;
    return std::make_unique<engine::renderer::RenderBatch>();
}

void RecordingRenderer::execute(engine::renderer::RenderBatch& batch) {
    ++log().batches_executed;
    log().last_executed = &batch;
    log().last_stream.assign(batch.data(), batch.data() + batch.writeOffset());
}

UseRecordingRenderer::UseRecordingRenderer()
    : m_factory([] { return std::make_unique<RecordingRenderer>(); }) {
    RecordingRenderer::log().clear();
}

}  // namespace kr::test
