#pragma once
// What the view draws through: the part of it that speaks its context's OpenGL ES version. It binds
// the framebuffer a frame is drawn into, resolves and discards what the frame leaves behind, presents,
// and reads the frame back.
//
// The framebuffer that is shown is the window system's (the window's, or the headless pbuffer). With
// a multisampling level of 2 or 4 the ES 2 renderer draws into a multisampled framebuffer of its own
// (a colour and a depth and stencil renderbuffer of that many samples, which a driver may round up)
// and resolves it into the shown one at the present; it needs multisampled renderbuffers and blits
// (OpenGL ES 3.0, or GL_ANGLE_framebuffer_multisample with GL_ANGLE_framebuffer_blit). OpenGL ES 1.1
// has no multisampled renderbuffers, so the ES 1.1 renderer multisamples only where its context's
// own framebuffer does (os::display::GLContextOptions::samples, WindowOptions::samples). Other levels
// turn multisampling off.
//
// After every frame the depth and stencil contents (with multisampling, the multisampled colour
// too) are discarded where the context can (GL_EXT_discard_framebuffer, or ES 3.0's
// glInvalidateFramebuffer): a frame starts from its own clears, and a tiled GPU need not write them
// back.
//
// The engine learns the framebuffer it draws into from the binding current when the device's
// graphics facts are read ("opengl.default_framebuffer_id"), so a view that multisamples is made
// before those facts are read and before the engine's renderer is built.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/Screenshot.h"

namespace os::display {
class GLContext;
struct GLInfo;
}  // namespace os::display

namespace shell {

class KRGLView2Renderer {
public:
    // The renderer types of a view: the ES 1.1 one, the ES 2.0 one, or the ES 2.0 one with the ES 1.1
    // one when the context is not of version 2 or later.
    enum Type { ES1 = 0, ES2 = 1, ES2OrES1 = 2 };

    KRGLView2Renderer(const KRGLView2Renderer&) = delete;
    KRGLView2Renderer& operator=(const KRGLView2Renderer&) = delete;
    virtual ~KRGLView2Renderer();

    // The renderer for `type` over `context`, which is made current here and outlives it, with its
    // buffers sized to the context's framebuffer; null, with the reason in `error`, when the context
    // is not of the version the type needs (ES2 takes no ES 1.1 context, ES1 no later one) or `type`
    // is none of the three.
    [[nodiscard]] static std::unique_ptr<KRGLView2Renderer> create(int type, os::display::GLContext& context,
                                                                   int multiSamplingLevel,
                                                                   std::string& error);

    // 0 for the ES 1.1 renderer, 1 for the ES 2.0 one.
    [[nodiscard]] virtual int type() const = 0;
    // Makes the context current when it is not, binds the framebuffer the frame is drawn into and
    // sets the viewport to all of it.
    virtual void prepareRenderBuffer() = 0;
    // Resolves the multisampled frame into the shown framebuffer and discards what is not needed
    // any more; the frame is then ready to be shown.
    virtual void finishFrame() = 0;
    // Shows the frame.
    [[nodiscard]] bool present();
    // Sizes the buffers to the context's framebuffer again; true when the framebuffer drawn into is
    // complete.
    [[nodiscard]] virtual bool resizeFromLayer() = 0;
    // The frame as it is now (resolved first when it is multisampled), top row first; empty when it
    // cannot be read.
    [[nodiscard]] virtual Screenshot readPixels() = 0;
    // Clears the colour of the framebuffer drawn into to (r, g, b, a).
    virtual void clear(float r, float g, float b, float a) = 0;

    [[nodiscard]] int backingWidth() const { return m_backing_width; }
    [[nodiscard]] int backingHeight() const { return m_backing_height; }
    // 2 or 4 while multisampling, else 0.
    [[nodiscard]] int multiSamplingLevel() const { return m_msaa_level; }
    [[nodiscard]] bool discardSupported() const { return m_discard != nullptr; }

protected:
    using DiscardFunction = void (*)(unsigned target, int count, const unsigned* attachments);

    explicit KRGLView2Renderer(os::display::GLContext& context);

    // Whether the space-separated list names the extension.
    [[nodiscard]] static bool listed(const std::string& extensions, const char* name);
    // The discard entry point of the context: GL_EXT_discard_framebuffer's, else ES 3.0's
    // invalidation (of the same signature and attachment names); null without either.
    [[nodiscard]] DiscardFunction discardFunction(const os::display::GLInfo& info) const;
    // Rows as GL reads them (bottom first) turned into a screenshot (top first).
    [[nodiscard]] static Screenshot fromBottomUp(int width, int height,
                                                 const std::vector<std::uint8_t>& rows);

    os::display::GLContext& m_context;
    int m_backing_width = 0;
    int m_backing_height = 0;
    int m_msaa_level = 0;
    DiscardFunction m_discard = nullptr;
};

}  // namespace shell
