/*
 * Builds a framebuffer around a colour texture and lets render passes bind it through a batch.
 * Everything is made in configure, which first deletes the previous objects, then attaches colour,
 * depth and stencil in turn, and ends by recording in m_complete whether GL accepts the result. GL
 * is reached through the table from the virtual framebufferFunctions, so a subclass can supply
 * other entry points for the same steps. Releasing deletes the objects but keeps size and kinds,
 * from which recreateGLObjects runs configure again.
 */
#include "engine/renderer/OpenGLRenderTarget.h"

#include <GLES2/gl2.h>

#include "engine/core/dbg/Print.h"
#include "engine/renderer/GLFunctions.h"
#include "engine/renderer/OpenGLTexture.h"
#include "engine/renderer/OpenGLTextureInstance.h"
#include "engine/renderer/OpenGLTextureLoader.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/RenderCommands.h"
#include "engine/resources/Resources.h"
#include "engine/resources/iPhoneDeviceInfo.h"

KR_CLASS_IMPL(engine::OpenGLRenderTarget, engine::RenderTarget, "engine::OpenGLRenderTarget")

namespace engine {

namespace {

// The values looked for in the set of kinds given to configure. Without kOpaqueColour the colour
// storage has an alpha channel.
constexpr int kOpaqueColour = 0;
constexpr int kDepth = 1;
constexpr int kStencil = 2;
// Sized formats from OES extensions, which gl2.h does not define.
constexpr GLenum kDepth24Stencil8 = 0x88F0;
constexpr GLenum kDepth24 = 0x81A6;

bool device(const char* key) {
    return iPhoneDeviceInfo::instance().is(key);
}

// Leaves the new renderbuffer bound, because renderbufferStorage acts on the bound one and takes
// no name.
template <class Functions>
GLuint makeRenderbuffer(const Functions& gl) {
    GLuint name = 0;
    gl.genRenderbuffers(1, &name);
    gl.bindRenderbuffer(GL_RENDERBUFFER, name);
    return name;
}

}  // namespace

// m_texture and m_instance are plain pointers that own nothing. A null texture leaves both null,
// and configure then creates no GL objects.
OpenGLRenderTarget::OpenGLRenderTarget(ResourceLoader* loader,
                                       const std::shared_ptr<OpenGLTextureInstance>& texture)
    : RenderTarget(loader, URI()),
      m_texture(texture ? texture->getGLTexture() : nullptr),
      m_instance(texture.get()) {
    setTextureInstance(texture);
}

// Virtual calls no longer reach a subclass here, so a subclass with its own entry points must
// queue its deletion in its own destructor. The names are then already 0 and this call queues
// nothing.
OpenGLRenderTarget::~OpenGLRenderTarget() {
    queueDeletion(OpenGLRenderTarget::framebufferFunctions());
}

// The values must follow the order of the struct's fields: several entry points share a signature,
// so a swapped pair would still compile.
OpenGLRenderTarget::FramebufferFunctions OpenGLRenderTarget::framebufferFunctions() const {
    const renderer::GLFunctions& gl = renderer::gl();
    return {gl.genFramebuffers,
            gl.deleteFramebuffers,
            gl.bindFramebuffer,
            gl.framebufferTexture2D,
            gl.checkFramebufferStatus,
            gl.genRenderbuffers,
            gl.deleteRenderbuffers,
            gl.bindRenderbuffer,
            gl.renderbufferStorage,
            gl.framebufferRenderbuffer,
            gl.getError};
}

// Functions and names are captured by value, since the task may outlive the target. Zeroing the
// members afterwards means a second call cannot delete the same names twice.
void OpenGLRenderTarget::queueDeletion(const FramebufferFunctions& functions) {
    if (m_framebuffer != 0 || m_depth_renderbuffer != 0 || m_stencil_renderbuffer != 0) {
        Resources::instance().runOrQueue([functions, framebuffer = m_framebuffer,
                                          depth = m_depth_renderbuffer, stencil = m_stencil_renderbuffer] {
            if (framebuffer != 0) {
                functions.deleteFramebuffers(1, &framebuffer);
            }
            if (depth != 0) {
                functions.deleteRenderbuffers(1, &depth);
            }
            if (stencil != 0) {
                functions.deleteRenderbuffers(1, &stencil);
            }
        });
    }
    m_framebuffer = 0;
    m_depth_renderbuffer = 0;
    m_stencil_renderbuffer = 0;
}

// Deletes immediately, so the context must be current. Clearing m_complete makes bind refuse until
// configure succeeds again.
void OpenGLRenderTarget::deleteGLObjects() {
    const FramebufferFunctions gl = framebufferFunctions();
    if (m_framebuffer != 0) {
        gl.deleteFramebuffers(1, &m_framebuffer);
        m_framebuffer = 0;
    }
    if (m_depth_renderbuffer != 0) {
        gl.deleteRenderbuffers(1, &m_depth_renderbuffer);
        m_depth_renderbuffer = 0;
    }
    if (m_stencil_renderbuffer != 0) {
        gl.deleteRenderbuffers(1, &m_stencil_renderbuffer);
        m_stencil_renderbuffer = 0;
    }
    m_complete = false;
}

void OpenGLRenderTarget::configure(const Vector2<int>& size, const std::set<int>& kinds) {
    RenderTarget::configure(size, kinds);
    m_rendered_this_frame = false;
    deleteGLObjects();
    if (size.x < 1 || size.y < 1 || m_texture == nullptr) {
        return;
    }
    // Stored only past the check above, so recreateGLObjects never repeats a size below 1 x 1.
    m_configured_size = size;
    m_target_size = size;
    m_buffers = kinds;

    const FramebufferFunctions gl = framebufferFunctions();
    gl.genFramebuffers(1, &m_framebuffer);
    gl.bindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);

    const bool opaque = kinds.contains(kOpaqueColour);
    m_texture->regenerateGLObject();
    m_texture->setOptions({opaque ? 1 : 0, false, false});
    OpenGLTextureLoader::allocateStorage(*m_texture, opaque ? GL_RGB : GL_RGBA, opaque ? GL_RGB : GL_RGBA,
                                         size, forcesPowerOfTwo(),
                                         opaque ? GL_UNSIGNED_SHORT_5_6_5 : GL_UNSIGNED_BYTE);
    // The name is read only now because regenerateGLObject has just replaced it; one fetched
    // earlier would attach the old texture.
    gl.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture->getGLName(), 0);
    if (m_instance != nullptr) {
        m_instance->refresh();
    }

    // Renderbuffers take the size of the texture's storage, not the requested one, because ES 2.0
    // needs attachments of equal size. If 300 x 200 was enlarged to 512 x 256, depth and stencil
    // are 512 x 256 too.
    const Vector2<int>& storage = m_texture->getMemorySize();
    // One renderbuffer is attached at both points and kept only in m_depth_renderbuffer, so it is
    // deleted once. A request for stencil alone also gets depth this way.
    if (kinds.contains(kStencil) && device("opengl.packed_depth_stencil_supported")) {
        m_depth_renderbuffer = makeRenderbuffer(gl);
        gl.renderbufferStorage(GL_RENDERBUFFER, kDepth24Stencil8, storage.x, storage.y);
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                   m_depth_renderbuffer);
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                   m_depth_renderbuffer);
    } else {
        if (kinds.contains(kDepth)) {
            m_depth_renderbuffer = makeRenderbuffer(gl);
            // GL keeps old errors until they are read. Without emptying them first, an earlier one
            // would look like a refusal of the 24-bit format below.
            while (gl.getError() != GL_NO_ERROR) {
            }
            gl.renderbufferStorage(GL_RENDERBUFFER, kDepth24, storage.x, storage.y);
            // A device that refuses 24-bit depth gets 16-bit storage on the same renderbuffer.
            if (gl.getError() != GL_NO_ERROR) {
                gl.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, storage.x, storage.y);
            }
            gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                       m_depth_renderbuffer);
        }
        // Where the device has no stencil buffer the request is dropped quietly, and the target
        // can still be complete.
        if (kinds.contains(kStencil) && device("opengl.stencil_buffer_supported")) {
            m_stencil_renderbuffer = makeRenderbuffer(gl);
            gl.renderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, storage.x, storage.y);
            gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                       m_stencil_renderbuffer);
        }
    }
    const GLenum status = gl.checkFramebufferStatus(GL_FRAMEBUFFER);
    m_complete = status == GL_FRAMEBUFFER_COMPLETE;
    if (!m_complete) {
        dbg::print(
            "OpenGLRenderTarget::configure - WARNING - framebuffer of %d x %d is incomplete (0x%x); its "
            "passes are left out",
            size.x, size.y, status);
    }
}

// False tells the caller that nothing was recorded: the target is unconfigured, released or
// incomplete, or the batch returned no command.
bool OpenGLRenderTarget::bind(renderer::RenderBatch& batch) {
    if (m_framebuffer == 0 || !m_complete) {
        return false;
    }
    renderer::BindFramebufferCommand command;
    command.framebuffer = m_framebuffer;
    return batch.push(command) != nullptr;
}

void OpenGLRenderTarget::releaseGLObjects() {
    deleteGLObjects();
}

// The set is copied first because configure takes it by reference and assigns m_buffers itself.
void OpenGLRenderTarget::recreateGLObjects() {
    if (m_configured_size) {
        const std::set<int> buffers = m_buffers;
        configure(*m_configured_size, buffers);
    }
}

}  // namespace engine
