#include "shell/Runner.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <thread>
#include <utility>

#include "engine/core/Timer.h"
#include "engine/core/dbg/Print.h"
#include "engine/hydra/HydraBindings.h"
#include "engine/lua/GeometryBindings.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/UnprotectedScriptError.h"
#include "engine/resources/iPhoneDeviceInfo.h"
#include "engine/scene/Engine.h"
#include "engine/scene/renderer/ActorRenderBatchGenerator.h"
#include "os/display/HeadlessGLContext.h"
#include "shell/DemoScene.h"

namespace shell {

const char* runnerUsage() {
    return "usage: runner [--headless] [--frames N] [--fps N] [--demo DIR | --no-demo] [--verbose]\n"
           "  --frames N   number of frames to step (default 60)\n"
           "  --fps N      frames per second to pace to (default 60; 0 steps them back to back)\n"
           "  --headless   run without a window (the default in this build)\n"
           "  --demo DIR   the demo content's folder (default: the source tree's demo/)\n"
           "  --no-demo    run the engine without content\n"
           "  --verbose    print the engine's diagnostics to standard error\n";
}

std::string RunnerOptions::defaultDemoDir() {
    return KR_DEMO_DIR;
}

std::optional<RunnerOptions> parseRunnerOptions(const std::vector<std::string>& args, std::string& error) {
    RunnerOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--no-demo") {
            options.demo_dir.clear();
        } else if (arg == "--demo") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = "--demo needs a folder";
                return std::nullopt;
            }
            options.demo_dir = args[++i];
        } else if (arg == "--frames" || arg == "--fps") {
            if (i + 1 >= args.size()) {
                error = arg + " needs a count";
                return std::nullopt;
            }
            const std::string& value = args[++i];
            std::uint32_t count = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), count);
            if (ec != std::errc() || end != value.data() + value.size()) {
                // Once, on the way out of the loop.
                // NOLINTNEXTLINE(performance-inefficient-string-concatenation)
                error = arg + " needs a non-negative count, got '" + value + "'";
                return std::nullopt;
            }
            (arg == "--frames" ? options.frames : options.fps) = count;
        } else {
            error = "unknown option '" + arg + "'";
            return std::nullopt;
        }
    }
    return options;
}

namespace {

// The headless surface: a phone screen held upright.
constexpr int kViewWidth = 320;
constexpr int kViewHeight = 480;

void printToStderr(void* /*userData*/, const char* message) {
    std::fprintf(stderr, "%s\n", message);
}

// The context the renderer draws into, current on this (the main) thread, with the device's OpenGL
// version taken from it; null with the reason written out when there is none.
std::unique_ptr<os::display::HeadlessGLContext> makeGraphicsContext(std::ostream& out) {
    os::display::GLContextOptions options;
    options.width = kViewWidth;
    options.height = kViewHeight;
    std::string error;
    auto context = os::display::HeadlessGLContext::create(options, error);
    if (!context) {
        out << "runner: no OpenGL ES context: " << error << "\n";
        return nullptr;
    }
    if (!context->makeCurrent()) {
        out << "runner: the OpenGL ES context could not be made current\n";
        return nullptr;
    }
    if (const auto info = os::display::currentGLInfo()) {
        engine::iPhoneDeviceInfo::instance().set("opengl.version.major", info->version.major);
    }
    return context;
}

// The program's binding root: every binding there is beyond the value types, which the script
// state binds itself. The entity classes come before any world is made.
void registerProgramBindings(void* /*userData*/, engine::lua::LuaState* state) {
    engine::lua::registerGeometryBindings(state->state());
    engine::hydra::registerBindings(state->state());
}

}  // namespace

Runner::Runner(RunnerOptions options) : m_options(std::move(options)) {}

int Runner::run(std::ostream& out) {
    if (m_options.verbose) {
        dbg::onPrint().subscribe(&printToStderr);
    }
    timer::initialize();
    auto& scripts = engine::lua::LuaState::instance();
    engine::lua::LuaState::getOnRegisterBindingsEvent().subscribe(&registerProgramBindings);
    const bool initialized = scripts.initialize(true);
    engine::lua::LuaState::getOnRegisterBindingsEvent().unsubscribe(&registerProgramBindings);
    if (!initialized) {
        out << "runner: the script state could not be created\n";
        return 1;
    }

    const auto graphics = makeGraphicsContext(out);
    if (!graphics) {
        scripts.shutdown();
        if (m_options.verbose) {
            dbg::onPrint().unsubscribe(&printToStderr);
        }
        return 1;
    }

    int status = 0;
    {
        engine::Engine engine;
        engine.setViewSize({kViewWidth, kViewHeight});
        std::unique_ptr<DemoScene> demo;
        // A script error that escapes every protected call still ends in the normal shutdown.
        try {
            const engine::lua::UnprotectedScriptError::Catcher catcher;
            status = runEngine(engine, *graphics, demo, out);
        } catch (const engine::lua::UnprotectedScriptError& error) {
            out << "runner: " << error.what() << "\n";
            status = 1;
        }
        engine.removeCallbacks(this);
        // Script references go before the engine shuts the script state down.
        demo.reset();
        engine.destroy();
    }
    scripts.shutdown();

    if (m_options.verbose) {
        dbg::onPrint().unsubscribe(&printToStderr);
    }
    return status;
}

int Runner::runEngine(engine::Engine& engine, os::display::HeadlessGLContext& graphics,
                      std::unique_ptr<DemoScene>& demo, std::ostream& out) {
    engine.initialize();
    engine.created();

    if (!m_options.demo_dir.empty()) {
        std::string error;
        demo = DemoScene::load(engine, m_options.demo_dir, error);
        if (!demo) {
            out << "runner: demo: " << error << "\n";
            return 1;
        }
        out << "runner: demo '" << demo->title() << "' with " << demo->spriteCount() << " sprites\n";
    }

    // The frame time the last frame passed on, as the tick and every list saw it.
    float lastFrameTime = 0.0F;
    engine.addFrameCallback(
        engine::Engine::PostPurge, this, [&lastFrameTime](engine::Engine&, float dt) { lastFrameTime = dt; },
        0);
    // Nothing paces a headless surface, so the runner keeps the display's rate itself.
    const auto start = std::chrono::steady_clock::now();
    for (std::uint32_t i = 0; i < m_options.frames; ++i) {
        if (m_options.fps > 0) {
            std::this_thread::sleep_until(
                start + std::chrono::duration<double>(static_cast<double>(i) / m_options.fps));
        }
        engine.frame();
        (void)graphics.present();
        engine.presented();
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.6f", static_cast<double>(lastFrameTime));
    out << "runner: stepped " << m_options.frames << " frames\n"
        << "runner: frame count " << engine.getFrameCount() << ", last frame time " << seconds << " s\n"
        << "runner: last frame queued " << engine.getBatchGenerator()->entries().size() << " sprites\n";
    engine.removeCallbacks(this);
    return 0;
}

}  // namespace shell
