#include "shell/Runner.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
#include "platform/filesystem/FileSystemiOS.h"
#include "shell/DemoPackages.h"
#include "shell/DemoScene.h"

namespace shell {

namespace {

// The whole of `text` as a number; false for anything else (signs, spaces, trailing letters).
template <class Number>
bool parseNumber(const std::string& text, Number& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

const char* runnerUsage() {
    return "usage: runner [--headless] [--frames N] [--fps N] [--demo DIR | --no-demo] [--verbose]\n"
           "              [--script-time-budget SECONDS] [--script-heap MEGABYTES] [--script-jit]\n"
           "              [--max-sprites N]\n"
           "  --frames N   number of frames to step (default 60)\n"
           "  --fps N      frames per second to pace to (default 60; 0 steps them back to back)\n"
           "  --headless   run without a window (this build opens no window yet and always does)\n"
           "  --demo DIR   the folder of the demo's packages (default: the bundle, $KR_BUNDLE_DIR or the\n"
           "               program's folder)\n"
           "  --no-demo    run the engine without content\n"
           "  --verbose    print the engine's diagnostics to standard error\n"
           "  --script-time-budget SECONDS  how long one call into the scripts may run (default 10; 0: no\n"
           "               limit)\n"
           "  --script-heap MEGABYTES       how much the script heap may hold (default 1024; 0: no cap)\n"
           "  --script-jit   compile the demo's scripts too (faster; a compiled loop is not stopped at\n"
           "                 the time budget)\n"
           "  --max-sprites N  the most sprites the demo may ask for (default 1000)\n";
}

std::string RunnerOptions::defaultDemoDir() {
    return platform::filesystem::FileSystemiOS().getResourcePath();
}

std::optional<RunnerOptions> parseRunnerOptions(const std::vector<std::string>& args, std::string& error) {
    RunnerOptions options;
    bool demoNamed = false;
    bool noDemo = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--no-demo") {
            noDemo = true;
            options.demo_dir.clear();
        } else if (arg == "--demo") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = "--demo needs a folder";
                return std::nullopt;
            }
            demoNamed = true;
            options.demo_dir = args[++i];
        } else if (arg == "--script-time-budget") {
            double seconds = 0.0;
            if (i + 1 >= args.size() || !parseNumber(args[i + 1], seconds) || !(seconds >= 0.0) ||
                !std::isfinite(seconds)) {
                error = "--script-time-budget needs a number of seconds, 0 or more";
                return std::nullopt;
            }
            ++i;
            options.script_time_budget = seconds;
        } else if (arg == "--script-heap") {
            std::uint32_t megabytes = 0;
            if (i + 1 >= args.size() || !parseNumber(args[i + 1], megabytes)) {
                error = "--script-heap needs a number of megabytes, 0 or more";
                return std::nullopt;
            }
            ++i;
            options.script_heap_megabytes = megabytes;
        } else if (arg == "--script-jit") {
            options.script_jit = true;
        } else if (arg == "--frames" || arg == "--fps" || arg == "--max-sprites") {
            if (i + 1 >= args.size()) {
                error = arg + " needs a count";
                return std::nullopt;
            }
            const std::string& value = args[++i];
            std::uint32_t count = 0;
            if (!parseNumber(value, count)) {
                // Once, on the way out of the loop.
                // NOLINTNEXTLINE(performance-inefficient-string-concatenation)
                error = arg + " needs a non-negative count, got '" + value + "'";
                return std::nullopt;
            }
            (arg == "--frames" ? options.frames : arg == "--fps" ? options.fps : options.max_sprites) = count;
        } else {
            error = "unknown option '" + arg + "'";
            return std::nullopt;
        }
    }
    if (demoNamed && noDemo) {
        error = "--demo and --no-demo contradict each other";
        return std::nullopt;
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
    // This build always runs headless: sound plays into the audio libraries' null devices, which need
    // no sound card; a choice made in the environment stands.
    ::setenv("ALSOFT_DRIVERS", "null", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (!m_options.headless) {
        out << "runner: this build opens no window yet; running headless\n";
    }
    timer::initialize();
    auto& scripts = engine::lua::LuaState::instance();
    // The state outlives the run; what the options change is put back at its end.
    const engine::lua::ScriptLimits previousLimits = scripts.limits();
    if (m_options.script_time_budget || m_options.script_heap_megabytes || m_options.script_jit) {
        engine::lua::ScriptLimits limits = scripts.limits();
        limits.compile_unverified = limits.compile_unverified || m_options.script_jit;
        if (m_options.script_time_budget) {
            limits.time_budget = *m_options.script_time_budget;
        }
        if (m_options.script_heap_megabytes) {
            limits.heap_cap = std::size_t{*m_options.script_heap_megabytes} << 20;
        }
        scripts.setLimits(limits);
    }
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
        scripts.setLimits(previousLimits);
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
    scripts.setLimits(previousLimits);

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
        const auto unmounted = DemoPackages::mount(engine::iPhoneDeviceInfo::instance(), kViewWidth,
                                                   kViewHeight, m_options.demo_dir);
        if (!unmounted.empty()) {
            error = "the package '" + unmounted.front() + "' of " + m_options.demo_dir +
                    " did not mount (see --verbose)";
        } else {
            demo = DemoScene::load(
                engine, error,
                [&out](const std::string& message) { out << "runner: script error: " << message << "\n"; },
                static_cast<int>(std::min<std::uint32_t>(m_options.max_sprites, INT32_MAX)));
        }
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
    if (demo) {
        out << "runner: " << demo->scriptErrors() << " script errors\n";
    }
    engine.removeCallbacks(this);
    return 0;
}

}  // namespace shell
