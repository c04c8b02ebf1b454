#include "engine/renderer/FixedFunctionGLFunctions.h"

#include <type_traits>

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <GLES/glext.h>

#include "engine/renderer/GLCommandTables.h"

namespace engine::renderer {

static_assert(std::is_same_v<GLenum, unsigned int>);
static_assert(std::is_same_v<GLuint, unsigned int>);
static_assert(std::is_same_v<GLbitfield, unsigned int>);
static_assert(std::is_same_v<GLint, int>);
static_assert(std::is_same_v<GLsizei, int>);
static_assert(std::is_same_v<GLboolean, unsigned char>);
static_assert(std::is_same_v<GLfloat, float>);

// The shared commands' tables spell GL's enums as numbers (GLCommandTables.h), checked against ES 2.0's
// header beside its table; ES 1.1 has the same values, and names the framebuffer target an extension's.
static_assert(glcommands::kFramebuffer == GL_FRAMEBUFFER_OES && glcommands::kTexture2D == GL_TEXTURE_2D);

namespace {

// The OES framebuffer entry point is an extension: EGL hands out its address, which stays valid for
// every context of the process, so it is looked up once, on the first bind.
void bindFramebufferOES(GLenum target, GLuint framebuffer) {
    static const auto function =
        reinterpret_cast<PFNGLBINDFRAMEBUFFEROESPROC>(eglGetProcAddress("glBindFramebufferOES"));
    if (function != nullptr) {
        function(target, framebuffer);
    }
}

constexpr FixedFunctionGLFunctions kReal{
    {
        &bindFramebufferOES, &glClearColor, &glClearDepthf,  &glClearStencil,  &glClear,
        &glViewport,         &glScissor,    &glDepthMask,    &glDepthFunc,     &glBlendFunc,
        &glLineWidth,        &glColorMask,  &glEnable,       &glDisable,       &glCullFace,
        &glBindBuffer,       &glDrawArrays, &glDrawElements, &glTexParameteri,
    },
    &glHint,

    &glMatrixMode,
    &glLoadMatrixf,
    &glLoadIdentity,
    &glColor4f,
    &glPointParameterfv,
    &glPointSize,
    &glTexEnvi,
    &glTexEnvfv,
    &glFogfv,
    &glActiveTexture,
    &glClientActiveTexture,
    &glBindTexture,
    &glEnableClientState,
    &glDisableClientState,
    &glVertexPointer,
    &glNormalPointer,
    &glColorPointer,
    &glTexCoordPointer,
    &glPointSizePointerOES,
};

constinit FixedFunctionGLFunctions g_table = kReal;

}  // namespace

FixedFunctionGLFunctions& fixedFunctionGL() {
    return g_table;
}

const FixedFunctionGLFunctions& realFixedFunctionGLFunctions() {
    return kReal;
}

}  // namespace engine::renderer
