#include "shell/Runner.h"

#include <charconv>
#include <cstdio>
#include <ostream>

#include "engine/Engine.h"
#include "engine/Timer.h"
#include "engine/dbg/Print.h"

namespace shell {

const char* runnerUsage() {
    return "usage: runner [--headless] [--frames N] [--verbose]\n"
           "  --frames N   number of frames to step (default 60)\n"
           "  --headless   run without a window (the default in this build)\n"
           "  --verbose    print the engine's diagnostics to standard error\n";
}

std::optional<RunnerOptions> parseRunnerOptions(const std::vector<std::string>& args, std::string& error) {
    RunnerOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--frames") {
            if (i + 1 >= args.size()) {
                error = "--frames needs a count";
                return std::nullopt;
            }
            const std::string& value = args[++i];
            std::uint32_t frames = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), frames);
            if (ec != std::errc() || end != value.data() + value.size()) {
                error = "--frames needs a non-negative count, got '" + value + "'";
                return std::nullopt;
            }
            options.frames = frames;
        } else {
            error = "unknown option '" + arg + "'";
            return std::nullopt;
        }
    }
    return options;
}

namespace {
void printToStderr(void* /*userData*/, const char* message) {
    std::fprintf(stderr, "%s\n", message);
}
}  // namespace

Runner::Runner(RunnerOptions options) : m_options(options) {}

int Runner::run(std::ostream& out) {
    if (m_options.verbose) {
        dbg::onPrint().subscribe(&printToStderr);
    }
    timer::initialize();

    engine::Engine engine;
    engine.initialize();
    engine.created();
    // The frame time the last frame passed on, as the tick and every list saw it.
    float lastFrameTime = 0.0F;
    engine.addFrameCallback(
        engine::Engine::PostPurge, this, [&lastFrameTime](engine::Engine&, float dt) { lastFrameTime = dt; },
        0);
    for (std::uint32_t i = 0; i < m_options.frames; ++i) {
        engine.frame();
        engine.presented();
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.6f", static_cast<double>(lastFrameTime));
    out << "runner: stepped " << m_options.frames << " frames\n"
        << "runner: frame count " << engine.getFrameCount() << ", last frame time " << seconds << " s\n";
    engine.removeCallbacks(this);
    engine.destroy();

    if (m_options.verbose) {
        dbg::onPrint().unsubscribe(&printToStderr);
    }
    return 0;
}

}  // namespace shell
