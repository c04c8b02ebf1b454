#pragma once
// The OpenGL ES 1.1 entry points the fixed-function renderer calls, as a table of function pointers
// filled from libGLESv1_CM (and, for the framebuffer-object extension, which the library does not
// export, from EGL's lookup on first use). As with GLFunctions, tests swap entries to count or log the
// calls. It starts with the entry points of the shared commands (SharedGLFunctions.h), whose
// framebuffer entry is the extension's glBindFramebufferOES here. The signatures spell GL's types out,
// so this header needs no GL header: ES 1.1's and ES 2.0's cannot meet in one unit.

#include "engine/renderer/SharedGLFunctions.h"

namespace engine::renderer {

struct FixedFunctionGLFunctions : SharedGLFunctions {
    void (*hint)(unsigned int target, unsigned int mode);
    // The fixed-function pipeline's state.
    void (*matrixMode)(unsigned int mode);
    void (*loadMatrixf)(const float* matrix);
    void (*loadIdentity)();
    void (*color4f)(float red, float green, float blue, float alpha);
    void (*pointParameterfv)(unsigned int name, const float* values);
    void (*pointSize)(float size);
    void (*texEnvi)(unsigned int target, unsigned int name, int value);
    void (*texEnvfv)(unsigned int target, unsigned int name, const float* values);
    void (*fogfv)(unsigned int name, const float* values);
    void (*activeTexture)(unsigned int unit);
    void (*clientActiveTexture)(unsigned int unit);
    void (*bindTexture)(unsigned int target, unsigned int texture);
    void (*enableClientState)(unsigned int array);
    void (*disableClientState)(unsigned int array);
    void (*vertexPointer)(int size, unsigned int type, int stride, const void* pointer);
    void (*normalPointer)(unsigned int type, int stride, const void* pointer);
    void (*colorPointer)(int size, unsigned int type, int stride, const void* pointer);
    void (*texCoordPointer)(int size, unsigned int type, int stride, const void* pointer);
    void (*pointSizePointerOES)(unsigned int type, int stride, const void* pointer);
};

// The process-wide table. Main thread only, like every GL call.
[[nodiscard]] FixedFunctionGLFunctions& fixedFunctionGL();
// The table as the GL library gives it, to restore entries from.
[[nodiscard]] const FixedFunctionGLFunctions& realFixedFunctionGLFunctions();

}  // namespace engine::renderer
