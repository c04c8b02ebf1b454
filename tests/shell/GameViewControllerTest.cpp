#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "engine/audio/Audio.h"
#include "engine/core/evt/Event.h"
#include "engine/lua/LuaState.h"
#include "engine/scene/Engine.h"
#include "engine/scene/input/TouchEvent.h"
#include "krlb/Ref.h"
#include "os/display/HeadlessGLContext.h"
#include "os/display/Window.h"
#include "shell/GameApplicationController.h"
#include "shell/GameViewController.h"
#include "shell/KRApplicationLifecycleProvider.h"
#include "shell/KRGLView2.h"
#include "shell/KRGLView2ForceRenderApplicationAddon.h"
#include "tests/support/Python.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Xvfb.h"

namespace {

using engine::input::TouchEvent;
using os::display::WindowEvent;
using shell::KRGLView2;

// What the game tree saw of each touch, frame by frame.
struct Seen {
    std::uint64_t frame;
    std::int32_t id;
    std::int32_t type;
    float x;
    float y;
};

class RecordingEngine : public engine::Engine {
public:
    void onInputEventsHook(engine::input::InputEventSet& events, float dt) override {
        for (engine::input::InputEvent* event : events) {
            if (auto* const touch = TouchEvent::fast_cast(event)) {
                seen.push_back({getFrameCount(), touch->getId(), touch->getType(), touch->getLocation().x,
                                touch->getLocation().y});
            }
        }
        Engine::onInputEventsHook(events, dt);
    }
    std::vector<Seen> seen;
};

std::unique_ptr<os::display::HeadlessGLContext> headlessContext() {
    os::display::GLContextOptions options;
    std::string error;
    auto context = os::display::HeadlessGLContext::create(options, error);
    EXPECT_TRUE(context) << error;
    if (context) {
        EXPECT_TRUE(context->makeCurrent());
    }
    return context;
}

std::vector<std::string> g_calls;

int recordCall(lua_State* L) {
    g_calls.emplace_back(luaL_checkstring(L, 1));
    return 0;
}

// A minimised, restored and closed window reach the scripts as "suspend", "resume" and "destroy", in
// that order; a second minimise and a restore from no minimise change nothing.
TEST(GameApplicationController, MinimiseRestoreAndCloseSuspendResumeAndDestroy) {
    // The engine opens the audio system: into the null device, with no sound card and no sound server.
    const kr::test::ScopedEnvironment silent({{"ALSOFT_DRIVERS", std::string("null")}});
    auto& scripts = engine::lua::LuaState::instance();
    ASSERT_TRUE(scripts.initialize(true));
    lua_State* const L = scripts.state();
    g_calls.clear();
    lua_pushcfunction(L, &recordCall);
    lua_setglobal(L, "record");
    // The engine shuts the state down as it is destroyed, so the calls are kept outside it.
    ASSERT_EQ(luaL_dostring(L, R"(
        t = {}
        for _, name in ipairs({'suspend', 'resume', 'destroy', 'willResignActive', 'didBecomeActive'}) do
            t[name] = function(self) record(name) end
        end)"),
              0);
    lua_getglobal(L, "t");
    const krlb::Ref table = krlb::Ref::fromStack(L, -1);
    lua_pop(L, 1);
    const auto context = headlessContext();
    ASSERT_TRUE(context);
    {
        engine::Engine engine;
        engine.initialize();
        engine.created();
        engine.setLua(table);
        KRGLView2 view(*context, 320, 480);
        shell::GameViewController controller(engine, view);
        shell::KRApplicationLifecycleProvider provider;
        shell::GameApplicationController application(engine, view, controller, provider, "");
        controller.viewWillAppear();
        controller.viewDidAppear();
        WindowEvent event;
        for (const WindowEvent::Type type : {WindowEvent::Type::Restored, WindowEvent::Type::Minimized,
                                             WindowEvent::Type::Minimized, WindowEvent::Type::Restored}) {
            event.type = type;
            EXPECT_TRUE(application.handleWindowEvent(event));
            if (type == WindowEvent::Type::Minimized) {
                EXPECT_TRUE(engine.isSuspended());
                EXPECT_FALSE(view.isAnimating());
            }
        }
        EXPECT_TRUE(view.isAnimating());
        event.type = WindowEvent::Type::CloseRequested;
        EXPECT_FALSE(application.handleWindowEvent(event));
        EXPECT_FALSE(application.handleWindowEvent(event));
        EXPECT_TRUE(application.isTerminated());
    }
    EXPECT_EQ(g_calls, (std::vector<std::string>{"willResignActive", "suspend", "resume", "didBecomeActive",
                                                 "destroy"}));
    EXPECT_FALSE(scripts.isInitialized());
}

// Putting the game view on screen tells the add-ons it will show (the force-render add-on draws a
// frame then) and starts its drawing; a game-pause notification stops the drawing and pauses the
// audio once, its resume starts both again.
TEST(GameApplicationController, ShowsTheGameViewAndPausesForNotifications) {
    const kr::test::ScopedEnvironment silent({{"ALSOFT_DRIVERS", std::string("null")}});
    const auto context = headlessContext();
    ASSERT_TRUE(context);
    engine::Engine engine;
    engine.initialize();
    engine.created();
    {
        KRGLView2 view(*context, 320, 480);
        shell::GameViewController controller(engine, view);
        shell::KRApplicationLifecycleProvider provider;
        shell::GameApplicationController application(engine, view, controller, provider, "");
        application.registerAddon(std::make_unique<shell::KRGLView2ForceRenderApplicationAddon>());
        application.applicationDidFinishLaunching();
        EXPECT_EQ(view.framesDrawn(), 0U);
        application.installRootViewController();
        EXPECT_EQ(view.framesDrawn(), 1U);
        EXPECT_TRUE(view.isAnimating());

        application.registerNotificationForGamePause("test.audio_interrupted");
        application.registerNotificationForGameResume("test.audio_resumed");
        evt::record("test.audio_interrupted").fire(nullptr);
        EXPECT_TRUE(application.isGamePaused());
        EXPECT_FALSE(view.isAnimating());
        EXPECT_TRUE(engine::Audio::instance().isPaused());
        evt::record("test.audio_resumed").fire(nullptr);
        EXPECT_FALSE(application.isGamePaused());
        EXPECT_TRUE(view.isAnimating());
        EXPECT_FALSE(engine::Audio::instance().isPaused());
        controller.viewWillDisappear();
    }
    engine.destroy();
}

// Clicks on a real window at its corners and its centre reach the game as the normalised positions of
// those points (centre (0, 0), top left (-0.5, 0.5), y upwards); a click that begins and ends between
// two frames is one start and, the next frame, one end at the same place.
TEST(WindowTouches, ClicksUnderXvfbGiveNormalisedTouchesStartThenEnd) {
    // The engine opens the audio system: into the null device, with no sound card and no sound server.
    const kr::test::ScopedEnvironment silent({{"ALSOFT_DRIVERS", std::string("null")}});
    if (!kr::test::Xvfb::installed("Xvfb") || !kr::test::Xvfb::installed("xdotool")) {
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    }
    const kr::test::Xvfb server;
    ASSERT_FALSE(server.display().empty());
    const kr::test::ScopedEnvironment environment(
        {{"DISPLAY", server.display()}, {"WAYLAND_DISPLAY", std::nullopt}});
    os::display::WindowOptions options;
    options.title = "kr-touch-test";
    options.width = 320;
    options.height = 480;
    options.positioned = true;
    std::string error;
    const auto window = os::display::Window::create(options, error);
    ASSERT_TRUE(window) << error;
    ASSERT_EQ(window->videoDriver(), "x11");
    EXPECT_TRUE(window->isOnScreen());
    ASSERT_TRUE(window->makeCurrent());
    const std::string xdotool = "DISPLAY=" + server.display() + " xdotool ";
    ASSERT_EQ(kr::test::runCommand(xdotool + "search --sync --onlyvisible --name kr-touch-test >/dev/null")
                  .exit_code,
              0);
    {
        RecordingEngine engine;
        engine.initialize();
        engine.created();
        KRGLView2 view(*window, window->pointWidth(), window->pointHeight());
        shell::GameViewController controller(engine, view);
        shell::KRApplicationLifecycleProvider provider;
        shell::GameApplicationController application(engine, view, controller, provider, "");
        controller.setMaxFramesPerSecond(0.0);
        controller.viewWillAppear();
        controller.viewDidAppear();
        struct Click {
            int x;
            int y;
        };
        const std::vector<Click> clicks = {{0, 0}, {319, 0}, {0, 479}, {319, 479}, {160, 240}};
        std::vector<Seen> expected;
        for (const Click& click : clicks) {
            view.drawView();
            (void)kr::test::runCommand(xdotool + "mousemove " + std::to_string(click.x) + " " +
                                       std::to_string(click.y) + " click 1");
            // The press and the release both arrive before the next frame.
            bool ended = false;
            WindowEvent event;
            while (!ended && window->waitEvent(event, std::chrono::seconds(5))) {
                ended = event.type == WindowEvent::Type::TouchEnded;
                EXPECT_TRUE(application.handleWindowEvent(event));
            }
            ASSERT_TRUE(ended) << click.x << "," << click.y;
            const std::uint64_t frame = engine.getFrameCount();
            view.drawView();
            view.drawView();
            const float x = std::clamp(static_cast<float>(click.x) / 320.0F - 0.5F, -0.5F, 0.5F);
            const float y = std::clamp(0.5F - static_cast<float>(click.y) / 480.0F, -0.5F, 0.5F);
            expected.push_back({frame, 0, TouchEvent::TouchStart, x, y});
            expected.push_back({frame + 1, 0, TouchEvent::TouchEnd, x, y});
        }
        controller.viewWillDisappear();
        ASSERT_EQ(engine.seen.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(engine.seen[i].frame, expected[i].frame) << i;
            EXPECT_EQ(engine.seen[i].type, expected[i].type) << i;
            EXPECT_FLOAT_EQ(engine.seen[i].x, expected[i].x) << i;
            EXPECT_FLOAT_EQ(engine.seen[i].y, expected[i].y) << i;
            if (i % 2 == 1) {
                EXPECT_EQ(engine.seen[i].id, engine.seen[i - 1].id) << i;
            }
        }
        engine.destroy();
    }
}

}  // namespace
