#pragma once
// The OpenGL ES entry points the renderer calls, as a table of function pointers filled from the real
// ones when the program loads. Calling through the table costs what calling the library does (both are
// one indirect jump); tests swap entries to count or log the calls the renderer makes.
//
// The signatures spell out GL's types (GLenum and GLuint are unsigned int, GLint and GLsizei int,
// GLboolean unsigned char), so this header needs no GL header and sits beside the fixed-function
// renderer's, whose GL header cannot share a unit with the ES 2.0 one.

namespace engine::renderer {

struct GLFunctions {
    void (*bindFramebuffer)(unsigned int target, unsigned int framebuffer);
    void (*clearColor)(float red, float green, float blue, float alpha);
    void (*clearDepthf)(float depth);
    void (*clearStencil)(int stencil);
    void (*clear)(unsigned int mask);
    void (*viewport)(int x, int y, int width, int height);
    void (*scissor)(int x, int y, int width, int height);
    void (*depthMask)(unsigned char flag);
    void (*depthFunc)(unsigned int function);
    void (*blendFunc)(unsigned int source, unsigned int destination);
    void (*lineWidth)(float width);
    void (*colorMask)(unsigned char red, unsigned char green, unsigned char blue, unsigned char alpha);
    void (*enable)(unsigned int capability);
    void (*disable)(unsigned int capability);
    void (*cullFace)(unsigned int face);
    void (*bindBuffer)(unsigned int target, unsigned int buffer);
    void (*drawArrays)(unsigned int mode, int first, int count);
    void (*drawElements)(unsigned int mode, int count, unsigned int type, const void* indices);
    void (*texParameteri)(unsigned int target, unsigned int name, int value);
};

// The process-wide table. Main thread only, like every GL call.
[[nodiscard]] GLFunctions& gl();
// The table as the GL library gives it, to restore entries from.
[[nodiscard]] const GLFunctions& realGLFunctions();

}  // namespace engine::renderer
