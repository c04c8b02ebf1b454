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
#include "engine/renderer/FixedFunctionBuiltinMaterials.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/resources/Resources.h"
#include "engine/resources/iPhoneDeviceInfo.h"
#include "engine/scene/Engine.h"
#include "engine/scene/SpriteActor.h"
#include "engine/scene/renderer/ActorRenderBatchGenerator.h"
#include "os/display/HeadlessGLContext.h"
#include "os/display/Pixels.h"
#include "os/display/Window.h"
#include "platform/filesystem/FileSystemiOS.h"
#include "platform/services/ServiceManager.h"
#include "shell/DemoPackages.h"
#include "shell/DemoScene.h"
#include "shell/GLView2Statistics.h"
#include "shell/GameApplicationController.h"
#include "shell/GameViewController.h"
#include "shell/KRApplicationLifecycleProvider.h"
#include "shell/KRGLView2.h"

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
    return "usage: runner [--headless] [--gles 1|2] [--frames N] [--fps N] [--demo DIR | --no-demo]\n"
           "              [--verbose] [--png FILE] [--stats FILE] [--script-time-budget SECONDS]\n"
           "              [--script-heap MEGABYTES] [--script-jit] [--max-sprites N] [--time-step SECONDS]\n"
           "  --frames N   number of frames to step (default 60 headless; with a window, until it closes)\n"
           "  --fps N      frames per second to pace to (default 60; 0 steps them back to back)\n"
           "  --headless   run without a window even when there is a display\n"
           "  --gles 1|2   the OpenGL ES version to draw with: 2 (default) through shaders, 1 through the\n"
           "               fixed-function pipeline of OpenGL ES 1.1\n"
           "  --png FILE   write the last frame as a PNG image\n"
           "  --stats FILE write the frame statistics as CSV (a header and a row a frame)\n"
           "  --demo DIR   the folder of the demo's packages (default: the bundle, $KR_BUNDLE_DIR or the\n"
           "               program's folder)\n"
           "  --no-demo    run the engine without content\n"
           "  --verbose    print the engine's diagnostics to standard error\n"
           "  --script-time-budget SECONDS  how long one call into the scripts may run (default 10; 0: no\n"
           "               limit)\n"
           "  --script-heap MEGABYTES       how much the script heap may hold (default 1024; 0: no cap)\n"
           "  --script-jit   compile the demo's scripts too (faster; a compiled loop is not stopped at\n"
           "                 the time budget)\n"
           "  --max-sprites N  the most sprites the demo may ask for (default 1000)\n"
           "  --time-step SECONDS  advance the demo's clock by this much each frame, whatever the frame\n"
           "               time (default 0: follow the frame time)\n";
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
        } else if (arg == "--gles") {
            if (i + 1 >= args.size() || (args[i + 1] != "1" && args[i + 1] != "2")) {
                error = i + 1 >= args.size() ? std::string("--gles needs a version, 1 or 2")
                                             : "--gles needs a version, 1 or 2, got '" + args[i + 1] + "'";
                return std::nullopt;
            }
            options.gles_version = args[++i] == "1" ? 1 : 2;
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
        } else if (arg == "--png" || arg == "--stats") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = arg + " needs a file";
                return std::nullopt;
            }
            (arg == "--png" ? options.png_path : options.stats_path) = args[++i];
        } else if (arg == "--script-time-budget") {
            double seconds = 0.0;
            if (i + 1 >= args.size() || !parseNumber(args[i + 1], seconds) || !(seconds >= 0.0) ||
                !std::isfinite(seconds)) {
                error = "--script-time-budget needs a number of seconds, 0 or more";
                return std::nullopt;
            }
            ++i;
            options.script_time_budget = seconds;
        } else if (arg == "--time-step") {
            double seconds = 0.0;
            if (i + 1 >= args.size() || !parseNumber(args[i + 1], seconds) || !(seconds >= 0.0) ||
                !(seconds <= 1.0)) {
                error = "--time-step needs a number of seconds from 0 to 1";
                return std::nullopt;
            }
            ++i;
            options.time_step = seconds;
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
            options.frames_given = options.frames_given || arg == "--frames";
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

bool hasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

// Whether the current context is of the OpenGL ES version asked for: ES 2 may be answered with a
// newer ES (Mesa gives 3.2), which the shader renderer draws on as well; ES 1 only with ES 1.x, or the
// fixed-function renderer would make calls the context does not have.
bool isOfVersion(const os::display::GLInfo& info, int esVersion) {
    return info.version.es && (esVersion == 1 ? info.version.major == 1 : info.version.major >= 2);
}

// The context the renderer draws into, current on this (the main) thread, of the OpenGL ES version
// the options ask for, with the device's graphics facts taken from it: a window when one is wanted and
// opens, the headless surface otherwise; null with the reason written out when there is none.
std::unique_ptr<os::display::GLContext> makeGraphicsContext(const RunnerOptions& options, std::ostream& out,
                                                            os::display::Window*& window) {
    window = nullptr;
    std::unique_ptr<os::display::GLContext> context;
    std::optional<os::display::GLInfo> info;
    std::string error;
    if (!options.headless) {
        if (!hasDisplay()) {
            out << "runner: no display; running headless\n";
        } else {
            os::display::WindowOptions windowOptions;
            windowOptions.width = kViewWidth;
            windowOptions.height = kViewHeight;
            windowOptions.es_version = options.gles_version;
            auto opened = os::display::Window::create(windowOptions, error);
            if (!opened) {
                out << "runner: no window (" << error << "); running headless\n";
            } else if (!opened->makeCurrent()) {
                out << "runner: no window (its context could not be made current); running headless\n";
            } else {
                info = os::display::currentGLInfo();
                if (info && isOfVersion(*info, options.gles_version)) {
                    window = opened.get();
                    context = std::move(opened);
                } else {
                    out << "runner: no window (its context is " << (info ? info->version_text : "unknown")
                        << ", not OpenGL ES " << options.gles_version << "); running headless\n";
                    opened->releaseCurrent();
                }
            }
        }
    }
    if (!context) {
        os::display::GLContextOptions headless;
        headless.width = kViewWidth;
        headless.height = kViewHeight;
        headless.es_version = options.gles_version;
        context = os::display::HeadlessGLContext::create(headless, error);
        if (!context) {
            out << "runner: no OpenGL ES context: " << error << "\n";
            return nullptr;
        }
        if (!context->makeCurrent()) {
            out << "runner: the OpenGL ES context could not be made current\n";
            return nullptr;
        }
        info = os::display::currentGLInfo();
        if (!info || !isOfVersion(*info, options.gles_version)) {
            out << "runner: no OpenGL ES " << options.gles_version << " context: the headless one is "
                << (info ? info->version_text : "unknown") << "\n";
            return nullptr;
        }
    }
    // The facts choose the renderer: "opengl.version.major" which one, "opengl.textures.num_units"
    // (GL_MAX_TEXTURE_UNITS) how many units the fixed-function one combines textures on.
    auto& device = engine::iPhoneDeviceInfo::instance();
    device.queryGraphicsInfo();
    device.set("opengl.version.major", info->version.major);
    out << "runner: " << info->version_text;
    if (info->version.major == 1) {
        out << ", " << engine::renderer::fixedFunctionTextureUnitCount() << " texture units";
    }
    out << "\n";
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
    // Sound plays into the audio libraries' null devices, which need no sound card; a choice made in
    // the environment stands.
    ::setenv("ALSOFT_DRIVERS", "null", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The platform services and the device's facts come first; the view's context follows, and the
    // graphics facts are read from it.
    auto& services = platform::services::ServiceManager::instance();
    services.startup();
    (void)engine::iPhoneDeviceInfo::instance();
    timer::initialize();
    auto& scripts = engine::lua::LuaState::instance();
    // The state outlives the run; what the options change is put back at its end.
    const engine::lua::ScriptLimits previousLimits = scripts.limits();
    const auto finish = [&](int status) {
        scripts.shutdown();
        scripts.setLimits(previousLimits);
        if (m_options.verbose) {
            dbg::onPrint().unsubscribe(&printToStderr);
        }
        return status;
    };

    os::display::Window* window = nullptr;
    const auto graphics = makeGraphicsContext(m_options, out, window);
    if (!graphics) {
        return finish(1);
    }
    const int viewWidth = window != nullptr ? window->pointWidth() : kViewWidth;
    const int viewHeight = window != nullptr ? window->pointHeight() : kViewHeight;

    // The packages before the script state, which loads its modules from them.
    if (!m_options.demo_dir.empty()) {
        const double t0 = timer::getTime();
        const auto unmounted = DemoPackages::mount(engine::iPhoneDeviceInfo::instance(), m_options.demo_dir);
        char line[96];
        std::snprintf(line, sizeof line, "Archon initialization and manifest processing took: %f seconds",
                      timer::getTime() - t0);
        out << "runner: " << line << "\n";
        if (!unmounted.empty()) {
            out << "runner: demo: the package '" << unmounted.front() << "' of " << m_options.demo_dir
                << " did not mount (see --verbose)\n";
            return finish(1);
        }
    }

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
        return finish(1);
    }

    int status = 0;
    {
        engine::Engine engine;
        engine.setViewSize({viewWidth, viewHeight});
        std::unique_ptr<DemoScene> demo;
        // A script error that escapes every protected call still ends in the normal shutdown.
        try {
            const engine::lua::UnprotectedScriptError::Catcher catcher;
            status = runEngine(engine, *graphics, window, demo, out);
        } catch (const engine::lua::UnprotectedScriptError& error) {
            out << "runner: " << error.what() << "\n";
            status = 1;
        }
        engine.removeCallbacks(this);
        // Script references go before the engine shuts the script state down.
        demo.reset();
        engine.destroy();
    }
    // What the resource manager still holds (the built-in materials, their programs and shaders, the
    // built-in meshes and textures) carries this context's GL names; a later run in this process
    // draws into a context of its own, where those names mean nothing. They go now, and their GL
    // objects with them while this context is still current.
    engine::Resources::instance().unloadAll();
    engine::Resources::instance().flush();
    return finish(status);
}

int Runner::runEngine(engine::Engine& engine, os::display::GLContext& graphics, os::display::Window* window,
                      std::unique_ptr<DemoScene>& demo, std::ostream& out) {
    engine.initialize();
    engine.created();

    if (!m_options.demo_dir.empty()) {
        std::string error;
        demo = DemoScene::load(
            engine, error,
            [&out](const std::string& message) { out << "runner: script error: " << message << "\n"; },
            static_cast<int>(std::min<std::uint32_t>(m_options.max_sprites, INT32_MAX)));
        if (!demo) {
            out << "runner: demo: " << error << "\n";
            return 1;
        }
        demo->setTimeStep(m_options.time_step);
        // Flushed: with a window the frames run until it closes, and the start should show meanwhile.
        out << "runner: demo '" << demo->title() << "' with " << demo->spriteCount() << " sprites"
            << std::endl;
    }

    // The frame time the last frame passed on, as the tick and every list saw it.
    float lastFrameTime = 0.0F;
    engine.addFrameCallback(
        engine::Engine::PostPurge, this, [&lastFrameTime](engine::Engine&, float dt) { lastFrameTime = dt; },
        0);

    KRGLView2 view(graphics, engine.getViewSize().x, engine.getViewSize().y);
    std::unique_ptr<GLView2Statistics> stats;
    KRApplicationLifecycleProvider provider;
    provider.setServiceManager(&platform::services::ServiceManager::instance());
    std::uint64_t drawn = 0;
    bool pngFailed = false;
    {
        GameViewController controller(engine, view);
        if (!m_options.stats_path.empty()) {
            stats = std::make_unique<GLView2Statistics>(&engine);
            controller.setStatistics(stats.get());
        }
        GameApplicationController application(engine, view, controller, provider,
                                              platform::filesystem::FileSystemiOS().getDocumentsPath());
        // A closed window destroys the engine, and with it the script state the demo refers into.
        application.setBeforeDestroy([&demo] { demo.reset(); });
        application.applicationDidFinishLaunching();
        // No display paces the swaps, so the view keeps the rate itself; --fps 0 draws back to back.
        controller.setMaxFramesPerSecond(m_options.fps);
        application.installRootViewController();
        const bool counted = window == nullptr || m_options.frames_given;
        const std::uint32_t frames = m_options.frames;
        // The last frame is read from the framebuffer before it is presented, when it is still whole.
        view.setBeforePresent([&] {
            if (!m_options.png_path.empty() && counted && view.framesDrawn() + 1 == frames) {
                std::string error;
                if (!os::display::writeFramebufferPNG(m_options.png_path, graphics.width(), graphics.height(),
                                                      error)) {
                    out << "runner: --png: " << error << "\n";
                    pngFailed = true;
                }
            }
        });
        bool running = true;
        while (running && (!counted || view.framesDrawn() < frames)) {
            os::display::WindowEvent event;
            if (window != nullptr) {
                while (running && window->pollEvent(event)) {
                    running = application.handleWindowEvent(event);
                }
                if (!running) {
                    break;
                }
            }
            const auto due = view.nextFrameTime();
            if (!due) {
                // Stopped (minimised): nothing to draw until the window says more.
                if (window == nullptr || !window->waitEvent(event, std::chrono::milliseconds(100))) {
                    continue;
                }
                running = application.handleWindowEvent(event);
                continue;
            }
            const auto now = KRGLView2::Clock::now();
            if (*due > now) {
                if (window != nullptr) {
                    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*due - now);
                    if (wait.count() > 0 && window->waitEvent(event, wait)) {
                        running = application.handleWindowEvent(event);
                        continue;
                    }
                }
                std::this_thread::sleep_until(*due);
            }
            (void)view.drawIfDue(KRGLView2::Clock::now());
        }
        drawn = view.framesDrawn();
        view.setBeforePresent({});
        controller.viewWillDisappear();
        if (stats) {
            stats->end();
            if (!stats->writeCSV(m_options.stats_path)) {
                out << "runner: --stats: " << m_options.stats_path << " could not be written\n";
                pngFailed = true;
            }
        }
        if (application.isTerminated()) {
            out << "runner: the window was closed\n";
        }
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.6f", static_cast<double>(lastFrameTime));
    out << "runner: stepped " << drawn << " frames\n"
        << "runner: frame count " << engine.getFrameCount() << ", last frame time " << seconds << " s\n";
    if (const auto* generator = engine.getBatchGenerator()) {
        const auto& entries = generator->entries();
        const auto sprites = std::count_if(entries.begin(), entries.end(), [](const auto* entry) {
            return engine::SpriteActor::fast_cast(entry->actor) != nullptr;
        });
        out << "runner: last frame queued " << entries.size() << " draws, " << sprites
            << " of them sprites\n";
    }
    if (demo) {
        out << "runner: " << demo->scriptErrors() << " script errors\n";
    }
    engine.removeCallbacks(this);
    return pngFailed ? 1 : 0;
}

}  // namespace shell
