/*
 * Relays the view's frame, touch and timing callbacks to the engine, the touch mapper and an
 * optional statistics recorder. The constructor joins the view's delegates at once, but the
 * statistics delegate is set only in viewWillAppear. Drawing and the acceptance of new touches are
 * switched together by startAnimation and stopAnimation. While the readout is on, glViewPreDraw
 * and glViewPostDraw share m_frame_start to time one draw, and updateFPS averages the stored
 * times.
 */
#include "shell/GameViewController.h"

#include <cstdio>
#include <numeric>

#include "engine/core/Timer.h"
#include "engine/scene/Engine.h"
#include "shell/EngineTouchMapper.h"
#include "shell/GLView2Statistics.h"

namespace shell {

GameViewController::GameViewController(engine::Engine& engine, KRGLView2& view)
    : m_engine(engine), m_view(view) {
    // Pushed with post-present work, which starts the view's present thread.
    m_view.pushDelegate(this);
    loadView();
}

GameViewController::~GameViewController() {
    m_view.removeDelegate(this);
    // Cleared only if it is still this controller, so another delegate that has since taken the
    // place keeps it.
    if (m_view.statisticsDelegate() == this) {
        m_view.setStatisticsDelegate(nullptr);
    }
    m_touch_mapper.reset();
}

void GameViewController::loadView() {
    // Destroys the old mapper before the new one is built; the assignment alone would construct
    // the new one while the old still exists.
    m_touch_mapper.reset();
    m_touch_mapper = std::make_unique<EngineTouchMapper>(m_engine, m_view);
}

void GameViewController::startAnimation() {
    m_user_interaction = true;
    m_view.startAnimation();
}

void GameViewController::stopAnimation() {
    m_user_interaction = false;
    m_view.stopAnimation();
}

void GameViewController::viewWillAppear() {
    m_view.setStatisticsDelegate(this);
}

void GameViewController::viewDidAppear() {
    if (m_stats != nullptr) {
        m_stats->start();
    }
    startAnimation();
}

void GameViewController::viewWillDisappear() {
    stopAnimation();
    if (m_view.statisticsDelegate() == this) {
        m_view.setStatisticsDelegate(nullptr);
    }
}

void GameViewController::applicationWillResignActive(const std::string& statisticsFolder) {
    if (m_stats != nullptr) {
        (void)m_stats->saveCSV(statisticsFolder);
    }
    stopAnimation();
}

void GameViewController::applicationDidBecomeActive() {
    if (m_top) {
        startAnimation();
    }
}

// Averages durations, not rates: samples of 0.01 and 0.03 have a mean of 0.02 and read 50.00. The
// zero checks keep an empty buffer or a zero mean from causing a division by zero.
std::string GameViewController::updateFPS() const {
    const double sum = std::accumulate(m_frame_times.begin(), m_frame_times.end(), 0.0);
    const double average = m_frame_times.empty() ? 0.0 : sum / static_cast<double>(m_frame_times.size());
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", average > 0.0 ? 1.0 / average : 0.0);
    return text;
}

void GameViewController::setMaxFramesPerSecond(double fps) {
    // Frames back to back: a period far below any frame's cost.
    m_max_fps = fps > 0.0 ? fps : 1.0e6;
    // The rate is stored first, so a maxFramesPerSecond call made during the refresh already
    // returns it.
    m_view.refreshFramerate();
}

std::optional<double> GameViewController::maxFramesPerSecond(KRGLView2& /*view*/) {
    return m_max_fps;
}

void GameViewController::renderFrame(KRGLView2& /*view*/, double /*frameTime*/) {
    m_engine.frame();
}

void GameViewController::onPresentRenderbuffer() {
    m_engine.presented();
}

void GameViewController::touchesBegan(KRGLView2& /*view*/, const std::vector<os::display::Touch>& touches) {
    // Only new touches are refused while stopped; moves, ends and cancellations still pass, so a
    // touch begun before the stop can finish in the mapper.
    if (m_user_interaction) {
        m_touch_mapper->touchesBegan(touches);
    }
}

void GameViewController::touchesMoved(KRGLView2& /*view*/, const std::vector<os::display::Touch>& touches) {
    m_touch_mapper->touchesMoved(touches);
}

void GameViewController::touchesEnded(KRGLView2& /*view*/, const std::vector<os::display::Touch>& touches) {
    m_touch_mapper->touchesEnded(touches);
}

void GameViewController::touchesCancelled(KRGLView2& /*view*/,
                                          const std::vector<os::display::Touch>& touches) {
    m_touch_mapper->touchesCancelled(touches);
}

void GameViewController::glViewPreDraw(KRGLView2& view) {
    if (m_draw_fps) {
        m_frame_start = timer::getTime();
    }
    if (m_stats != nullptr) {
        m_stats->glViewPreDraw(view);
    }
}

void GameViewController::glViewPreDelegateRender(KRGLView2& view) {
    if (m_stats != nullptr) {
        m_stats->glViewPreDelegateRender(view);
    }
}

void GameViewController::glViewPostDelegateRender(KRGLView2& view) {
    if (m_stats != nullptr) {
        m_stats->glViewPostDelegateRender(view);
    }
}

void GameViewController::glViewPostDraw(KRGLView2& view) {
    if (m_draw_fps) {
        // Once full, the circular buffer overwrites its oldest sample, so nothing needs trimming
        // here.
        m_frame_times.push_back(timer::getTime() - m_frame_start);
    }
    if (m_stats != nullptr) {
        m_stats->glViewPostDraw(view);
    }
}

}  // namespace shell
