#pragma once
// The view's renderer of OpenGL ES 1.1 contexts (the system's `_ES1Renderer`): framebuffers through
// the GL_OES_framebuffer_object entry points, where the context has them.

#include "shell/KRGLView2Renderer.h"

namespace os::display {
struct GLInfo;
}  // namespace os::display

namespace shell::detail {

class ES1Renderer final : public KRGLView2Renderer {
public:
    // `level` is 0, 2 or 4; it holds only where the context's own framebuffer multisamples (with a
    // warning otherwise).
    ES1Renderer(os::display::GLContext& context, const os::display::GLInfo& info, int level);

    [[nodiscard]] int type() const override { return ES1; }
    void prepareRenderBuffer() override;
    void finishFrame() override;
    [[nodiscard]] bool resizeFromLayer() override;
    [[nodiscard]] Screenshot readPixels() override;
    void clear(float r, float g, float b, float a) override;

private:
    void bindDefaultFramebuffer();

    // glBindFramebufferOES and glCheckFramebufferStatusOES; null without the extension, where the
    // window system's framebuffer is the only one.
    void (*m_bind_framebuffer)(unsigned target, unsigned framebuffer) = nullptr;
    unsigned (*m_check_framebuffer_status)(unsigned target) = nullptr;
};

}  // namespace shell::detail
