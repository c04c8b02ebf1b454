#include "engine/renderer/RenderBatch.h"

#include "engine/resources/MaterialBinding.h"
#include "engine/resources/MeshResource.h"
#include "engine/resources/RenderTarget.h"

namespace engine::renderer {

RenderBatch::RenderBatch() = default;
RenderBatch::~RenderBatch() = default;

void RenderBatch::reset() {
    ++m_reset_count;
    m_passes.clear();
    m_draws.clear();
}

void RenderBatch::beginPass(const Pass& pass) {
    m_passes.push_back(pass);
}

void RenderBatch::addDraw(const Draw& draw) {
    if (m_passes.empty()) {
        return;
    }
    m_draws.push_back(draw);
    m_draws.back().pass = m_passes.size() - 1;
}

}  // namespace engine::renderer
