#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/scene/Engine.h"
#include "os/display/HeadlessGLContext.h"
#include "shell/GameViewController.h"
#include "shell/KRGLView2.h"
#include "tests/support/ScopedEnvironment.h"

namespace {

using shell::KRGLView2;
using shell::KRGLView2Delegate;

class LoggingDelegate : public KRGLView2Delegate {
public:
    LoggingDelegate(std::string name, std::vector<std::string>& log, bool hasWork)
        : m_name(std::move(name)), m_log(log), m_presents(hasWork) {}
    void renderFrame(KRGLView2& /*view*/, double /*frameTime*/) override {
        m_log.push_back(m_name + ":frame");
    }
    void madeDelegateActive(KRGLView2& /*view*/, KRGLView2Delegate* d) override {
        m_log.push_back(m_name + ":active:" + static_cast<LoggingDelegate*>(d)->m_name);
    }
    void madeDelegateInactive(KRGLView2& /*view*/, KRGLView2Delegate* d) override {
        m_log.push_back(m_name + ":inactive:" + static_cast<LoggingDelegate*>(d)->m_name);
    }
    void touchesBegan(KRGLView2& /*view*/, const std::vector<os::display::Touch>& t) override {
        m_log.push_back(m_name + ":touches:" + std::to_string(t.size()));
    }
    [[nodiscard]] bool hasPresentWork() const override { return m_presents; }
    void onPresentRenderbuffer() override {
        presentThread = std::this_thread::get_id();
        ++presents;
    }
    [[nodiscard]] std::optional<double> maxFramesPerSecond(KRGLView2& /*view*/) override { return fps; }

    std::optional<double> fps;
    std::thread::id presentThread;
    int presents = 0;

private:
    std::string m_name;
    std::vector<std::string>& m_log;
    bool m_presents;
};

// The stack: a push makes the old top inactive and the new one active for everyone; a pop brings the
// old top back; the present thread runs the top delegate's post-present work off the main thread, and
// frames after its pop draw without it; a delegate going away leaves nothing behind.
TEST(KRGLView2, TheDelegateStackDecidesWhoDrawsAndWhoGetsThePresentThread) {
    std::string error;
    const auto context = os::display::HeadlessGLContext::create({}, error);
    ASSERT_TRUE(context) << error;
    ASSERT_TRUE(context->makeCurrent());
    std::vector<std::string> log;
    LoggingDelegate first("first", log, false);
    LoggingDelegate second("second", log, true);
    second.fps = 30.0;
    KRGLView2 view(*context, 320, 480);
    EXPECT_DOUBLE_EQ(view.maxFramerate(), 1.0 / 60.0);
    view.pushDelegate(&first);
    view.pushDelegate(&second);
    EXPECT_DOUBLE_EQ(view.maxFramerate(), 1.0 / 30.0);
    view.drawView();
    view.touchesBegan({os::display::Touch{}, os::display::Touch{}});
    EXPECT_EQ(second.presents, 1);
    EXPECT_NE(second.presentThread, std::this_thread::get_id());
    view.popDelegate();
    view.drawView();
    EXPECT_EQ(second.presents, 1);
    EXPECT_DOUBLE_EQ(view.maxFramerate(), 1.0 / 60.0);
    EXPECT_EQ(log, (std::vector<std::string>{"first:active:first", "first:inactive:first",
                                             "first:active:second", "second:active:second", "second:frame",
                                             "second:touches:2", "first:inactive:second",
                                             "second:inactive:second", "first:active:first", "first:frame"}));
    view.pushDelegate(&second);
    view.removeDelegate(&first);
    view.removeDelegate(&second);
    EXPECT_EQ(view.currentDelegate(), nullptr);
    view.drawView();
    EXPECT_EQ(second.presents, 1);
    EXPECT_FALSE(view.nextFrameTime());
}

// The view paces itself: asked for 30 frames a second it draws 27 to 33 of them a second, and the
// engine's post-present step runs once after every frame, on the present thread, never during one.
TEST(KRGLView2, PacesToTheDelegatesRateAndRunsThePresentStepOncePerFrame) {
    // The engine opens the audio system: into the null device, with no sound card and no sound server.
    const kr::test::ScopedEnvironment silent({{"ALSOFT_DRIVERS", std::string("null")}});
    std::string error;
    const auto context = os::display::HeadlessGLContext::create({}, error);
    ASSERT_TRUE(context) << error;
    ASSERT_TRUE(context->makeCurrent());
    engine::Engine engine;
    engine.initialize();
    engine.created();
    int framing = 0;
    int frames = 0;
    int presents = 0;
    bool overlapped = false;
    engine.addFrameCallback(
        engine::Engine::PreInput, &engine, [&](engine::Engine&, float) { ++frames; }, 0);
    engine.addFrameCallback(
        engine::Engine::PostPresent, &engine,
        [&](engine::Engine&, float) {
            overlapped = overlapped || framing != 0;
            ++presents;
        },
        0);
    std::vector<double> starts;
    {
        KRGLView2 view(*context, 320, 480);
        shell::GameViewController controller(engine, view);
        controller.setMaxFramesPerSecond(30.0);
        EXPECT_DOUBLE_EQ(view.maxFramerate(), 1.0 / 30.0);
        view.setBeforePresent([&] { framing = 0; });
        controller.viewWillAppear();
        controller.viewDidAppear();
        const auto begin = KRGLView2::Clock::now();
        while (view.framesDrawn() < 16) {
            std::this_thread::sleep_until(*view.nextFrameTime());
            const auto now = KRGLView2::Clock::now();
            framing = 1;
            if (view.drawIfDue(now)) {
                starts.push_back(std::chrono::duration<double>(now - begin).count());
            }
        }
        controller.viewWillDisappear();
        EXPECT_FALSE(view.nextFrameTime());
    }
    engine.destroy();
    ASSERT_EQ(starts.size(), 16U);
    const double fps = static_cast<double>(starts.size() - 1) / (starts.back() - starts.front());
    EXPECT_GE(fps, 27.0);
    EXPECT_LE(fps, 33.0);
    EXPECT_EQ(frames, 16);
    EXPECT_EQ(presents, 16);
    EXPECT_FALSE(overlapped);
}

}  // namespace
