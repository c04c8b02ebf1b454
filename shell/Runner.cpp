#include "shell/Runner.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <ostream>
#include <set>
#include <thread>
#include <utility>

#include "engine/core/Random.h"
#include "engine/core/Timer.h"
#include "engine/core/dbg/Print.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/ScriptLimiter.h"
#include "engine/lua/UnprotectedScriptError.h"
#include "engine/renderer/FixedFunctionBuiltinMaterials.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/resources/Resources.h"
#include "engine/resources/iPhoneDeviceInfo.h"
#include "engine/scene/Engine.h"
#include "engine/scene/SpriteActor.h"
#include "engine/scene/renderer/ActorRenderBatchGenerator.h"
#include "game/GameBindings.h"
#include "game/GameEngine.h"
#include "krlb/Error.h"
#include "os/display/HeadlessGLContext.h"
#include "os/display/Pixels.h"
#include "os/display/Window.h"
#include "platform/filesystem/FileSystemiOS.h"
#include "platform/services/ServiceManager.h"
#include "shell/AdOverlay.h"
#include "shell/DemoPackages.h"
#include "shell/DemoScene.h"
#include "shell/GLView2Statistics.h"
#include "shell/GameApplicationController.h"
#include "shell/GameStartup.h"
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
           "  --demo DIR   the folder of the packages (default: the game's, the bundle's folder 'game',\n"
           "               when the build made them, else the bundle, $KR_BUNDLE_DIR or the program's\n"
           "               folder): the game when they hold its module 'engine', else the demo; the\n"
           "               bundle itself runs the demo\n"
           "  --no-demo    run the engine without content\n"
           "  --verbose    print the engine's diagnostics to standard error\n"
           "  --script-time-budget SECONDS  how long one call into the scripts may run (default 10; 0: no\n"
           "               limit)\n"
           "  --script-heap MEGABYTES       how much the script heap may hold (default 1024; 0: no cap)\n"
           "  --script-jit   compile the demo's scripts too (faster; a compiled loop is not stopped at\n"
           "                 the time budget)\n"
           "  --max-sprites N  the most sprites the demo may ask for (default 1000)\n"
           "  --time-step SECONDS  advance the demo's or the game's clock by this much each frame,\n"
           "               whatever the frame\n"
           "               time (default 0: follow the frame time)\n";
}

std::string RunnerOptions::defaultDemoDir() {
    return platform::filesystem::FileSystemiOS().getResourcePath();
}

std::string RunnerOptions::defaultGameDir() {
    return (std::filesystem::path(defaultDemoDir()) / "game").string();
}

std::string RunnerOptions::defaultPackagesDir() {
    std::error_code error;
    const std::string game = defaultGameDir();
    return std::filesystem::exists(std::filesystem::path(game) / "scripts.archondb" / "manifest.db", error)
               ? game
               : defaultDemoDir();
}

std::optional<RunnerOptions> parseRunnerOptions(const std::vector<std::string>& args, std::string& error) {
    RunnerOptions options;
    options.demo_dir = RunnerOptions::defaultPackagesDir();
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

void printToStderr(void* /*userData*/, const char* message) {
    std::fprintf(stderr, "%s\n", message);
}

bool hasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

// Why the package `name` of `folder` did not mount, and where the build put the packages when the
// folder holds none of them.
std::string describeUnmounted(const std::string& folder, const std::string& name) {
    const std::string manifest =
        (std::filesystem::path(folder) / (name + ".archondb") / "manifest.db").string();
    std::error_code error;
    if (std::filesystem::exists(manifest, error)) {
        return "the package '" + name + "' of " + folder + " did not mount (see --verbose)";
    }
    const std::string bundle = RunnerOptions::defaultDemoDir();
    std::string text =
        "no package file " + manifest + "; the build writes the demo's packages into " + bundle;
    if (std::filesystem::equivalent(folder, bundle, error)) {
        text += ", which is this folder: the build has not made them yet (its target demo_packages)";
    }
    return text;
}

// Where the environment says the display is, as "DISPLAY=:0 and WAYLAND_DISPLAY=wayland-0".
std::string displayNames() {
    std::string names;
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            names += (names.empty() ? "" : " and ") + std::string(variable) + "=" + value;
        }
    }
    return names;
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
            windowOptions.width = options.view_width;
            windowOptions.height = options.view_height;
            windowOptions.es_version = options.gles_version;
            auto opened = os::display::Window::create(windowOptions, error);
            if (!opened) {
                out << "runner: no window (" << error << "); running headless\n";
            } else if (!opened->isOnScreen()) {
                // A window nobody sees would run until it is closed, which nobody can do.
                out << "runner: no display answers at " << displayNames() << " (SDL's video driver is \""
                    << opened->videoDriver() << "\", which shows nothing); running headless\n";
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
        headless.width = options.view_width;
        headless.height = options.view_height;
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
// state binds itself. The engine's own classes come first (the entity classes derive from its
// games), and the entity classes before any world is made.
void registerProgramBindings(void* /*userData*/, engine::lua::LuaState* state) {
    game::registerProgramBindings(state->state());
}

void registerGameBindings(void* /*userData*/, engine::lua::LuaState* state) {
    game::registerGameBindings(state->state());
}

// The errors of the game's scripts that the engine's hooks and the listeners catch, written out as
// the demo's are (each distinct text once) and counted, for as long as this lives.
class GameScriptErrors {
public:
    explicit GameScriptErrors(std::ostream& out) : m_previous(krlb::scriptErrorCallback) {
        s_out = &out;
        s_previous = m_previous;
        s_count = 0;
        s_seen.clear();
        krlb::scriptErrorCallback = &report;
    }
    GameScriptErrors(const GameScriptErrors&) = delete;
    GameScriptErrors& operator=(const GameScriptErrors&) = delete;
    ~GameScriptErrors() {
        krlb::scriptErrorCallback = m_previous;
        s_out = nullptr;
        s_previous = nullptr;
        s_seen.clear();
    }

    [[nodiscard]] static std::uint64_t count() { return s_count; }

private:
    // A script that fails every frame would otherwise fill the output.
    static constexpr std::size_t kDistinctTexts = 100;

    static void report(const char* text) {
        ++s_count;
        const std::string message = text != nullptr ? text : "";
        if (s_out != nullptr && s_seen.size() < kDistinctTexts && s_seen.insert(message).second) {
            *s_out << "runner: script error: " << message << "\n";
        }
        if (s_previous != nullptr) {
            s_previous(text);
        }
    }

    krlb::ErrorCallback m_previous;
    static inline std::ostream* s_out = nullptr;
    static inline krlb::ErrorCallback s_previous = nullptr;
    static inline std::uint64_t s_count = 0;
    static inline std::set<std::string> s_seen;
};

volatile std::sig_atomic_t g_stop_signal = 0;

extern "C" void onStopSignal(int signal) {
    g_stop_signal = signal;
}

// SIGINT and SIGTERM ask the run to stop, which it then does the way a closed window does, report
// and all, for as long as this lives. Installed before the window opens, they keep SDL from turning
// the signals into a close request of its own. A second signal ends the program at once (the handler
// is reset when it runs), and a disposition the caller chose (ignored, handled) stands.
class StopSignals {
public:
    StopSignals() {
        g_stop_signal = 0;
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            struct sigaction previous {};
            if (sigaction(kSignals[i], nullptr, &previous) != 0 || (previous.sa_flags & SA_SIGINFO) != 0 ||
                previous.sa_handler != SIG_DFL) {
                continue;
            }
            struct sigaction action {};
            action.sa_handler = &onStopSignal;
            action.sa_flags = SA_RESETHAND;
            sigemptyset(&action.sa_mask);
            m_installed[i] = sigaction(kSignals[i], &action, nullptr) == 0;
        }
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    ~StopSignals() {
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            if (m_installed[i]) {
                std::signal(kSignals[i], SIG_DFL);
            }
        }
    }

    // The signal that asked the run to stop; 0 while none has.
    [[nodiscard]] static int received() { return g_stop_signal; }

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM};
    bool m_installed[std::size(kSignals)] = {};
};

const char* signalName(int signal) {
    return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal";
}

}  // namespace

// The end-of-run report, taken while the engine and the demo still exist: at the end of the frames,
// or just before a closed window destroys the engine.
struct Runner::Report {
    // Whether the frames began; a run that ended before them reports nothing.
    bool frames_began = false;
    std::uint64_t frames_drawn = 0;
    // The frame time the last frame passed on, as the tick and every list saw it.
    float last_frame_time = 0.0F;
    bool taken = false;
    std::uint32_t frame_count = 0;
    bool has_queue = false;
    std::size_t queued = 0;
    std::size_t sprites = 0;
    bool has_demo = false;
    bool has_game = false;
    std::uint64_t script_errors = 0;

    void take(const engine::Engine& engine, const DemoScene* demo, bool game) {
        taken = true;
        frame_count = engine.getFrameCount();
        const auto* generator = engine.getBatchGenerator();
        has_queue = generator != nullptr;
        if (generator != nullptr) {
            const auto& entries = generator->entries();
            queued = entries.size();
            sprites =
                static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [](const auto* entry) {
                    return engine::SpriteActor::fast_cast(entry->actor) != nullptr;
                }));
        }
        has_demo = demo != nullptr;
        has_game = game;
        script_errors = demo != nullptr ? demo->scriptErrors() : game ? GameScriptErrors::count() : 0;
    }

    void print(std::ostream& out) const {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.6f", static_cast<double>(last_frame_time));
        out << "runner: stepped " << frames_drawn << " frames\n"
            << "runner: frame count " << frame_count << ", last frame time " << seconds << " s\n";
        if (has_queue) {
            out << "runner: last frame queued " << queued << " draws, " << sprites << " of them sprites\n";
        }
        if (has_demo || has_game) {
            out << "runner: " << script_errors << " script errors\n";
        }
    }
};

Runner::Runner(RunnerOptions options) : m_options(std::move(options)) {}

int Runner::run(std::ostream& out) {
    if (m_options.verbose) {
        dbg::onPrint().subscribe(&printToStderr);
    }
    const StopSignals stopSignals;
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
    const int viewWidth = window != nullptr ? window->pointWidth() : m_options.view_width;
    const int viewHeight = window != nullptr ? window->pointHeight() : m_options.view_height;

    // The packages before the script state, which loads its modules from them.
    if (!m_options.demo_dir.empty()) {
        const double t0 = timer::getTime();
        const auto unmounted = DemoPackages::mount(engine::iPhoneDeviceInfo::instance(), m_options.demo_dir);
        char line[96];
        std::snprintf(line, sizeof line, "Archon initialization and manifest processing took: %f seconds",
                      timer::getTime() - t0);
        out << "runner: " << line << "\n";
        if (!unmounted.empty()) {
            out << "runner: demo: " << describeUnmounted(m_options.demo_dir, unmounted.front()) << "\n";
            return finish(1);
        }
    }
    // The bundle holds the game, or else the demo: the game's player stores open before the script
    // state, which the game's module may read them from as it loads.
    std::unique_ptr<GameStartup> game;
    if (!m_options.demo_dir.empty() && GameStartup::packagesHoldGame()) {
        game = std::make_unique<GameStartup>();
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
    // Scripts see the shared generator as g_random: a run draws another sequence than the last.
    engine::random::instance().seed(static_cast<std::uint32_t>(std::time(nullptr)));
    const auto bindings = game ? &registerGameBindings : &registerProgramBindings;
    engine::lua::LuaState::getOnRegisterBindingsEvent().subscribe(bindings);
    const bool initialized = scripts.initialize(true);
    engine::lua::LuaState::getOnRegisterBindingsEvent().unsubscribe(bindings);
    if (!initialized) {
        out << "runner: the script state could not be created\n";
        return finish(1);
    }

    int status = 0;
    {
        // The game runs on the program's one engine; the demo on one of its own.
        std::optional<engine::Engine> demoEngine;
        engine::Engine& engine =
            game ? static_cast<engine::Engine&>(game::GameEngine::instance()) : demoEngine.emplace();
        if (!game) {
            engine.setViewSize({viewWidth, viewHeight});
        }
        std::optional<GameScriptErrors> gameErrors;
        if (game) {
            gameErrors.emplace(out);
        }
        std::unique_ptr<DemoScene> demo;
        Report report;
        // A script error that escapes every protected call still ends in the normal shutdown.
        try {
            const engine::lua::UnprotectedScriptError::Catcher catcher;
            status =
                runEngine(engine, *graphics, window, demo, game.get(), {viewWidth, viewHeight}, report, out);
        } catch (const engine::lua::UnprotectedScriptError& error) {
            out << "runner: " << error.what() << "\n";
            status = 1;
        }
        engine.removeCallbacks(this);
        // However the frames ended, they are reported.
        if (report.frames_began) {
            if (!report.taken) {
                report.take(engine, demo.get(), game != nullptr);
            }
            report.print(out);
        }
        // Script references go before the engine shuts the script state down.
        demo.reset();
        engine.destroy();
    }
    // The game's stores go once nothing of the game can write to them.
    game.reset();
    // What the resource manager still holds (the built-in materials, their programs and shaders, the
    // built-in meshes and textures) carries this context's GL names; a later run in this process
    // draws into a context of its own, where those names mean nothing. They go now, and their GL
    // objects with them while this context is still current.
    engine::Resources::instance().unloadAll();
    engine::Resources::instance().flush();
    return finish(status);
}

int Runner::runEngine(engine::Engine& engine, os::display::GLContext& graphics, os::display::Window* window,
                      std::unique_ptr<DemoScene>& demo, GameStartup* game, const Vector2<int>& viewSize,
                      Report& report, std::ostream& out) {
    // The game reads the engine's clock, so a fixed step is a clock that moves by exactly the step
    // after each frame: frame N then plays the run at N steps on any machine.
    std::optional<timer::ManualClock> fixedClock;
    if (game != nullptr && m_options.time_step > 0.0) {
        fixedClock.emplace(timer::getTime());
    }
    if (game != nullptr) {
        std::string error;
        if (!game->start(static_cast<game::GameEngine&>(engine), viewSize, error)) {
            out << "runner: game: " << error << "\n";
            return 1;
        }
        out << "runner: game of the module 'engine'" << std::endl;
    } else {
        engine.initialize();
        engine.created();
    }
    if (fixedClock) {
        engine.addFrameCallback(
            engine::Engine::PostPurge, this,
            [&fixedClock, step = m_options.time_step](engine::Engine&, float) { fixedClock->advance(step); },
            1);
    }
    // A call that ran away (compiled code past ten budgets) but came back: nothing runs scripts
    // again, and the run ends through its shutdown with the reason.
    const engine::lua::ScriptLimiter* const limiter =
        engine::lua::ScriptLimiter::of(engine::lua::LuaState::instance().state());
    bool ranAway = false;
    const auto checkRunaway = [&] {
        if (!ranAway && limiter != nullptr && limiter->ranAway()) {
            out << "runner: " << limiter->runawayReason() << "\n";
            ranAway = true;
        }
        return ranAway;
    };

    if (game == nullptr && (!m_options.demo_dir.empty() || !m_options.demo_script.empty())) {
        std::string error;
        DemoScene::ErrorSink errors = [&out](const std::string& message) {
            out << "runner: script error: " << message << "\n";
        };
        const auto maxSprites = static_cast<int>(std::min<std::uint32_t>(m_options.max_sprites, INT32_MAX));
        demo = m_options.demo_script.empty()
                   ? DemoScene::load(engine, error, std::move(errors), maxSprites)
                   : DemoScene::fromScript(engine, m_options.demo_script, "demo.lua", error,
                                           std::move(errors), maxSprites);
        if (checkRunaway()) {
            return 1;
        }
        if (!demo) {
            out << "runner: demo: " << error << "\n";
            return 1;
        }
        demo->setTimeStep(m_options.time_step);
        // Flushed: with a window the frames run until it closes, and the start should show meanwhile.
        out << "runner: demo '" << demo->title() << "' with " << demo->spriteCount() << " sprites"
            << std::endl;
    }

    // Spawned after the game's content, so the ads draw over it.
    const std::unique_ptr<AdOverlay> ads = AdOverlay::create(engine, viewSize, m_options.time_step);

    engine.addFrameCallback(
        engine::Engine::PostPurge, this,
        [&report](engine::Engine&, float dt) { report.last_frame_time = dt; }, 0);

    KRGLView2 view(graphics, engine.getViewSize().x, engine.getViewSize().y);
    std::unique_ptr<GLView2Statistics> stats;
    KRApplicationLifecycleProvider provider;
    provider.setServiceManager(&platform::services::ServiceManager::instance());
    bool pngFailed = false;
    bool pngWritten = false;
    {
        GameViewController controller(engine, view);
        if (!m_options.stats_path.empty()) {
            stats = std::make_unique<GLView2Statistics>(&engine);
            controller.setStatistics(stats.get());
        }
        GameApplicationController application(engine, view, controller, provider,
                                              platform::filesystem::FileSystemiOS().getDocumentsPath());
        // A closed window destroys the engine, and with it the script state the demo refers into; the
        // report is taken while both are still there.
        application.setBeforeDestroy([&demo, &report, &engine, game] {
            report.take(engine, demo.get(), game != nullptr);
            demo.reset();
        });
        application.applicationDidFinishLaunching();
        // No display paces the swaps, so the view keeps the rate itself; --fps 0 draws back to back.
        controller.setMaxFramesPerSecond(m_options.fps);
        if (game != nullptr) {
            game->showStartupInterstitial([&application] { application.installRootViewController(); });
        } else {
            application.installRootViewController();
        }
        const bool counted = window == nullptr || m_options.frames_given;
        const std::uint32_t frames = m_options.frames;
        // The last frame is read from the framebuffer before it is presented, when it is still whole.
        view.setBeforePresent([&] {
            if (!m_options.png_path.empty() && counted && view.framesDrawn() + 1 == frames) {
                std::string error;
                // Opaque, as the frame showed: the display ignores the framebuffer's alpha.
                if (!os::display::writeFramebufferPNG(m_options.png_path, graphics.width(), graphics.height(),
                                                      error, os::display::PngChannels::OpaqueRgb)) {
                    out << "runner: --png: " << error << "\n";
                    pngFailed = true;
                } else {
                    pngWritten = true;
                }
            }
        });
        report.frames_began = true;
        bool running = true;
        while (running && (!counted || view.framesDrawn() < frames)) {
            if (StopSignals::received() != 0) {
                // Stopped as a closed window stops: the engine hears of it the same way.
                if (window != nullptr) {
                    application.applicationWillTerminate();
                }
                break;
            }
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
            for (const ScriptedTouch& touch : m_options.touches) {
                if (touch.frame == view.framesDrawn()) {
                    const std::vector<os::display::Touch> touches{{0, touch.x, touch.y, 1}};
                    if (touch.down) {
                        controller.touchesBegan(view, touches);
                    } else {
                        controller.touchesEnded(view, touches);
                    }
                }
            }
            const std::uint32_t before = view.framesDrawn();
            (void)view.drawIfDue(KRGLView2::Clock::now());
            report.frames_drawn = view.framesDrawn();
            if (m_options.after_frame && view.framesDrawn() != before) {
                m_options.after_frame(engine, view.framesDrawn());
            }
            if (checkRunaway()) {
                break;
            }
        }
        report.frames_drawn = view.framesDrawn();
        view.setBeforePresent({});
        controller.viewWillDisappear();
        if (stats) {
            stats->end();
            if (!stats->writeCSV(m_options.stats_path)) {
                out << "runner: --stats: " << m_options.stats_path << " could not be written\n";
                pngFailed = true;
            }
        }
        if (const int signal = StopSignals::received(); signal != 0) {
            out << "runner: stopped by " << signalName(signal) << "\n";
        } else if (application.isTerminated()) {
            out << "runner: the window was closed\n";
        }
        // A counted run that stopped short has no last frame to write.
        if (!m_options.png_path.empty() && counted && !pngWritten && !pngFailed && frames > 0) {
            out << "runner: --png: nothing written, the run stopped before its last frame\n";
            pngFailed = true;
        }
    }
    engine.removeCallbacks(this);
    return pngFailed || ranAway ? 1 : 0;
}

}  // namespace shell
