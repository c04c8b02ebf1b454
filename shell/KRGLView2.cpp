#include "shell/KRGLView2.h"

#include <algorithm>

#include <GLES2/gl2.h>

#include "os/display/GLContext.h"

namespace shell {

KRGLView2Delegate::~KRGLView2Delegate() = default;
KRGLView2StatisticsDelegate::~KRGLView2StatisticsDelegate() = default;

void GLThreadLock::wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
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

KRGLView2::KRGLView2(os::display::GLContext& context, int pointWidth, int pointHeight)
    : m_context(context), m_point_width(pointWidth), m_point_height(pointHeight) {
    m_delegates.reserve(10);
    updateFramerate();
}

KRGLView2::~KRGLView2() {
    stopAnimation();
    killPresentThread();
}

void KRGLView2::pushDelegate(KRGLView2Delegate* delegate) {
    if (delegate == nullptr) {
        return;
    }
    if (m_current_delegate != nullptr) {
        KRGLView2Delegate* const old = m_current_delegate;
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
        if (const auto fps = m_current_delegate->maxFramesPerSecond(*this); fps && *fps > 0.0) {
            period = 1.0 / *fps;
        }
    }
    if (period != m_current_framerate) {
        m_current_framerate = period;
        if (m_animating) {
            stopAnimation();
            startAnimation();
        }
    }
}

void KRGLView2::startAnimation() {
    if (!m_animating) {
        m_animating = true;
        m_next_frame = Clock::now();
    }
    if (m_current_delegate != nullptr) {
        m_current_delegate->startedAnimation(*this);
    }
}

void KRGLView2::stopAnimation() {
    m_animating = false;
    if (m_current_delegate != nullptr) {
        m_current_delegate->stoppedAnimation(*this);
    }
}

std::optional<KRGLView2::Clock::time_point> KRGLView2::nextFrameTime() const {
    if (!m_animating) {
        return std::nullopt;
    }
    return m_next_frame;
}

bool KRGLView2::drawIfDue(Clock::time_point now) {
    if (!m_animating || now < m_next_frame) {
        return false;
    }
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_current_framerate));
    m_next_frame += period;
    if (m_next_frame + period < now) {
        m_next_frame = now + period;
    }
    drawView();
    return true;
}

void KRGLView2::prepareRenderBuffer() {
    if (!m_context.isCurrent()) {
        (void)m_context.makeCurrent();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, m_context.width(), m_context.height());
}

void KRGLView2::presentRenderBuffer() {
    if (m_present_thread.joinable()) {
        m_present_thread_start.signal();
    }
    (void)m_context.present();
    if (m_present_thread.joinable()) {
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
    ++m_frames_drawn;
    if (m_statistics_delegate != nullptr) {
        m_statistics_delegate->glViewPostDraw(*this);
    }
}

void KRGLView2::drawViewWithoutPresenting() {
    prepareRenderBuffer();
    if (m_current_delegate != nullptr) {
        m_current_delegate->renderFrame(*this, 0.0);
    }
}

void KRGLView2::clearView() {
    prepareRenderBuffer();
    glClearColor(0.0F, 0.0F, 0.0F, 1.0F);
    glClear(GL_COLOR_BUFFER_BIT);
    (void)m_context.present();
}

void KRGLView2::setPointSize(int width, int height) {
    m_point_width = width;
    m_point_height = height;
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
        m_present_thread_cancelled = true;
        m_present_thread_start.signal();
        m_present_thread.join();
    }
    m_present_thread_target = nullptr;
}

}  // namespace shell
