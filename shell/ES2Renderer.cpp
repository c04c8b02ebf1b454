/*
 * Draws the view either directly into the window's framebuffer or, with multisampling, into an
 * offscreen framebuffer whose colour is then blitted into the window's. The constructor chooses
 * the path once: m_msaa_level is set only when both the storage and the blit functions were found.
 * resizeFromLayer gives the offscreen renderbuffers their storage, so it has to succeed before a
 * multisampled frame is drawn. prepareRenderBuffer opens a frame and clears m_resolved, and
 * whichever of readPixels and finishFrame comes first does the blit and sets the flag.
 */
#include "shell/ES2Renderer.h"

#include <cstdint>
#include <vector>

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include "engine/core/dbg/Print.h"
#include "os/display/GLContext.h"

namespace shell::detail {

namespace {

// The window system's framebuffer, the one that is shown.
constexpr GLuint kDefaultFramebuffer = 0;
// ES 3.0's names, equal to those of the ANGLE and OES extensions.
constexpr GLenum kReadFramebuffer = GL_READ_FRAMEBUFFER_ANGLE;
constexpr GLenum kDrawFramebuffer = GL_DRAW_FRAMEBUFFER_ANGLE;
constexpr GLenum kRGBA8 = GL_RGBA8_OES;
constexpr GLenum kDepth24Stencil8 = GL_DEPTH24_STENCIL8_OES;

}  // namespace

ES2Renderer::ES2Renderer(os::display::GLContext& context, const os::display::GLInfo& info, int level)
    : KRGLView2Renderer(context) {
    m_discard = discardFunction(info);
    // Packed depth and stencil storage is core in ES 3.0, so the extension matters only to an ES 2
    // context.
    m_packed_depth_stencil =
        info.version.major >= 3 || listed(info.extensions, "GL_OES_packed_depth_stencil");
    if (level == 0) {
        return;
    }
    if (info.version.major >= 3) {
        m_storage_multisample =
            reinterpret_cast<StorageFunction>(context.procAddress("glRenderbufferStorageMultisample"));
        m_blit = reinterpret_cast<BlitFunction>(context.procAddress("glBlitFramebuffer"));
    } else if (listed(info.extensions, "GL_ANGLE_framebuffer_multisample") &&
               listed(info.extensions, "GL_ANGLE_framebuffer_blit")) {
        m_storage_multisample =
            reinterpret_cast<StorageFunction>(context.procAddress("glRenderbufferStorageMultisampleANGLE"));
        m_blit = reinterpret_cast<BlitFunction>(context.procAddress("glBlitFramebufferANGLE"));
    }
    // Multisampled storage is useless without a blit to resolve it, so if either lookup gave null
    // both are dropped and drawing goes directly to framebuffer 0.
    if (m_storage_multisample == nullptr || m_blit == nullptr) {
        dbg::print(
            "ES2Renderer::initWithMultiSamplingLevel - WARNING - %s has no multisampled renderbuffers; "
            "drawing without multisampling",
            info.version_text.c_str());
        m_storage_multisample = nullptr;
        m_blit = nullptr;
        return;
    }
    m_msaa_level = level;
    // These calls only reserve names. Storage and attachments follow in resizeFromLayer, once the
    // size is known.
    glGenFramebuffers(1, &m_msaa_framebuffer);
    glGenRenderbuffers(1, &m_msaa_color_renderbuffer);
    glGenRenderbuffers(1, &m_msaa_depth_renderbuffer);
}

ES2Renderer::~ES2Renderer() {
    // Deleting needs the owning context to be current. If it cannot be made so, the names are left
    // alone, since the calls could otherwise hit another context's objects. A zero framebuffer
    // means multisampling was never set up.
    if (m_msaa_framebuffer == 0 || (!m_context.isCurrent() && !m_context.makeCurrent())) {
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, kDefaultFramebuffer);
    glDeleteFramebuffers(1, &m_msaa_framebuffer);
    glDeleteRenderbuffers(1, &m_msaa_color_renderbuffer);
    glDeleteRenderbuffers(1, &m_msaa_depth_renderbuffer);
}

void ES2Renderer::prepareRenderBuffer() {
    if (!m_context.isCurrent()) {
        (void)m_context.makeCurrent();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m_msaa_level != 0 ? m_msaa_framebuffer : kDefaultFramebuffer);
    glViewport(0, 0, m_backing_width, m_backing_height);
    m_resolved = false;
}

void ES2Renderer::resolve() {
    // Source and target are bound separately for the blit, and this split stays in place on
    // return, so callers rebind what they need next.
    glBindFramebuffer(kDrawFramebuffer, kDefaultFramebuffer);
    glBindFramebuffer(kReadFramebuffer, m_msaa_framebuffer);
    // A blit from a multisampled framebuffer needs identical rectangles on both sides, so it
    // cannot scale: an 800 by 600 source fills exactly 800 by 600. Only colour is copied; depth
    // and stencil are not needed for showing the picture.
    m_blit(0, 0, m_backing_width, m_backing_height, 0, 0, m_backing_width, m_backing_height,
           GL_COLOR_BUFFER_BIT, GL_NEAREST);
    m_resolved = true;
}

void ES2Renderer::finishFrame() {
    if (m_msaa_level != 0) {
        if (!m_resolved) {
            resolve();
        }
        if (m_discard != nullptr) {
            // The multisampled colour can go too, as the picture is now in framebuffer 0. The read
            // binding is the multisampled framebuffer in both cases: resolve leaves it there, and
            // so does readPixels, which binds it for reading and drawing alike.
            const GLenum attachments[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
            m_discard(kReadFramebuffer, 3, attachments);
        }
    } else if (m_discard != nullptr) {
        // The two names below are valid only for the default framebuffer, so it has to be bound
        // first.
        glBindFramebuffer(GL_FRAMEBUFFER, kDefaultFramebuffer);
        const GLenum attachments[] = {GL_DEPTH_EXT, GL_STENCIL_EXT};
        m_discard(GL_FRAMEBUFFER, 2, attachments);
    }
    // Also ends the split bindings that resolve leaves, so reads and draws both refer to the
    // window's framebuffer between frames.
    glBindFramebuffer(GL_FRAMEBUFFER, kDefaultFramebuffer);
}

bool ES2Renderer::resizeFromLayer() {
    m_backing_width = m_context.width();
    m_backing_height = m_context.height();
    if (m_msaa_level == 0) {
        glBindFramebuffer(GL_FRAMEBUFFER, kDefaultFramebuffer);
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m_msaa_framebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, m_msaa_color_renderbuffer);
    // Acts on the renderbuffer bound just above and replaces its earlier storage, so a repeated
    // resize reuses the same names. Colour and depth must have the same sample count for the
    // framebuffer to be complete.
    m_storage_multisample(GL_RENDERBUFFER, m_msaa_level, kRGBA8, m_backing_width, m_backing_height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                              m_msaa_color_renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, m_msaa_depth_renderbuffer);
    m_storage_multisample(GL_RENDERBUFFER, m_msaa_level,
                          m_packed_depth_stencil ? kDepth24Stencil8 : GL_DEPTH_COMPONENT16, m_backing_width,
                          m_backing_height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                              m_msaa_depth_renderbuffer);
    // One packed renderbuffer serves both attachment points. Without packed storage the buffer
    // holds 16-bit depth only, and the multisampled framebuffer has no stencil.
    if (m_packed_depth_stencil) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  m_msaa_depth_renderbuffer);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

Screenshot ES2Renderer::readPixels() {
    if (m_backing_width < 1 || m_backing_height < 1) {
        return {};
    }
    // glReadPixels cannot read a multisampled framebuffer, so the samples are first resolved into
    // framebuffer 0, which is the one read below.
    if (m_msaa_level != 0 && !m_resolved) {
        resolve();
    }
    // Four bytes a pixel, widened before multiplying so that the product is not computed in int:
    // 640 by 480 gives 1228800 bytes.
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(m_backing_width) * 4 *
                                   static_cast<std::size_t>(m_backing_height));
    glBindFramebuffer(GL_FRAMEBUFFER, kDefaultFramebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Errors left by earlier calls are not this read's.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    glReadPixels(0, 0, m_backing_width, m_backing_height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // Taken before the rebinding below, so that only the read decides whether the caller gets a
    // picture or an empty Screenshot.
    const bool read = glGetError() == GL_NO_ERROR;
    // Drawing goes on where it was.
    if (m_msaa_level != 0) {
        glBindFramebuffer(GL_FRAMEBUFFER, m_msaa_framebuffer);
    }
    return read ? fromBottomUp(m_backing_width, m_backing_height, rows) : Screenshot{};
}

// Clears the colour of whichever framebuffer is bound, which after prepareRenderBuffer is the
// frame's target. Depth and stencil keep their contents.
void ES2Renderer::clear(float r, float g, float b, float a) {
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace shell::detail
