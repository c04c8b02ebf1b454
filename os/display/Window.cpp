#include "os/display/Window.h"

#include <SDL.h>
#include <dlfcn.h>

#define KR_DRI_DRIVER "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"

#if defined(__SANITIZE_ADDRESS__)
// SDL's X11 back end asks D-Bus for the input methods and keeps its read buffer to the end of the
// process; that is the library's, not a leak of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
#endif

namespace os::display {

namespace {

bool setAttributes(const WindowOptions& options) {
    const int samples = options.samples == 2 || options.samples == 4 ? options.samples : 0;
    return SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES) == 0 &&
           SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, options.es_version == 1 ? 1 : 2) == 0 &&
           SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, options.es_version == 1 ? 1 : 0) == 0 &&
           SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1) == 0 && SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8) == 0 &&
           SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8) == 0 && SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8) == 0 &&
           SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8) == 0 &&
           SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, options.depth_bits) == 0 &&
           SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, options.stencil_bits) == 0 &&
           SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0) == 0 &&
           SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples) == 0;
}

}  // namespace

std::unique_ptr<Window> Window::create(const WindowOptions& options, std::string& error) {
    // The mouse is mapped to touches here, and fingers are read as fingers: neither may be made up
    // from the other, or one click would be two touches.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // A click that focuses the window is a touch too.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("no display: ") + SDL_GetError();
        return nullptr;
    }
    if (!setAttributes(options)) {
        error = std::string("the context attributes were refused: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    const int x = options.positioned ? options.x : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    const int y = options.positioned ? options.y : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    SDL_Window* window = SDL_CreateWindow(options.title.c_str(), x, y, options.width, options.height,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    if (window == nullptr) {
        error = std::string("the window could not be opened: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // SDL unloads the GL library with its video subsystem, and the driver's buffers would then look
    // lost to the leak checker; the library stays for the life of the process instead.
    static void* const keptGL = dlopen("libGL.so.1", RTLD_NOW | RTLD_NODELETE);
    static void* const keptDriver = dlopen("libGLX_mesa.so.0", RTLD_NOW | RTLD_NODELETE);
    static void* const keptDri = dlopen(KR_DRI_DRIVER, RTLD_NOW | RTLD_NODELETE);
    (void)keptDri;
    (void)keptGL;
    (void)keptDriver;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) {
        error = std::string("no OpenGL ES context: ") + SDL_GetError();
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // The caller paces the frames; a swap that waited for the display would pace them twice.
    (void)SDL_GL_SetSwapInterval(0);
    int samples = 0;
    (void)SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples);
    SDL_GL_MakeCurrent(window, nullptr);
    return std::unique_ptr<Window>(new Window(window, context, samples));
}

Window::Window(SDL_Window* window, void* context, int samples)
    : m_window(window), m_context(context), m_samples(samples) {}

Window::~Window() {
    if (isCurrent()) {
        SDL_GL_MakeCurrent(m_window, nullptr);
    }
    SDL_GL_DeleteContext(m_context);
    SDL_DestroyWindow(m_window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool Window::makeCurrent() {
    return SDL_GL_MakeCurrent(m_window, m_context) == 0;
}

void Window::releaseCurrent() {
    if (isCurrent()) {
        SDL_GL_MakeCurrent(m_window, nullptr);
    }
}

bool Window::isCurrent() const {
    return SDL_GL_GetCurrentContext() == m_context;
}

void* Window::procAddress(const char* name) const {
    return SDL_GL_GetProcAddress(name);
}

bool Window::present() {
    SDL_GL_SwapWindow(m_window);
    return true;
}

int Window::width() const {
    int w = 0;
    int h = 0;
    SDL_GL_GetDrawableSize(m_window, &w, &h);
    return w;
}

int Window::height() const {
    int w = 0;
    int h = 0;
    SDL_GL_GetDrawableSize(m_window, &w, &h);
    return h;
}

int Window::pointWidth() const {
    int w = 0;
    SDL_GetWindowSize(m_window, &w, nullptr);
    return w;
}

int Window::pointHeight() const {
    int h = 0;
    SDL_GetWindowSize(m_window, nullptr, &h);
    return h;
}

std::string Window::videoDriver() const {
    const char* name = SDL_GetCurrentVideoDriver();
    return name == nullptr ? std::string() : std::string(name);
}

bool Window::isOnScreen() const {
    const std::string driver = videoDriver();
    return !driver.empty() && driver != "offscreen" && driver != "dummy";
}

bool Window::pollEvent(WindowEvent& event) {
    if (m_has_pending) {
        m_has_pending = false;
        event = m_pending;
        return true;
    }
    SDL_Event sdl;
    while (SDL_PollEvent(&sdl) != 0) {
        if (translate(&sdl, event)) {
            return true;
        }
    }
    return false;
}

bool Window::waitEvent(WindowEvent& event, std::chrono::milliseconds timeout) {
    if (pollEvent(event)) {
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        SDL_Event sdl;
        if (SDL_WaitEventTimeout(&sdl, static_cast<int>(left.count())) == 0) {
            return false;
        }
        if (translate(&sdl, event)) {
            return true;
        }
    }
}

bool Window::cancelHeldTouch(WindowEvent& event, const WindowEvent& then) {
    if (!m_mouse_down) {
        return false;
    }
    m_mouse_down = false;
    int x = 0;
    int y = 0;
    SDL_GetMouseState(&x, &y);
    event = WindowEvent{};
    event.type = WindowEvent::Type::TouchCancelled;
    event.touch.x = static_cast<float>(x);
    event.touch.y = static_cast<float>(y);
    m_pending = then;
    m_has_pending = true;
    return true;
}

bool Window::translate(const void* sdlEvent, WindowEvent& event) {
    const SDL_Event& sdl = *static_cast<const SDL_Event*>(sdlEvent);
    const std::uint32_t ownId = SDL_GetWindowID(m_window);
    event = WindowEvent{};
    switch (sdl.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (sdl.button.windowID != ownId || sdl.button.which == SDL_TOUCH_MOUSEID ||
                sdl.button.button != SDL_BUTTON_LEFT) {
                return false;
            }
            const bool down = sdl.type == SDL_MOUSEBUTTONDOWN;
            if (down == m_mouse_down) {
                return false;
            }
            m_mouse_down = down;
            event.type = down ? WindowEvent::Type::TouchBegan : WindowEvent::Type::TouchEnded;
            event.touch.x = static_cast<float>(sdl.button.x);
            event.touch.y = static_cast<float>(sdl.button.y);
            event.touch.taps = sdl.button.clicks;
            return true;
        }
        case SDL_MOUSEMOTION:
            if (sdl.motion.windowID != ownId || sdl.motion.which == SDL_TOUCH_MOUSEID || !m_mouse_down) {
                return false;
            }
            event.type = WindowEvent::Type::TouchMoved;
            event.touch.x = static_cast<float>(sdl.motion.x);
            event.touch.y = static_cast<float>(sdl.motion.y);
            return true;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Fingers come in the window's unit square.
            event.type = sdl.type == SDL_FINGERDOWN ? WindowEvent::Type::TouchBegan
                         : sdl.type == SDL_FINGERUP ? WindowEvent::Type::TouchEnded
                                                    : WindowEvent::Type::TouchMoved;
            event.touch.id = static_cast<std::uint64_t>(sdl.tfinger.fingerId) + 1;
            event.touch.x = sdl.tfinger.x * static_cast<float>(pointWidth());
            event.touch.y = sdl.tfinger.y * static_cast<float>(pointHeight());
            return true;
        }
        case SDL_QUIT:
            event.type = WindowEvent::Type::CloseRequested;
            return true;
        case SDL_WINDOWEVENT: {
            if (sdl.window.windowID != ownId) {
                return false;
            }
            WindowEvent then;
            switch (sdl.window.event) {
                case SDL_WINDOWEVENT_MINIMIZED:
                    then.type = WindowEvent::Type::Minimized;
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                    then.type = WindowEvent::Type::Restored;
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    then.type = WindowEvent::Type::FocusLost;
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    then.type = WindowEvent::Type::FocusGained;
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    then.type = WindowEvent::Type::Resized;
                    then.width = sdl.window.data1;
                    then.height = sdl.window.data2;
                    break;
                case SDL_WINDOWEVENT_CLOSE:
                    then.type = WindowEvent::Type::CloseRequested;
                    break;
                default:
                    return false;
            }
            // A held touch the window no longer follows ends as cancelled before the window goes.
            if ((then.type == WindowEvent::Type::Minimized || then.type == WindowEvent::Type::FocusLost) &&
                cancelHeldTouch(event, then)) {
                return true;
            }
            event = then;
            return true;
        }
        default:
            return false;
    }
}

}  // namespace os::display
