#pragma once
// The application shell: starts the engine, drives its frames and shuts it down.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/Vector2.h"

namespace engine {
class Engine;
}  // namespace engine

namespace os::display {
class GLContext;
class Window;
}  // namespace os::display

namespace shell {

class DemoScene;
class GameStartup;

// A touch the runner plays into the view before drawing frame `frame` (from 0): a press or a lift at
// (x, y) in points from the view's top-left corner, as the mouse's would be.
struct ScriptedTouch {
    std::uint32_t frame = 0;
    bool down = true;
    float x = 0.0F;
    float y = 0.0F;
};

struct RunnerOptions {
    // With a window, the frames run until the window closes unless --frames is given.
    std::uint32_t frames = 60;
    bool frames_given = false;
    // No window even when there is a display.
    bool headless = false;
    // The OpenGL ES major version of the context: 2 draws through the shader renderer, 1 through the
    // fixed-function (ES 1.1) one.
    int gles_version = 2;
    // Where the last frame goes as PNG, and the frame statistics as CSV; empty writes none.
    std::string png_path;
    std::string stats_path;
    bool verbose = false;
    // Limits of the script state: seconds a call may run (0: no limit), megabytes its heap may hold
    // (0: no cap). Unset keeps the state's defaults.
    std::optional<double> script_time_budget;
    std::optional<std::uint32_t> script_heap_megabytes;
    // Whether script text that no package verified also goes to the JIT compiler
    // (engine::lua::ScriptLimits::compile_unverified): faster, but a compiled loop is not stopped
    // at the time budget.
    bool script_jit = false;
    // The most sprites the demo may ask for.
    std::uint32_t max_sprites = 1000;
    // Frames per second the runner paces itself to; 0 steps frames back to back.
    std::uint32_t fps = 60;
    // Seconds the demo's clock advances each frame; 0 follows the frame time.
    double time_step = 0.0;
    // The folder of the demo's packages ("<name>.archondb"); empty runs the engine without content.
    std::string demo_dir = defaultDemoDir();
    // The demo script's text, run as "demo.lua" in place of "scripts://demo.lua" (the packages still
    // mount); empty reads the packages' script. Not on the command line: a benchmark's own scenes.
    std::string demo_script;
    // Touches played in at fixed frames, and a look at the engine after each frame drawn (with the
    // number of frames drawn so far). Not on the command line: the tests' own runs.
    std::vector<ScriptedTouch> touches;
    // The view's size in points (the window's, or the headless surface's pixels). Not on the command
    // line: the benchmarks' own sizes.
    int view_width = 320;
    int view_height = 480;
    std::function<void(engine::Engine&, std::uint32_t)> after_frame;

    // The bundle folder, where the build puts the demo's packages.
    [[nodiscard]] static std::string defaultDemoDir();
    // The bundle's folder "game", where the build puts the game's packages.
    [[nodiscard]] static std::string defaultGameDir();
    // What the command line runs without --demo or --no-demo: the game's packages when the build made
    // them, else the bundle's (the demo).
    [[nodiscard]] static std::string defaultPackagesDir();
};

// Parses the command line; on bad input returns nothing and writes the reason to `error`.
[[nodiscard]] std::optional<RunnerOptions> parseRunnerOptions(const std::vector<std::string>& args,
                                                              std::string& error);

class Runner {
public:
    explicit Runner(RunnerOptions options);
    // Runs the whole lifecycle and returns the process exit code.
    int run(std::ostream& out);

private:
    struct Report;

    // The engine's lifecycle from initialize to the last frame, with the report of its end; the exit
    // code.
    int runEngine(engine::Engine& engine, os::display::GLContext& graphics, os::display::Window* window,
                  std::unique_ptr<DemoScene>& demo, GameStartup* game, const Vector2<int>& viewSize,
                  Report& report, std::ostream& out);

    RunnerOptions m_options;
};

[[nodiscard]] const char* runnerUsage();

}  // namespace shell
