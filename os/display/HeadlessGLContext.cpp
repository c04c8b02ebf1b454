#include "os/display/HeadlessGLContext.h"

#include <cstdio>
#include <cstring>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

namespace os::display {

namespace {

// Larger pbuffers than this are refused before EGL is asked; no headless frame needs more.
constexpr int kMaxSide = 16384;

std::string eglFailure(const char* what) {
    char text[128];
    std::snprintf(text, sizeof text, "%s (EGL error 0x%04X)", what, static_cast<unsigned>(eglGetError()));
    return text;
}

bool hasExtension(const char* list, const char* name) {
    if (list == nullptr) {
        return false;
    }
    const std::size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + length, name)) {
        const bool starts = at == list || at[-1] == ' ';
        const bool ends = at[length] == '\0' || at[length] == ' ';
        if (starts && ends) {
            return true;
        }
    }
    return false;
}

// The surfaceless display, initialised once and kept for the life of the process: EGL hands every
// caller the same display, so terminating it with one context would end the others.
EGLDisplay surfacelessDisplay(std::string& error) {
    static EGLDisplay display = EGL_NO_DISPLAY;
    if (display != EGL_NO_DISPLAY) {
        return display;
    }
    if (!hasExtension(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS), "EGL_MESA_platform_surfaceless")) {
        error =
            "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless); Mesa's libegl-mesa0 gives it";
        return EGL_NO_DISPLAY;
    }
    EGLDisplay candidate = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (candidate == EGL_NO_DISPLAY) {
        error = eglFailure("no surfaceless EGL display");
        return EGL_NO_DISPLAY;
    }
    EGLint major = 0;
    EGLint minor = 0;
    if (eglInitialize(candidate, &major, &minor) == EGL_FALSE) {
        error = eglFailure("the surfaceless EGL display did not initialise");
        return EGL_NO_DISPLAY;
    }
    display = candidate;
    return display;
}

}  // namespace

std::unique_ptr<HeadlessGLContext> HeadlessGLContext::create(const GLContextOptions& options,
                                                             std::string& error) {
    if (options.width < 1 || options.height < 1 || options.width > kMaxSide || options.height > kMaxSide) {
        error = "the surface must be 1 to " + std::to_string(kMaxSide) + " pixels on each side, not " +
                std::to_string(options.width) + "x" + std::to_string(options.height);
        return nullptr;
    }
    if (options.es_version != 1 && options.es_version != 2) {
        error = "OpenGL ES " + std::to_string(options.es_version) + " cannot be asked for; 1 or 2 can";
        return nullptr;
    }
    if (options.depth_bits < 0 || options.stencil_bits < 0) {
        error = "depth and stencil sizes cannot be negative";
        return nullptr;
    }
    const EGLDisplay display = surfacelessDisplay(error);
    if (display == EGL_NO_DISPLAY) {
        return nullptr;
    }
    const EGLint configAttributes[] = {
        EGL_SURFACE_TYPE,
        EGL_PBUFFER_BIT,
        EGL_RENDERABLE_TYPE,
        options.es_version == 1 ? EGL_OPENGL_ES_BIT : EGL_OPENGL_ES2_BIT,
        EGL_RED_SIZE,
        8,
        EGL_GREEN_SIZE,
        8,
        EGL_BLUE_SIZE,
        8,
        EGL_ALPHA_SIZE,
        8,
        EGL_DEPTH_SIZE,
        options.depth_bits,
        EGL_STENCIL_SIZE,
        options.stencil_bits,
        EGL_NONE,
    };
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (eglChooseConfig(display, configAttributes, &config, 1, &configs) == EGL_FALSE || configs < 1) {
        error = eglFailure("no EGL configuration with an RGBA8 pbuffer of the asked depth and stencil");
        return nullptr;
    }
    if (eglBindAPI(EGL_OPENGL_ES_API) == EGL_FALSE) {
        error = eglFailure("EGL does not offer OpenGL ES");
        return nullptr;
    }
    const EGLint surfaceAttributes[] = {EGL_WIDTH, options.width, EGL_HEIGHT, options.height, EGL_NONE};
    const EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    if (surface == EGL_NO_SURFACE) {
        error = eglFailure("the pbuffer surface could not be made");
        return nullptr;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, options.es_version, EGL_NONE};
    const EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        error = eglFailure("the OpenGL ES context could not be made");
        eglDestroySurface(display, surface);
        return nullptr;
    }
    return std::unique_ptr<HeadlessGLContext>(new HeadlessGLContext(options, display, surface, context));
}

HeadlessGLContext::HeadlessGLContext(const GLContextOptions& options, void* display, void* surface,
                                     void* context)
    : m_options(options),
      m_display(display),
      m_surface(surface),
      m_context(context),
      m_thread(std::this_thread::get_id()) {
    EGLint major = 0;
    EGLint minor = 0;
    // The fence functions are EGL 1.5's own; the display must also know fences.
    m_fences_supported = eglInitialize(m_display, &major, &minor) == EGL_TRUE && (major > 1 || minor >= 5) &&
                         hasExtension(eglQueryString(m_display, EGL_EXTENSIONS), "EGL_KHR_fence_sync");
}

HeadlessGLContext::~HeadlessGLContext() {
    for (void*& fence : m_fences) {
        if (fence != nullptr) {
            eglDestroySync(m_display, fence);
            fence = nullptr;
        }
    }
    releaseCurrent();
    eglDestroyContext(m_display, m_context);
    eglDestroySurface(m_display, m_surface);
}

bool HeadlessGLContext::makeCurrent() {
    if (std::this_thread::get_id() != m_thread) {
        return false;
    }
    return eglMakeCurrent(m_display, m_surface, m_surface, m_context) == EGL_TRUE;
}

void HeadlessGLContext::releaseCurrent() {
    if (isCurrent()) {
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
}

bool HeadlessGLContext::isCurrent() const {
    return eglGetCurrentContext() == m_context;
}

void* HeadlessGLContext::procAddress(const char* name) const {
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

bool HeadlessGLContext::present() {
    const bool swapped = eglSwapBuffers(m_display, m_surface) == EGL_TRUE;
    if (!m_fences_supported || !isCurrent()) {
        glFinish();
        return swapped;
    }
    void*& oldest = m_fences[m_next_fence];
    m_next_fence = (m_next_fence + 1) % kFramesInFlight;
    if (oldest != nullptr) {
        (void)eglClientWaitSync(m_display, oldest, EGL_SYNC_FLUSH_COMMANDS_BIT, EGL_FOREVER);
        eglDestroySync(m_display, oldest);
    }
    oldest = eglCreateSync(m_display, EGL_SYNC_FENCE, nullptr);
    if (oldest == EGL_NO_SYNC) {
        oldest = nullptr;
        glFinish();
    }
    return swapped;
}

}  // namespace os::display
