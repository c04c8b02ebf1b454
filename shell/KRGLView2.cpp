/*
 * Drives a stack of delegates through frames on the main thread and shares work with two helper
 * threads. A push or pop announces the change, then settles the present thread and the frame
 * period for the new top. A frame binds the buffer, lets the top delegate draw, calls the
 * before-present hook, then finishes and presents the buffer while the present thread does the
 * delegate's work. Starting and stopping the animation governs both the frame clock and the
 * animation thread.
 */
#include "shell/KRGLView2.h"

#include <algorithm>
#include <string>

#include "engine/core/dbg/Print.h"
#include "os/display/GLContext.h"

namespace shell {

KRGLView2Delegate::~KRGLView2Delegate() = default;
KRGLView2StatisticsDelegate::~KRGLView2StatisticsDelegate() = default;

void GLThreadLock::wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The flag guards against wake-ups without a signal, and clearing it under the same lock makes
    // one signal release one wait.
    m_condition.wait(lock, [this] { return m_predicate; });
    m_predicate = false;
}

void GLThreadLock::signal() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_predicate = true;
    }
    m_condition.notify_one();
}

KRGLView2::KRGLView2(os::display::GLContext& context, int pointWidth, int pointHeight, TimerType timerType,
                     int rendererType, int multiSamplingLevel)
    : m_context(context), m_timer_type(timerType), m_point_width(pointWidth), m_point_height(pointHeight) {
    updateFramerate();
    m_delegates.reserve(10);
    std::string error;
    // On failure this is null and the view stays usable, because each use of the renderer checks
    // for null first.
    m_renderer = KRGLView2Renderer::create(rendererType, context, multiSamplingLevel, error);
    if (!m_renderer) {
        dbg::print("KRGLView2::setupRenderer - WARNING - no renderer of type %d: %s", rendererType,
                   error.c_str());
    }
}

KRGLView2::~KRGLView2() {
    // Both threads use this object's members, and destroying a joinable std::thread ends the
    // program, so they are joined here. stopAnimation also calls the top delegate, which must
    // still exist.
    stopAnimation();
    killPresentThread();
}

void KRGLView2::pushDelegate(KRGLView2Delegate* delegate) {
    if (delegate == nullptr) {
        return;
    }
    if (m_current_delegate != nullptr) {
        KRGLView2Delegate* const old = m_current_delegate;
        // The newcomer is not yet on the stack and does not hear this; the second loop includes
        // it. Both loops walk the live vector, so a callback must not change the stack.
        for (KRGLView2Delegate* each : m_delegates) {
            each->madeDelegateInactive(*this, old);
        }
    }
    m_delegates.push_back(delegate);
    m_current_delegate = delegate;
    for (KRGLView2Delegate* each : m_delegates) {
        each->madeDelegateActive(*this, delegate);
    }
    setUpPresentThread();
    updateFramerate();
}

void KRGLView2::popDelegate() {
    if (m_delegates.empty()) {
        return;
    }
    // The delegate going away still hears this. With A below B, both hear that B is inactive, then
    // A alone hears that A is active.
    for (KRGLView2Delegate* each : m_delegates) {
        each->madeDelegateInactive(*this, m_current_delegate);
    }
    m_delegates.pop_back();
    m_current_delegate = m_delegates.empty() ? nullptr : m_delegates.back();
    if (m_current_delegate != nullptr) {
        for (KRGLView2Delegate* each : m_delegates) {
            each->madeDelegateActive(*this, m_current_delegate);
        }
    }
    // When the top changes, the old top's present thread is joined here, before the caller can
    // destroy that delegate.
    setUpPresentThread();
    updateFramerate();
}

void KRGLView2::removeDelegate(KRGLView2Delegate* delegate) {
    if (delegate == nullptr || m_delegates.empty()) {
        return;
    }
    if (m_delegates.back() == delegate) {
        popDelegate();
        return;
    }
    // Below the top: it leaves quietly, the top stays as it was.
    m_delegates.erase(std::remove(m_delegates.begin(), m_delegates.end(), delegate), m_delegates.end());
}

void KRGLView2::updateFramerate() {
    double period = 1.0 / 60.0;
    if (m_current_delegate != nullptr) {
        // No value, zero and negative rates keep 1/60 s; a rate of 30 gives 1/30 s, about 33.3 ms.
        if (const auto fps = m_current_delegate->maxFramesPerSecond(*this); fps && *fps > 0.0) {
            period = 1.0 / *fps;
        }
    }
    // The same rate gives the same quotient, so an exact comparison is enough. A change while
    // animating restarts the clock from now and sends the delegate a stop and a start.
    if (period != m_current_framerate) {
        m_current_framerate = period;
        if (m_animating) {
            stopAnimation();
            startAnimation();
        }
    }
}

void KRGLView2::startAnimation() {
    // A repeated call keeps the running clock but still tells the delegate. On a fresh start the
    // first frame is due at once.
    if (!m_animating) {
        m_animating = true;
        m_next_frame = Clock::now();
    }
    if (m_timer_type == TimerType::AnimationThread) {
        startAnimationThread();
    }
    if (m_current_delegate != nullptr) {
        m_current_delegate->startedAnimation(*this);
    }
}

void KRGLView2::stopAnimation() {
    m_animating = false;
    if (m_timer_type == TimerType::AnimationThread) {
        stopAnimationThread();
    }
    if (m_current_delegate != nullptr) {
        m_current_delegate->stoppedAnimation(*this);
    }
}

void KRGLView2::startAnimationThread() {
    if (m_animation_thread.joinable()) {
        return;
    }
    {
        // An earlier stop leaves the cancelled flag set; without this reset the new thread would
        // return at once.
        const std::lock_guard<std::mutex> lock(m_animation_mutex);
        m_animation_requested = false;
        m_animation_cancelled = false;
    }
    m_animation_thread = std::thread([this] { animationThreadLoop(); });
}

void KRGLView2::stopAnimationThread() {
    if (!m_animation_thread.joinable()) {
        return;
    }
    {
        // The lock is released before the join, because the thread must take it again to leave its
        // wait.
        const std::lock_guard<std::mutex> lock(m_animation_mutex);
        m_animation_cancelled = true;
        m_animation_requested = false;
    }
    m_animation_condition.notify_all();
    m_animation_thread.join();
}

void KRGLView2::animationThreadLoop() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_animation_mutex);
            // Catches a stop made during the sleep below, when the thread is not waiting on the
            // condition and misses the notification.
            if (m_animation_cancelled) {
                return;
            }
            m_animation_requested = true;
            m_animation_condition.notify_all();
            // The frame is drawn on the main thread; the next is asked for only once it is done.
            m_animation_condition.wait(lock,
                                       [this] { return !m_animation_requested || m_animation_cancelled; });
            if (m_animation_cancelled) {
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(1000));
    }
}

bool KRGLView2::runAnimationRequest(std::chrono::milliseconds timeout) {
    {
        std::unique_lock<std::mutex> lock(m_animation_mutex);
        if (!m_animation_condition.wait_for(lock, timeout, [this] { return m_animation_requested; })) {
            return false;
        }
    }
    // Drawn without the mutex, so a delegate can stop the animation from inside its frame: the
    // stop takes that mutex and joins the thread.
    drawViewIfAnimating();
    {
        const std::lock_guard<std::mutex> lock(m_animation_mutex);
        m_animation_requested = false;
    }
    m_animation_condition.notify_all();
    return true;
}

std::optional<KRGLView2::Clock::time_point> KRGLView2::nextFrameTime() const {
    if (!m_animating || m_timer_type == TimerType::AnimationThread) {
        return std::nullopt;
    }
    return m_next_frame;
}

bool KRGLView2::drawIfDue(Clock::time_point now) {
    if (!m_animating || m_timer_type == TimerType::AnimationThread || now < m_next_frame) {
        return false;
    }
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_current_framerate));
    // Stepping from the due time keeps the average rate steady when calls come late. With a 10 ms
    // period and a frame due at 100, a call at 115 sets 110, so one frame is caught up. A call at
    // 125 also gets 110 first, but 120 is before 125, so the clock moves to 135.
    m_next_frame += period;
    if (m_next_frame + period < now) {
        m_next_frame = now + period;
    }
    drawView();
    return true;
}

void KRGLView2::prepareRenderBuffer() {
    if (m_renderer) {
        m_renderer->prepareRenderBuffer();
    }
}

void KRGLView2::presentRenderBuffer() {
    if (!m_renderer) {
        return;
    }
    // Finished before the signal, so the delegate's present work overlaps only the present itself.
    m_renderer->finishFrame();
    if (m_present_thread.joinable()) {
        m_present_thread_start.signal();
    }
    (void)m_renderer->present();
    if (m_present_thread.joinable()) {
        // Takes the one stop signal that answers the start above, so none is left over to release
        // the next frame's wait early.
        m_present_thread_stop.wait();
    }
}

void KRGLView2::drawView() {
    if (m_statistics_delegate != nullptr) {
        m_statistics_delegate->glViewPreDraw(*this);
    }
    prepareRenderBuffer();
    if (m_statistics_delegate != nullptr) {
        m_statistics_delegate->glViewPreDelegateRender(*this);
    }
    if (m_current_delegate != nullptr) {
        // The delegate measures its own frame time; this value is only for those that do not.
        m_current_delegate->renderFrame(*this, 0.1);
    }
    if (m_statistics_delegate != nullptr) {
        m_statistics_delegate->glViewPostDelegateRender(*this);
    }
    if (m_before_present) {
        m_before_present();
    }
    presentRenderBuffer();
    // Counted after the present, so the before-present hook sees the number of earlier frames: 0
    // during the first.
    ++m_frames_drawn;
    if (m_statistics_delegate != nullptr) {
        m_statistics_delegate->glViewPostDraw(*this);
    }
}

// This frame is not counted, and neither the statistics delegate nor the before-present hook is
// called.
void KRGLView2::drawViewWithoutPresenting() {
    prepareRenderBuffer();
    if (m_current_delegate != nullptr) {
        m_current_delegate->renderFrame(*this, 0.0);
    }
}

void KRGLView2::clearView() {
    if (!m_renderer) {
        return;
    }
    prepareRenderBuffer();
    m_renderer->clear(0.0F, 0.0F, 0.0F, 1.0F);
    // Goes through the shared present, so the top delegate's present work runs here too, though
    // the frame is not counted.
    presentRenderBuffer();
}

void KRGLView2::drawViewIfAnimating() {
    if (m_animating) {
        drawView();
    }
}

Screenshot KRGLView2::getScreenshot() {
    return m_renderer ? m_renderer->readPixels() : Screenshot{};
}

void KRGLView2::layoutSubviews() {
    if (m_renderer) {
        (void)m_renderer->resizeFromLayer();
    }
    drawViewIfAnimating();
}

void KRGLView2::setPointSize(int width, int height) {
    m_point_width = width;
    m_point_height = height;
    if (m_renderer) {
        (void)m_renderer->resizeFromLayer();
    }
}

void KRGLView2::touchesBegan(const std::vector<os::display::Touch>& touches) {
    if (m_current_delegate != nullptr) {
        m_current_delegate->touchesBegan(*this, touches);
    }
}

void KRGLView2::touchesMoved(const std::vector<os::display::Touch>& touches) {
    if (m_current_delegate != nullptr) {
        m_current_delegate->touchesMoved(*this, touches);
    }
}

void KRGLView2::touchesEnded(const std::vector<os::display::Touch>& touches) {
    if (m_current_delegate != nullptr) {
        m_current_delegate->touchesEnded(*this, touches);
    }
}

void KRGLView2::touchesCancelled(const std::vector<os::display::Touch>& touches) {
    if (m_current_delegate != nullptr) {
        m_current_delegate->touchesCancelled(*this, touches);
    }
}

void KRGLView2::setUpPresentThread() {
    KRGLView2Delegate* const target =
        m_current_delegate != nullptr && m_current_delegate->hasPresentWork() ? m_current_delegate : nullptr;
    // Nothing to do when no thread is wanted and none is set, or when the running thread already
    // serves this delegate.
    if (target == m_present_thread_target && (target == nullptr || m_present_thread.joinable())) {
        return;
    }
    killPresentThread();
    if (target == nullptr) {
        return;
    }
    m_present_thread_target = target;
    m_present_thread_cancelled = false;
    m_present_thread = std::thread([this] { presentThread(); });
}

void KRGLView2::presentThread() {
    // Waiting before the first look at the flag lets the thread be ended before it has served a
    // frame.
    m_present_thread_start.wait();
    // Only the main thread writes the flag, and only before it signals the start lock.
    while (!m_present_thread_cancelled) {
        m_present_thread_target->onPresentRenderbuffer();
        m_present_thread_stop.signal();
        m_present_thread_start.wait();
    }
}

void KRGLView2::killPresentThread() {
    if (m_present_thread.joinable()) {
        // Set before the signal, whose mutex makes the write visible to the waking thread. This
        // must not be reached from onPresentRenderbuffer, since a thread cannot join itself.
        m_present_thread_cancelled = true;
        m_present_thread_start.signal();
        m_present_thread.join();
    }
    m_present_thread_target = nullptr;
}

}  // namespace shell
