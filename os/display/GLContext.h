#pragma once
// An OpenGL context the engine draws into, whatever made it: the headless EGL context here, or a
// window's. GL calls go to the context that is current on the calling thread, and the engine makes GL
// calls on the main thread only, so a context is made current there before the renderer is built.

#include <optional>
#include <string>

namespace os::display {

struct GLContextOptions {
    int width = 320;
    int height = 480;
    // The OpenGL ES major version asked for: 2 (Mesa answers with its newest ES) or 1 (ES 1.1).
    int es_version = 2;
    int depth_bits = 24;
    int stencil_bits = 8;
};

// A context's version as GL_VERSION gives it: "OpenGL ES 3.2 Mesa ...", "OpenGL ES-CM 1.1 ...", or a
// desktop "4.6 (Core Profile) ...".
struct GLVersion {
    int major = 0;
    int minor = 0;
    bool es = false;

    bool operator==(const GLVersion&) const = default;
};

// None when the text has no version number where GL puts one.
[[nodiscard]] std::optional<GLVersion> parseGLVersion(const std::string& text);

// What the current context says about itself.
struct GLInfo {
    std::string vendor;
    std::string renderer;
    std::string version_text;
    std::string shading_language;  // empty for ES 1.x
    std::string extensions;
    GLVersion version;
};

// The facts of the context current on this thread; none without one.
[[nodiscard]] std::optional<GLInfo> currentGLInfo();

class GLContext {
public:
    GLContext() = default;
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;
    virtual ~GLContext();

    // Makes the context current on the calling thread, which must be the one that made it.
    [[nodiscard]] virtual bool makeCurrent() = 0;
    // Leaves no context current on this thread when this one was.
    virtual void releaseCurrent() = 0;
    [[nodiscard]] virtual bool isCurrent() const = 0;
    // Shows what was drawn (a headless surface has nothing to show).
    [[nodiscard]] virtual bool present() = 0;
    // The default framebuffer's size in pixels.
    [[nodiscard]] virtual int width() const = 0;
    [[nodiscard]] virtual int height() const = 0;
    // Samples a pixel of the default framebuffer holds; 0 without multisampling.
    [[nodiscard]] virtual int samples() const = 0;
    // An entry point of the context's API, extensions' included, by name; null when there is none.
    [[nodiscard]] virtual void* procAddress(const char* name) const = 0;
};

}  // namespace os::display
