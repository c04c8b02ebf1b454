#pragma once

#include <set>

#include "engine/Vector2.h"
#include "engine/casting/ClassInfo.h"

namespace engine {

// An off-screen target that render-to-texture cameras draw into.
class RenderTarget : public class_base {
    KR_CLASS(RenderTarget, class_base)

    RenderTarget() = default;
    ~RenderTarget() override = default;

    // Buffer kinds: 0 a 16-bit colour buffer (else 32-bit RGBA), 1 depth, 2 stencil. A size with a
    // component below 1 leaves the target without buffers.
    virtual void configure(const Vector2<int>& size, const std::set<int>& kinds);

    [[nodiscard]] const Vector2<int>& size() const { return m_size; }
    [[nodiscard]] const std::set<int>& kinds() const { return m_kinds; }

    // Set by the render pass when the target was drawn into this frame.
    bool m_rendered_this_frame = false;

private:
    Vector2<int> m_size;
    std::set<int> m_kinds;
};

}  // namespace engine
