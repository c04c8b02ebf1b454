#pragma once
// The OpenGL ES entry points the renderer calls, as a table of function pointers filled from the real
// ones when the program loads. Calling through the table costs what calling the library does (both are
// one indirect jump); tests swap entries to count or log the calls the renderer makes. It starts with
// the entry points of the shared commands, which the ES 1.1 table starts with too.
//
// The signatures spell out GL's types (GLenum and GLuint are unsigned int, GLint and GLsizei int,
// GLboolean unsigned char, GLsizeiptr and GLintptr long), so this header needs no GL header and sits beside
// the fixed-function renderer's, whose GL header cannot share a unit with the ES 2.0 one.

#include "engine/renderer/SharedGLFunctions.h"

namespace engine::renderer {

struct GLFunctions : SharedGLFunctions {
    // The programmable pipeline's state.
    void (*useProgram)(unsigned int program);
    void (*activeTexture)(unsigned int unit);
    void (*bindTexture)(unsigned int target, unsigned int texture);
    void (*enableVertexAttribArray)(unsigned int index);
    void (*disableVertexAttribArray)(unsigned int index);
    void (*vertexAttribPointer)(unsigned int index, int size, unsigned int type, unsigned char normalized,
                                int stride, const void* pointer);
    void (*uniform1i)(int location, int value);
    void (*uniform1f)(int location, float value);
    void (*uniform2fv)(int location, int count, const float* values);
    void (*uniform3fv)(int location, int count, const float* values);
    void (*uniform4fv)(int location, int count, const float* values);
    void (*uniform2iv)(int location, int count, const int* values);
    void (*uniformMatrix4fv)(int location, int count, unsigned char transpose, const float* values);
    // Buffer objects, which the mesh buffers fill.
    void (*genBuffers)(int count, unsigned int* buffers);
    void (*deleteBuffers)(int count, const unsigned int* buffers);
    void (*bufferData)(unsigned int target, long size, const void* data, unsigned int usage);
    void (*bufferSubData)(unsigned int target, long offset, long size, const void* data);
    // Texture objects, which the texture loader fills and render targets draw into.
    void (*genTextures)(int count, unsigned int* textures);
    void (*deleteTextures)(int count, const unsigned int* textures);
    void (*pixelStorei)(unsigned int name, int value);
    void (*texImage2D)(unsigned int target, int level, int internalFormat, int width, int height, int border,
                       unsigned int format, unsigned int type, const void* pixels);
    void (*texSubImage2D)(unsigned int target, int level, int x, int y, int width, int height,
                          unsigned int format, unsigned int type, const void* pixels);
    void (*compressedTexImage2D)(unsigned int target, int level, unsigned int internalFormat, int width,
                                 int height, int border, int size, const void* data);
    void (*generateMipmap)(unsigned int target);
    unsigned int (*getError)();
    // Framebuffer and renderbuffer objects of render targets.
    void (*genFramebuffers)(int count, unsigned int* framebuffers);
    void (*deleteFramebuffers)(int count, const unsigned int* framebuffers);
    void (*framebufferTexture2D)(unsigned int target, unsigned int attachment, unsigned int textureTarget,
                                 unsigned int texture, int level);
    unsigned int (*checkFramebufferStatus)(unsigned int target);
    void (*genRenderbuffers)(int count, unsigned int* renderbuffers);
    void (*deleteRenderbuffers)(int count, const unsigned int* renderbuffers);
    void (*bindRenderbuffer)(unsigned int target, unsigned int renderbuffer);
    void (*renderbufferStorage)(unsigned int target, unsigned int internalFormat, int width, int height);
    void (*framebufferRenderbuffer)(unsigned int target, unsigned int attachment,
                                    unsigned int renderbufferTarget, unsigned int renderbuffer);
};

// The process-wide table. Main thread only, like every GL call.
[[nodiscard]] GLFunctions& gl();
// The table as the GL library gives it, to restore entries from.
[[nodiscard]] const GLFunctions& realGLFunctions();

}  // namespace engine::renderer
