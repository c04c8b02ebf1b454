/*
 * Counts and logs what a frame asks of a renderer, without drawing anything. Registration runs
 * during static initialisation; from then on the factory can build renderers, all of which write
 * to one shared log.
 */
#include "engine/renderer/RecordingRenderer.h"

#include <limits>

namespace engine::renderer {

namespace {
const bool g_registered = [] {
    // The lowest int there is, so no other registration can pass a smaller value.
    registerRendererFactory(std::numeric_limits<int>::min(),
                            [] { return std::make_unique<RecordingRenderer>(); });
    return true;
}();
}  // namespace

RecordingRenderer::Log& RecordingRenderer::log() {
    // Built on first use, so it exists even for a renderer created during static initialisation.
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
    m_clear_color = color;
    log().clear_colors.push_back(color);
}

std::unique_ptr<RenderBatch> RecordingRenderer::createRenderBatch() {
    ++log().batches_created;
    return std::make_unique<RenderBatch>();
}

void RecordingRenderer::execute(RenderBatch& batch) {
    ++log().batches_executed;
    log().last_executed = &batch;
    log().last_pass_count = batch.passes().size();
    log().last_draw_count = batch.draws().size();
}

}  // namespace engine::renderer
