#include "engine/renderer/GLFunctions.h"

#include <GLES2/gl2.h>

#include <type_traits>

namespace engine::renderer {

static_assert(std::is_same_v<GLenum, unsigned int> && std::is_same_v<GLuint, unsigned int> &&
              std::is_same_v<GLbitfield, unsigned int> && std::is_same_v<GLint, int> &&
              std::is_same_v<GLsizei, int> && std::is_same_v<GLboolean, unsigned char> &&
              std::is_same_v<GLfloat, float>);

namespace {

// Constant-initialised: the addresses are relocations, so the table is ready before any static
// initialiser runs.
constinit const GLFunctions kReal{
    &glBindFramebuffer, &glClearColor, &glClearDepthf, &glClearStencil, &glClear,     &glViewport,
    &glScissor,         &glDepthMask,  &glDepthFunc,   &glBlendFunc,    &glLineWidth, &glColorMask,
    &glEnable,          &glDisable,    &glCullFace,    &glBindBuffer,   &glDrawArrays, &glDrawElements,
    &glTexParameteri,
};

constinit GLFunctions g_table = kReal;

}  // namespace

GLFunctions& gl() {
    return g_table;
}

const GLFunctions& realGLFunctions() {
    return kReal;
}

}  // namespace engine::renderer
