#include "engine/renderer/GLFunctions.h"

#include <type_traits>

#include <GLES2/gl2.h>

#include "engine/renderer/GLCommandTables.h"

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

// The shared commands' tables spell GL's enums as numbers (GLCommandTables.h), which are the same in
// ES 1.1 and 2.0.
static_assert(glcommands::kCapabilities[0] == GL_DEPTH_TEST && glcommands::kCapabilities[1] == GL_BLEND &&
              glcommands::kCapabilities[2] == GL_SCISSOR_TEST &&
              glcommands::kCapabilities[3] == GL_CULL_FACE);
static_assert(glcommands::kDepthFunctions[0] == GL_NEVER && glcommands::kDepthFunctions[2] == GL_GREATER &&
              glcommands::kDepthFunctions[5] == GL_EQUAL && glcommands::kDepthFunctions[7] == GL_ALWAYS);
static_assert(glcommands::kBlendFactors[0] == GL_ZERO && glcommands::kBlendFactors[4] == GL_DST_COLOR &&
              glcommands::kBlendFactors[9] == GL_ONE_MINUS_DST_ALPHA);
static_assert(glcommands::kFaces[0] == GL_FRONT && glcommands::kFaces[2] == GL_FRONT_AND_BACK);
static_assert(glcommands::kPrimitives[0] == GL_LINE_STRIP && glcommands::kPrimitives[4] == GL_TRIANGLE_FAN &&
              glcommands::kPrimitives[6] == GL_POINTS);
static_assert(glcommands::kFilters[0][0] == GL_NEAREST &&
              glcommands::kFilters[5][0] == GL_LINEAR_MIPMAP_LINEAR);
static_assert(glcommands::kWrapModes[0] == GL_CLAMP_TO_EDGE && glcommands::kWrapModes[1] == GL_REPEAT);
static_assert(glcommands::kUnsignedByte == GL_UNSIGNED_BYTE &&
              glcommands::kUnsignedShort == GL_UNSIGNED_SHORT);
static_assert(glcommands::kFramebuffer == GL_FRAMEBUFFER && glcommands::kArrayBuffer == GL_ARRAY_BUFFER &&
              glcommands::kElementArrayBuffer == GL_ELEMENT_ARRAY_BUFFER);
static_assert(glcommands::kColorBufferBit == GL_COLOR_BUFFER_BIT &&
              glcommands::kDepthBufferBit == GL_DEPTH_BUFFER_BIT &&
              glcommands::kStencilBufferBit == GL_STENCIL_BUFFER_BIT);
static_assert(glcommands::kTexture2D == GL_TEXTURE_2D && glcommands::kTextureWrapS == GL_TEXTURE_WRAP_S &&
              glcommands::kTextureWrapT == GL_TEXTURE_WRAP_T &&
              glcommands::kTextureMinFilter == GL_TEXTURE_MIN_FILTER &&
              glcommands::kTextureMagFilter == GL_TEXTURE_MAG_FILTER);
static_assert(glcommands::kUnsignedInt == GL_UNSIGNED_INT);

namespace {

// Constant-initialised: the addresses are relocations, so the table is ready before any static
// initialiser runs.
constexpr GLFunctions kReal{
    {
        &glBindFramebuffer, &glClearColor, &glClearDepthf,  &glClearStencil,  &glClear,
        &glViewport,        &glScissor,    &glDepthMask,    &glDepthFunc,     &glBlendFunc,
        &glLineWidth,       &glColorMask,  &glEnable,       &glDisable,       &glCullFace,
        &glBindBuffer,      &glDrawArrays, &glDrawElements, &glTexParameteri,
    },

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
