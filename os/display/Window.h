#pragma once
// A window on the desktop with an OpenGL ES context, over SDL2: the surface the program shows on when
// there is a display (X11 or Wayland; SDL_VIDEODRIVER=offscreen renders without one). The window's
// default framebuffer is the drawing surface; present swaps it. Nothing paces the swaps (the swap
// interval is 0): whoever draws keeps the rate.
//
// SDL's video subsystem is started by the first window and stopped with the last, and every call
// belongs to the thread that made the window. The environment is read when the first window opens.

#include <chrono>
#include <memory>
#include <string>

#include "os/display/GLContext.h"
#include "os/display/WindowEvent.h"

struct SDL_Window;

namespace os::display {

struct WindowOptions {
    std::string title = "runner";
    // The size in points.
    int width = 480;
    int height = 320;
    // Where the top-left corner goes on the screen; none centres the window.
    bool positioned = false;
    int x = 0;
    int y = 0;
    // 2 asks for OpenGL ES 2.0, 1 for ES 1.1.
    int es_version = 2;
    int depth_bits = 24;
    int stencil_bits = 8;
    // Multisampling of the default framebuffer: 2 or 4 samples, anything else none.
    int samples = 0;
};

class Window final : public GLContext {
public:
    // An open window with its context, not yet current; null with the reason in `error` when there is
    // no display or no context of the kind asked for.
    [[nodiscard]] static std::unique_ptr<Window> create(const WindowOptions& options, std::string& error);
    ~Window() override;

    [[nodiscard]] bool makeCurrent() override;
    void releaseCurrent() override;
    [[nodiscard]] bool isCurrent() const override;
    [[nodiscard]] bool present() override;
    // The default framebuffer's size in pixels.
    [[nodiscard]] int width() const override;
    [[nodiscard]] int height() const override;
    [[nodiscard]] int samples() const override { return m_samples; }
    [[nodiscard]] void* procAddress(const char* name) const override;

    // The window's size in points, in which touches are measured.
    [[nodiscard]] int pointWidth() const;
    [[nodiscard]] int pointHeight() const;

    // The next event, if one is waiting; false at once otherwise.
    [[nodiscard]] bool pollEvent(WindowEvent& event);
    // The next event, waiting up to `timeout` for one; false when none came.
    [[nodiscard]] bool waitEvent(WindowEvent& event, std::chrono::milliseconds timeout);

    // The SDL video driver in use ("x11", "wayland", "offscreen", ...).
    [[nodiscard]] std::string videoDriver() const;
    // Whether the window shows on a screen. SDL falls back to its "offscreen" driver when no display
    // server answers (a stale DISPLAY or WAYLAND_DISPLAY), and such a window, like one of the "dummy"
    // driver, shows nothing.
    [[nodiscard]] bool isOnScreen() const;

private:
    Window(SDL_Window* window, void* context, int samples);
    // Translates one SDL event; false for events that mean nothing here.
    [[nodiscard]] bool translate(const void* sdlEvent, WindowEvent& event);
    // Turns `event` into the cancellation of the held mouse touch and keeps `then` for the next call;
    // false when no touch is held.
    [[nodiscard]] bool cancelHeldTouch(WindowEvent& event, const WindowEvent& then);

    SDL_Window* m_window;
    void* m_context;
    int m_samples;
    bool m_mouse_down = false;
    // Events made from one SDL event that did not fit in one: a cancellation before a focus loss.
    bool m_has_pending = false;
    WindowEvent m_pending;
};

}  // namespace os::display
