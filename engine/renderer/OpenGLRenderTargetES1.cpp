/*
 * Supplies the OES framebuffer entry points and the power-of-two rule that the base class asks for
 * while it configures, binds nothing itself and adds no state. The base's configure and deletion
 * steps run unchanged through the two virtual overrides. Only destruction needs separate handling,
 * as overrides are out of reach once the base destructor runs.
 */
#include "engine/renderer/OpenGLRenderTargetES1.h"

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <GLES/glext.h>

#include "engine/resources/iPhoneDeviceInfo.h"

KR_CLASS_IMPL(engine::OpenGLRenderTargetES1, engine::OpenGLRenderTarget, "engine::OpenGLRenderTargetES1")

namespace engine {

namespace {

// The cast is unchecked, so the type given must match the function named.
template <class Function>
Function lookup(const char* name) {
    return reinterpret_cast<Function>(eglGetProcAddress(name));
}

}  // namespace

OpenGLRenderTargetES1::OpenGLRenderTargetES1(ResourceLoader* loader,
                                             const std::shared_ptr<OpenGLTextureInstance>& texture)
    : OpenGLRenderTarget(loader, texture) {}

// Queues the names and zeroes them before the base destructor runs, which then finds nothing left
// to delete.
OpenGLRenderTargetES1::~OpenGLRenderTargetES1() {
    // The base would delete through ES 2.0's entry points.
    queueDeletion(OpenGLRenderTargetES1::framebufferFunctions());
}

OpenGLRenderTarget::FramebufferFunctions OpenGLRenderTargetES1::framebufferFunctions() const {
    // The extension's entry points are not exported by libGLESv1_CM; EGL's addresses hold for every
    // context of the process, so they are looked up once.
    static const FramebufferFunctions kOES{
        lookup<PFNGLGENFRAMEBUFFERSOESPROC>("glGenFramebuffersOES"),
        lookup<PFNGLDELETEFRAMEBUFFERSOESPROC>("glDeleteFramebuffersOES"),
        lookup<PFNGLBINDFRAMEBUFFEROESPROC>("glBindFramebufferOES"),
        lookup<PFNGLFRAMEBUFFERTEXTURE2DOESPROC>("glFramebufferTexture2DOES"),
        lookup<PFNGLCHECKFRAMEBUFFERSTATUSOESPROC>("glCheckFramebufferStatusOES"),
        lookup<PFNGLGENRENDERBUFFERSOESPROC>("glGenRenderbuffersOES"),
        lookup<PFNGLDELETERENDERBUFFERSOESPROC>("glDeleteRenderbuffersOES"),
        lookup<PFNGLBINDRENDERBUFFEROESPROC>("glBindRenderbufferOES"),
        lookup<PFNGLRENDERBUFFERSTORAGEOESPROC>("glRenderbufferStorageOES"),
        lookup<PFNGLFRAMEBUFFERRENDERBUFFEROESPROC>("glFramebufferRenderbufferOES"),
        &glGetError,
    };
    return kOES;
}

// The base passes this to allocateStorage: when true, a 480 x 320 target gets 512 x 512 storage,
// and its renderbuffers follow that size.
bool OpenGLRenderTargetES1::forcesPowerOfTwo() const {
    return iPhoneDeviceInfo::instance().is("opengl.textures.limited_non_power_of_two_supported");
}

}  // namespace engine
