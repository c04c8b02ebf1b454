/*
 * Stores an off-screen target's size and buffer kinds as a pair, so a request for 0 x 64 resets
 * both.
 */
#include "engine/RenderTarget.h"

KR_CLASS_IMPL(engine::RenderTarget, engine::class_base, "engine::RenderTarget")

namespace engine {

void RenderTarget::configure(const Vector2<int>& size, const std::set<int>& kinds) {
    if (size.x < 1 || size.y < 1) {
        m_size = {};
        m_kinds.clear();
        return;
    }
    m_size = size;
    m_kinds = kinds;
}

}  // namespace engine
