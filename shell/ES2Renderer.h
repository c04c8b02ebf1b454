#pragma once
// The view's renderer of OpenGL ES 2.0 and later contexts (the system's `_ES2Renderer`): the core
// framebuffer entry points, and a multisampled framebuffer of its own when asked for one.

#include "shell/KRGLView2Renderer.h"

namespace os::display {
struct GLInfo;
}  // namespace os::display

namespace shell::detail {

class ES2Renderer final : public KRGLView2Renderer {
public:
    // `level` is 0, 2 or 4; multisampling stays off, with a warning, where the context lacks what it
    // needs.
    ES2Renderer(os::display::GLContext& context, const os::display::GLInfo& info, int level);
    ~ES2Renderer() override;

    [[nodiscard]] int type() const override { return ES2; }
    void prepareRenderBuffer() override;
    void finishFrame() override;
    [[nodiscard]] bool resizeFromLayer() override;
    [[nodiscard]] Screenshot readPixels() override;
    void clear(float r, float g, float b, float a) override;

private:
    // Copies the multisampled frame into the shown framebuffer.
    void resolve();

    using StorageFunction = void (*)(unsigned target, int samples, unsigned format, int width, int height);
    using BlitFunction = void (*)(int, int, int, int, int, int, int, int, unsigned mask, unsigned filter);
    StorageFunction m_storage_multisample = nullptr;
    BlitFunction m_blit = nullptr;
    bool m_packed_depth_stencil = false;
    unsigned m_msaa_framebuffer = 0;
    unsigned m_msaa_color_renderbuffer = 0;
    unsigned m_msaa_depth_renderbuffer = 0;
    // Whether the shown framebuffer holds the multisampled frame drawn since the last prepare.
    bool m_resolved = false;
};

}  // namespace shell::detail
