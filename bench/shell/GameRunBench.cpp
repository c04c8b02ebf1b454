// The game's frames as the runner draws them headless on llvmpipe, back to back: a run started from
// the title at frame 10 and flown in bursts of a held touch, at 320 x 480 and at 640 x 960, with the
// median and the 99th percentile of the frame times during the run, and the time from the runner's
// start to the first frame of the title. The baseline in the same run is the demo's frames at the same
// size (the engine's own drawing of a scene of its size), so the ratio says what the game's scripts
// and screens cost on top.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/scene/Engine.h"
#include "shell/Runner.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Timings {
    bool ok = false;
    double startup_s = 0.0;  // from the start of the run to the end of the first frame
    std::vector<double> frame_ms;
};

constexpr std::uint32_t kFrames = 900;
constexpr std::uint32_t kFirstMeasured = 30;

Timings play(const std::string& packages, int width, int height, bool touches) {
    shell::RunnerOptions options;
    options.demo_dir = packages;
    options.headless = true;
    options.fps = 0;
    options.frames = kFrames;
    options.frames_given = true;
    options.time_step = 1.0 / 60.0;
    options.view_width = width;
    options.view_height = height;
    if (touches) {
        options.touches = {{10, true, 10, 300}, {11, false, 10, 300}};
        // Bursts that keep the ninja over the roofs for a while, then let it fall.
        for (std::uint32_t f = 40; f < kFrames; f += 40) {
            options.touches.push_back({f, true, 10, 300});
            options.touches.push_back({f + 14, false, 10, 300});
        }
    }
    Timings timings;
    const Clock::time_point start = Clock::now();
    Clock::time_point last = start;
    options.after_frame = [&](engine::Engine&, std::uint32_t frame) {
        const Clock::time_point now = Clock::now();
        if (frame == 1) {
            timings.startup_s = std::chrono::duration<double>(now - start).count();
        } else if (frame > kFirstMeasured) {
            timings.frame_ms.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        }
        last = now;
    };
    std::ostringstream out;
    timings.ok =
        shell::Runner(options).run(out) == 0 && out.str().find(" 0 script errors") != std::string::npos;
    return timings;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(std::lround(p * static_cast<double>(values.size() - 1)));
    return values[std::min(at, values.size() - 1)];
}

void BM_GameRunFrames(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = width * 3 / 2;
    for (auto _ : state) {
        const Timings game = play(shell::RunnerOptions::defaultGameDir(), width, height, true);
        const Timings demo = play(shell::RunnerOptions::defaultDemoDir(), width, height, false);
        if (!game.ok || !demo.ok) {
            state.SkipWithError("a headless run failed");
            return;
        }
        const double median = percentile(game.frame_ms, 0.5);
        const double demoMedian = percentile(demo.frame_ms, 0.5);
        state.counters["median_ms"] = median;
        state.counters["p99_ms"] = percentile(game.frame_ms, 0.99);
        state.counters["startup_to_title_s"] = game.startup_s;
        state.counters["demo_median_ms"] = demoMedian;
        state.counters["ratio_to_demo"] = demoMedian > 0 ? median / demoMedian : 0.0;
        // The goal: a frame within 16.7 ms at 320 x 480 (and the title within a second of the start).
        state.counters["median_over_16_7ms"] = median / 16.7;
    }
}

}  // namespace

BENCHMARK(BM_GameRunFrames)->Arg(320)->Arg(640)->Iterations(1)->Unit(benchmark::kSecond);
