#pragma once
// An OpenGL ES context without a display: Mesa's surfaceless EGL platform with a pbuffer surface as
// the default framebuffer, so frames render (on llvmpipe when there is no GPU) and read back with no
// window system at all. Re-creating one after destroying the last simulates losing the context.
//
// A pbuffer's swap waits for nothing, so frames drawn back to back would queue work (and the memory
// it holds) in the driver without bound. present therefore lets at most kFramesInFlight frames be
// unfinished, as a swap chain would: it waits for the frame that many presents ago (through an EGL
// fence, or glFinish where the display has none).

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>

#include "os/display/GLContext.h"

namespace os::display {

class HeadlessGLContext final : public GLContext {
public:
    // A new context of the given size and ES version, not yet current; null with the reason in `error`
    // when EGL cannot give one.
    [[nodiscard]] static std::unique_ptr<HeadlessGLContext> create(const GLContextOptions& options,
                                                                   std::string& error);
    // Releases the context first when it is current.
    ~HeadlessGLContext() override;

    [[nodiscard]] bool makeCurrent() override;
    void releaseCurrent() override;
    [[nodiscard]] bool isCurrent() const override;
    [[nodiscard]] bool present() override;
    [[nodiscard]] int width() const override { return m_options.width; }
    [[nodiscard]] int height() const override { return m_options.height; }
    // A pbuffer is never multisampled: Mesa's software rasteriser reports samples for such a
    // configuration but draws them as one, and a view multisamples in a framebuffer of its own.
    [[nodiscard]] int samples() const override { return 0; }
    [[nodiscard]] void* procAddress(const char* name) const override;

    [[nodiscard]] const GLContextOptions& options() const { return m_options; }

    static constexpr std::size_t kFramesInFlight = 2;

private:
    HeadlessGLContext(const GLContextOptions& options, void* display, void* surface, void* context);

    GLContextOptions m_options;
    // EGL handles, kept opaque so that users of this header need no EGL header.
    void* m_display;
    void* m_surface;
    void* m_context;
    std::thread::id m_thread;
    // The fences of the last frames presented, oldest at m_next_fence; null where there is none.
    bool m_fences_supported = false;
    std::array<void*, kFramesInFlight> m_fences{};
    std::size_t m_next_fence = 0;
};

}  // namespace os::display
