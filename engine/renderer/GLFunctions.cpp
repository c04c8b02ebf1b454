#include "engine/renderer/GLFunctions.h"

#include <type_traits>

#include <GLES2/gl2.h>

namespace engine::renderer {

// The table spells GL's types out; these are what the header declares them as.
static_assert(std::is_same_v<GLenum, unsigned int>);
static_assert(std::is_same_v<GLuint, unsigned int>);
static_assert(std::is_same_v<GLbitfield, unsigned int>);
static_assert(std::is_same_v<GLint, int>);
static_assert(std::is_same_v<GLsizei, int>);
static_assert(std::is_same_v<GLboolean, unsigned char>);
static_assert(std::is_same_v<GLfloat, float>);
static_assert(std::is_same_v<GLsizeiptr, long>);
static_assert(std::is_same_v<GLintptr, long>);

namespace {

// Constant-initialised: the addresses are relocations, so the table is ready before any static
// initialiser runs.
constexpr GLFunctions kReal{
    &glBindFramebuffer,
    &glClearColor,
    &glClearDepthf,
    &glClearStencil,
    &glClear,
    &glViewport,
    &glScissor,
    &glDepthMask,
    &glDepthFunc,
    &glBlendFunc,
    &glLineWidth,
    &glColorMask,
    &glEnable,
    &glDisable,
    &glCullFace,
    &glBindBuffer,
    &glDrawArrays,
    &glDrawElements,
    &glTexParameteri,

    &glUseProgram,
    &glActiveTexture,
    &glBindTexture,
    &glEnableVertexAttribArray,
    &glDisableVertexAttribArray,
    &glVertexAttribPointer,
    &glUniform1i,
    &glUniform1f,
    &glUniform2fv,
    &glUniform3fv,
    &glUniform4fv,
    &glUniform2iv,
    &glUniformMatrix4fv,

    &glGenBuffers,
    &glDeleteBuffers,
    &glBufferData,
    &glBufferSubData,

    &glGenTextures,
    &glDeleteTextures,
    &glPixelStorei,
    &glTexImage2D,
    &glTexSubImage2D,
    &glCompressedTexImage2D,
    &glGenerateMipmap,
    &glGetError,

    &glGenFramebuffers,
    &glDeleteFramebuffers,
    &glFramebufferTexture2D,
    &glCheckFramebufferStatus,
    &glGenRenderbuffers,
    &glDeleteRenderbuffers,
    &glBindRenderbuffer,
    &glRenderbufferStorage,
    &glFramebufferRenderbuffer,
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
