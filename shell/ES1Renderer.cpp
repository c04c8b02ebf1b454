/*
 * Draws the view straight into the context's own framebuffer, number 0, so smooth edges come only
 * from samples that framebuffer already has. The constructor looks up the extension entry points,
 * and resizeFromLayer copies the context's size into the backing fields that the viewport and the
 * pixel read rely on, so a resize belongs before the first frame. A frame then runs from
 * prepareRenderBuffer through the drawing to finishFrame.
 */
#include "shell/ES1Renderer.h"

#include <cstdint>
#include <vector>

// The ES 1.1 header only: a unit never includes both versions' headers.
#include <GLES/gl.h>
#include <GLES/glext.h>

#include "engine/core/dbg/Print.h"
#include "os/display/GLContext.h"

namespace shell::detail {

namespace {

constexpr GLuint kDefaultFramebuffer = 0;

}  // namespace

ES1Renderer::ES1Renderer(os::display::GLContext& context, const os::display::GLInfo& info, int level)
    : KRGLView2Renderer(context) {
    m_discard = discardFunction(info);
    if (listed(info.extensions, "GL_OES_framebuffer_object")) {
        m_bind_framebuffer =
            reinterpret_cast<void (*)(unsigned, unsigned)>(context.procAddress("glBindFramebufferOES"));
        m_check_framebuffer_status =
            reinterpret_cast<unsigned (*)(unsigned)>(context.procAddress("glCheckFramebufferStatusOES"));
    }
    // The early return leaves m_msaa_level unset by this constructor, so the requested level is
    // recorded only when the context has samples.
    if (level != 0 && context.samples() == 0) {
        dbg::print(
            "ES1Renderer::initWithMultiSamplingLevel - WARNING - OpenGL ES 1.1 multisamples only where "
            "its context's framebuffer does, and this one does not; drawing without multisampling");
        return;
    }
    m_msaa_level = level;
}

void ES1Renderer::bindDefaultFramebuffer() {
    // Without the extension the pointer is null and there is no other framebuffer to switch from,
    // so doing nothing is enough.
    if (m_bind_framebuffer != nullptr) {
        m_bind_framebuffer(GL_FRAMEBUFFER_OES, kDefaultFramebuffer);
    }
}

void ES1Renderer::prepareRenderBuffer() {
    // GL calls act on the calling thread's current context, so this has to come before the bind
    // and the viewport.
    if (!m_context.isCurrent()) {
        (void)m_context.makeCurrent();
    }
    bindDefaultFramebuffer();
    glViewport(0, 0, m_backing_width, m_backing_height);
}

void ES1Renderer::finishFrame() {
    bindDefaultFramebuffer();
    if (m_discard != nullptr) {
        // Framebuffer 0 names its buffers with these constants, not with attachment points. Colour
        // is left out because it is the picture to be shown.
        const GLenum attachments[] = {GL_DEPTH_EXT, GL_STENCIL_EXT};
        m_discard(GL_FRAMEBUFFER_OES, 2, attachments);
    }
}

bool ES1Renderer::resizeFromLayer() {
    m_backing_width = m_context.width();
    m_backing_height = m_context.height();
    bindDefaultFramebuffer();
    // With no status function to ask, the resize counts as successful.
    return m_check_framebuffer_status == nullptr ||
           m_check_framebuffer_status(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES;
}

Screenshot ES1Renderer::readPixels() {
    if (m_backing_width < 1 || m_backing_height < 1) {
        return {};
    }
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(m_backing_width) * 4 *
                                   static_cast<std::size_t>(m_backing_height));
    bindDefaultFramebuffer();
    // Rows of four-byte pixels are already multiples of 4, so this alignment adds no padding and
    // the buffer's size is exact: 100 by 50 pixels take 20000 bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Errors left by earlier calls are not this read's.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    glReadPixels(0, 0, m_backing_width, m_backing_height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    return glGetError() == GL_NO_ERROR ? fromBottomUp(m_backing_width, m_backing_height, rows) : Screenshot{};
}

void ES1Renderer::clear(float r, float g, float b, float a) {
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace shell::detail
