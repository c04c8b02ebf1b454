#pragma once
// The program's drawing surface and frame clock. It draws into a GL context (a window's, or the
// headless one), calls the delegate on top of its stack once per frame, calls a statistics delegate
// around every frame, and, when the top delegate has post-present work, runs that work on a present
// thread while the main thread presents, waiting for it before the frame ends, so the work never
// overlaps the next frame.
//
// Neither Xvfb nor llvmpipe paces the swaps, so the view keeps its own clock: frames are due every
// period (1/60 s, or 1 over the top delegate's maximum frame rate) from the start of the animation;
// a view that falls more than one period behind starts counting again from now rather than drawing
// the missed frames back to back. The caller asks when the next frame is due and calls drawView then.
//
// With the animation-thread timer the view paces nothing: a thread of its own asks the main thread
// for a frame, waits until it is drawn, sleeps a millisecond and asks again, and the main thread
// answers in runAnimationRequest. The other two timers (a repeating timer, the display's refresh)
// are the view's own clock here.
//
// The view draws through a renderer of its context's OpenGL ES version (KRGLView2Renderer); a view
// whose renderer type the context does not meet has none and draws nothing, although its delegate
// still runs its frames.
//
// Delegates are held without ownership; a delegate takes itself off the stack before it goes
// (removeDelegate). Everything but the post-present work and the animation thread's asking runs on
// the main thread.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "os/display/WindowEvent.h"
#include "shell/KRGLView2Renderer.h"
#include "shell/Screenshot.h"

namespace os::display {
class GLContext;
}  // namespace os::display

namespace shell {

class KRGLView2;

class KRGLView2Delegate {
public:
    KRGLView2Delegate() = default;
    KRGLView2Delegate(const KRGLView2Delegate&) = delete;
    KRGLView2Delegate& operator=(const KRGLView2Delegate&) = delete;
    virtual ~KRGLView2Delegate();

    virtual void renderFrame(KRGLView2& view, double frameTime) = 0;
    virtual void madeDelegateActive(KRGLView2& /*view*/, KRGLView2Delegate* /*delegate*/) {}
    virtual void madeDelegateInactive(KRGLView2& /*view*/, KRGLView2Delegate* /*delegate*/) {}
    virtual void stoppedAnimation(KRGLView2& /*view*/) {}
    virtual void startedAnimation(KRGLView2& /*view*/) {}
    virtual void touchesBegan(KRGLView2& /*view*/, const std::vector<os::display::Touch>& /*touches*/) {}
    virtual void touchesMoved(KRGLView2& /*view*/, const std::vector<os::display::Touch>& /*touches*/) {}
    virtual void touchesEnded(KRGLView2& /*view*/, const std::vector<os::display::Touch>& /*touches*/) {}
    virtual void touchesCancelled(KRGLView2& /*view*/, const std::vector<os::display::Touch>& /*touches*/) {}
    // None keeps the view's 60 frames a second.
    [[nodiscard]] virtual std::optional<double> maxFramesPerSecond(KRGLView2& /*view*/) {
        return std::nullopt;
    }
    // A delegate with post-present work gets a present thread that runs onPresentRenderbuffer.
    [[nodiscard]] virtual bool hasPresentWork() const { return false; }
    virtual void onPresentRenderbuffer() {}
};

class KRGLView2StatisticsDelegate {
public:
    KRGLView2StatisticsDelegate() = default;
    KRGLView2StatisticsDelegate(const KRGLView2StatisticsDelegate&) = delete;
    KRGLView2StatisticsDelegate& operator=(const KRGLView2StatisticsDelegate&) = delete;
    virtual ~KRGLView2StatisticsDelegate();

    virtual void glViewPreDraw(KRGLView2& view) = 0;
    virtual void glViewPreDelegateRender(KRGLView2& view) = 0;
    virtual void glViewPostDelegateRender(KRGLView2& view) = 0;
    virtual void glViewPostDraw(KRGLView2& view) = 0;
};

// A one-shot signal between two threads: a signal given before the wait is not lost, and two signals
// before one wait count once.
class GLThreadLock {
public:
    void wait();
    void signal();

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_predicate = false;
};

class KRGLView2 {
public:
    using Clock = std::chrono::steady_clock;

    // How frames are paced: a thread of the view's own, a repeating timer, the display's refresh.
    enum class TimerType { AnimationThread = 0, Timer = 1, DisplayLink = 2 };

    // Draws into `context`, which outlives the view, through a renderer of `rendererType`
    // (KRGLView2Renderer::Type), multisampled at `multiSamplingLevel` (2 or 4; anything else none);
    // `pointWidth` and `pointHeight` are the size in which touches are measured.
    KRGLView2(os::display::GLContext& context, int pointWidth, int pointHeight,
              TimerType timerType = TimerType::DisplayLink, int rendererType = KRGLView2Renderer::ES2OrES1,
              int multiSamplingLevel = 0);
    KRGLView2(const KRGLView2&) = delete;
    KRGLView2& operator=(const KRGLView2&) = delete;
    ~KRGLView2();

    void pushDelegate(KRGLView2Delegate* delegate);
    void popDelegate();
    // Takes the delegate out of the stack wherever it is (a delegate going away calls it).
    void removeDelegate(KRGLView2Delegate* delegate);
    [[nodiscard]] KRGLView2Delegate* currentDelegate() const { return m_current_delegate; }

    void setStatisticsDelegate(KRGLView2StatisticsDelegate* delegate) { m_statistics_delegate = delegate; }
    [[nodiscard]] KRGLView2StatisticsDelegate* statisticsDelegate() const { return m_statistics_delegate; }

    void startAnimation();
    void stopAnimation();
    [[nodiscard]] bool isAnimating() const { return m_animating; }
    // The frame period in seconds.
    // Asks the top delegate for its frame rate again.
    void refreshFramerate() { updateFramerate(); }
    [[nodiscard]] double maxFramerate() const { return m_current_framerate; }
    // When the next frame is due; none while the view is not animating, or when its animation thread
    // paces it.
    [[nodiscard]] std::optional<Clock::time_point> nextFrameTime() const;
    // Draws the frame when one is due at `now` and moves the clock on; false when none was due.
    bool drawIfDue(Clock::time_point now);
    // On the main thread: waits up to `timeout` for the animation thread to ask for a frame, draws it
    // (when the view still animates) and lets the thread go on; false when nothing asked.
    bool runAnimationRequest(std::chrono::milliseconds timeout);
    [[nodiscard]] TimerType timerType() const { return m_timer_type; }

    // One frame: statistics, the delegate's frame, the present with the post-present work, statistics.
    void drawView();
    // The delegate's frame (frame time 0) without presenting it.
    void drawViewWithoutPresenting();
    // Presents a frame cleared to black.
    void clearView();
    // drawView while the view animates.
    void drawViewIfAnimating();
    // The framebuffer as it is now, top row first, at the size of the context's framebuffer; empty
    // without a renderer.
    [[nodiscard]] Screenshot getScreenshot();
    // The framebuffer's size is read again (a window changed size), then a frame is drawn when the
    // view animates.
    void layoutSubviews();

    // Null when the context did not meet the renderer type.
    [[nodiscard]] KRGLView2Renderer* renderer() const { return m_renderer.get(); }
    // The renderer's type, or -1 without one.
    [[nodiscard]] int rendererType() const { return m_renderer ? m_renderer->type() : -1; }

    // Also reads the framebuffer's size again.
    void setPointSize(int width, int height);
    [[nodiscard]] int pointWidth() const { return m_point_width; }
    [[nodiscard]] int pointHeight() const { return m_point_height; }

    // The touch forwarders: the top delegate gets them.
    void touchesBegan(const std::vector<os::display::Touch>& touches);
    void touchesMoved(const std::vector<os::display::Touch>& touches);
    void touchesEnded(const std::vector<os::display::Touch>& touches);
    void touchesCancelled(const std::vector<os::display::Touch>& touches);

    // Runs in every frame after the delegate has drawn and before the frame is presented (where the
    // frame can still be read back whole).
    void setBeforePresent(std::function<void()> hook) { m_before_present = std::move(hook); }

    // Frames drawn since the view was made.
    [[nodiscard]] std::uint64_t framesDrawn() const { return m_frames_drawn; }

private:
    void updateFramerate();
    void setUpPresentThread();
    void killPresentThread();
    void presentThread();
    void presentRenderBuffer();
    void prepareRenderBuffer();
    void startAnimationThread();
    void stopAnimationThread();
    void animationThreadLoop();

    os::display::GLContext& m_context;
    std::unique_ptr<KRGLView2Renderer> m_renderer;
    TimerType m_timer_type;
    int m_point_width;
    int m_point_height;
    std::vector<KRGLView2Delegate*> m_delegates;
    KRGLView2Delegate* m_current_delegate = nullptr;
    KRGLView2StatisticsDelegate* m_statistics_delegate = nullptr;
    double m_current_framerate = 1.0 / 60.0;
    bool m_animating = false;
    Clock::time_point m_next_frame;
    std::uint64_t m_frames_drawn = 0;
    std::function<void()> m_before_present;

    KRGLView2Delegate* m_present_thread_target = nullptr;
    std::thread m_present_thread;
    bool m_present_thread_cancelled = false;
    GLThreadLock m_present_thread_start;
    GLThreadLock m_present_thread_stop;

    // The animation thread and its hand-over: it sets the request and waits until the main thread
    // has drawn and cleared it, or until it is cancelled.
    std::thread m_animation_thread;
    std::mutex m_animation_mutex;
    std::condition_variable m_animation_condition;
    bool m_animation_requested = false;
    bool m_animation_cancelled = false;
};

}  // namespace shell
