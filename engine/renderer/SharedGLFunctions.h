#pragma once
// The OpenGL ES entry points that the shared render commands (opcodes 0-25) call, the same in ES 1.1
// and ES 2.0: the first block of both renderers' tables (GLFunctions, FixedFunctionGLFunctions), so
// that one executor of those commands serves both. The framebuffer entry is glBindFramebuffer in
// ES 2.0 and the OES extension's glBindFramebufferOES in ES 1.1; both take the same target value.
//
// The signatures spell GL's types out (GLenum and GLuint are unsigned int, GLint and GLsizei int,
// GLboolean unsigned char), so this header needs no GL header: ES 1.1's and ES 2.0's cannot meet in
// one unit.

namespace engine::renderer {

struct SharedGLFunctions {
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

// GL takes byte offsets into the bound buffer (of glVertexAttribPointer, glDrawElements) in a pointer
// argument.
[[nodiscard]] inline const void* bufferOffset(unsigned long offset) {
    return reinterpret_cast<const void*>(offset);  // NOLINT(performance-no-int-to-ptr)
}

}  // namespace engine::renderer
