#pragma once
// The bridge from the view's frame clock and touches to the engine: the view's delegate and
// statistics delegate. Every frame it steps the engine, after every present it runs the engine's
// post-present step (on the view's present thread, while the main thread waits in the present), and it
// hands every touch to its EngineTouchMapper. It starts and stops the view's animation as it comes on
// screen and leaves it and as the application becomes active or inactive, and keeps the drawing time
// of the last 30 frames for a frames-per-second readout.
//
// It pushes itself on the view when made and takes itself off when it goes; the view and the engine
// outlive it.

#include <memory>
#include <optional>
#include <string>

#include <boost/circular_buffer.hpp>

#include "shell/KRGLView2.h"

namespace engine {
class Engine;
}  // namespace engine

namespace shell {

class EngineTouchMapper;
class GLView2Statistics;

class GameViewController final : public KRGLView2Delegate, public KRGLView2StatisticsDelegate {
public:
    static constexpr std::size_t kFrameTimes = 30;

    GameViewController(engine::Engine& engine, KRGLView2& view);
    ~GameViewController() override;

    // A new touch mapper for the view (the old one's engine callback goes with it).
    void loadView();
    void startAnimation();
    void stopAnimation();
    void viewWillAppear();
    void viewDidAppear();
    void viewWillDisappear();
    void viewDidDisappear() {}

    // Writes the statistics, when there are any, into `statisticsFolder`, then stops drawing.
    void applicationWillResignActive(const std::string& statisticsFolder);
    // Restarts drawing when nothing is presented over this controller.
    void applicationDidBecomeActive();
    // Whether this controller is the top of its screens (a modal screen over it keeps drawing stopped).
    void setTopViewController(bool top) { m_top = top; }

    // The recorder the view's statistics calls go to; none records nothing. Not owned.
    void setStatistics(GLView2Statistics* stats) { m_stats = stats; }

    [[nodiscard]] bool showFPS() const { return m_draw_fps; }
    void setShowFPS(bool show) { m_draw_fps = show; }
    // The readout: the reciprocal of the mean drawing time, "%.2f"; 0.00 without samples.
    [[nodiscard]] std::string updateFPS() const;
    [[nodiscard]] const boost::circular_buffer<double>& frameTimes() const { return m_frame_times; }

    // The frame rate the view paces to; 0 asks for frames back to back.
    void setMaxFramesPerSecond(double fps);
    [[nodiscard]] std::optional<double> maxFramesPerSecond(KRGLView2& view) override;

    [[nodiscard]] EngineTouchMapper* touchMapper() const { return m_touch_mapper.get(); }
    [[nodiscard]] KRGLView2& view() const { return m_view; }

    void renderFrame(KRGLView2& view, double frameTime) override;
    [[nodiscard]] bool hasPresentWork() const override { return true; }
    void onPresentRenderbuffer() override;
    void touchesBegan(KRGLView2& view, const std::vector<os::display::Touch>& touches) override;
    void touchesMoved(KRGLView2& view, const std::vector<os::display::Touch>& touches) override;
    void touchesEnded(KRGLView2& view, const std::vector<os::display::Touch>& touches) override;
    void touchesCancelled(KRGLView2& view, const std::vector<os::display::Touch>& touches) override;

    void glViewPreDraw(KRGLView2& view) override;
    void glViewPreDelegateRender(KRGLView2& view) override;
    void glViewPostDelegateRender(KRGLView2& view) override;
    void glViewPostDraw(KRGLView2& view) override;

private:
    engine::Engine& m_engine;
    KRGLView2& m_view;
    std::unique_ptr<EngineTouchMapper> m_touch_mapper;
    GLView2Statistics* m_stats = nullptr;
    bool m_draw_fps = false;
    bool m_top = true;
    bool m_user_interaction = false;
    boost::circular_buffer<double> m_frame_times{kFrameTimes};
    double m_frame_start = 0.0;
    std::optional<double> m_max_fps;
};

}  // namespace shell
