// The engine's regular-expression engine against std::regex on the patterns the engine itself
// applies: a URI's extension (compiled afresh on every call, as URI::getExtension does), a shader's
// version line, a model property, and a whole-label match as scripts use it. Each pattern runs once
// per engine in the same process; compare the Engine_ and StdRegex_ lines of a case.
//
// Then the large texts (below). std::regex is left out there: its recursion overflows the stack on
// such texts.

// GCC 12 reports a false maybe-uninitialized inside <regex> at low optimisation with sanitizers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/AllocationCounter.h"
#include "bench/support/Alternating.h"
#include "engine/core/regex/CompiledRegex.h"

namespace {

namespace rx = engine::regex;

const std::vector<std::string>& paths() {
    static const std::vector<std::string> list = {
        "shader/es20/default.vert",  "textures/ui/buttons/play_pressed.png",
        "sounds/music/theme.tar.gz", "scripts/game/levels/level_07.lua",
        "fonts/DejaVuSans",          "models/ship.old/hull.gltf",
    };
    return list;
}

const std::string& shader() {
    static const std::string text =
        "  #version 100\n"
        "precision mediump float;\n"
        "uniform sampler2D u_texture;\n"
        "varying vec2 v_uv;\n"
        "void main() { gl_FragColor = texture2D(u_texture, v_uv); }\n";
    return text;
}

const std::string& properties() {
    static const std::string text =
        "name = tree_large\nshadow = false\nlod_distance = 120.0\nsway = 0.3\nbillboard  =  true\n";
    return text;
}

const std::vector<std::string>& labels() {
    static const std::vector<std::string> list = {"enemy_1",  "enemy_12",   "enemy_boss", "player",
                                                  "enemy_0x", "enemy_7734", "pickup_3",   "enemy_"};
    return list;
}

const char* const kExtension = "\\.([^.]+)$";
const char* const kVersion = "^\\s*#version\\s+\\d+";
const char* const kBillboard = "billboard[ ]*=[ ]*true";
const char* const kLabel = "enemy_\\d+";

void Engine_ExtensionCompileEachCall(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& path : paths()) {
            const auto expression = rx::compile(kExtension);
            rx::SubExp extension;
            const bool found = rx::searchRange(*expression, path.data(), path.data() + path.size()) &&
                               rx::getSubExp(*expression, 1, &extension);
            benchmark::DoNotOptimize(found);
            benchmark::DoNotOptimize(extension);
        }
    }
}
BENCHMARK(Engine_ExtensionCompileEachCall);

void StdRegex_ExtensionCompileEachCall(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& path : paths()) {
            const std::regex expression(kExtension);
            std::smatch match;
            const bool found = std::regex_search(path, match, expression);
            benchmark::DoNotOptimize(found);
            benchmark::DoNotOptimize(match);
        }
    }
}
BENCHMARK(StdRegex_ExtensionCompileEachCall);

void Engine_ExtensionPrecompiled(benchmark::State& state) {
    const auto expression = rx::compile(kExtension);
    for (auto _ : state) {
        for (const std::string& path : paths()) {
            rx::SubExp extension;
            const bool found = rx::searchRange(*expression, path.data(), path.data() + path.size()) &&
                               rx::getSubExp(*expression, 1, &extension);
            benchmark::DoNotOptimize(found);
            benchmark::DoNotOptimize(extension);
        }
    }
}
BENCHMARK(Engine_ExtensionPrecompiled);

void StdRegex_ExtensionPrecompiled(benchmark::State& state) {
    const std::regex expression(kExtension);
    for (auto _ : state) {
        for (const std::string& path : paths()) {
            std::smatch match;
            const bool found = std::regex_search(path, match, expression);
            benchmark::DoNotOptimize(found);
            benchmark::DoNotOptimize(match);
        }
    }
}
BENCHMARK(StdRegex_ExtensionPrecompiled);

template <bool UseEngine>
void searchText(benchmark::State& state, const char* pattern, const std::string& text) {
    if constexpr (UseEngine) {
        const auto expression = rx::compile(pattern);
        for (auto _ : state) {
            benchmark::DoNotOptimize(rx::search(*expression, text.c_str()));
        }
    } else {
        const std::regex expression(pattern);
        for (auto _ : state) {
            benchmark::DoNotOptimize(std::regex_search(text, expression));
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void Engine_ShaderVersion(benchmark::State& state) {
    searchText<true>(state, kVersion, shader());
}
void StdRegex_ShaderVersion(benchmark::State& state) {
    searchText<false>(state, kVersion, shader());
}
BENCHMARK(Engine_ShaderVersion);
BENCHMARK(StdRegex_ShaderVersion);

void Engine_BillboardProperty(benchmark::State& state) {
    searchText<true>(state, kBillboard, properties());
}
void StdRegex_BillboardProperty(benchmark::State& state) {
    searchText<false>(state, kBillboard, properties());
}
BENCHMARK(Engine_BillboardProperty);
BENCHMARK(StdRegex_BillboardProperty);

void Engine_WholeLabel(benchmark::State& state) {
    const auto expression = rx::compile(kLabel);
    for (auto _ : state) {
        int kept = 0;
        for (const std::string& label : labels()) {
            kept += rx::match(*expression, label.c_str()) ? 1 : 0;
        }
        benchmark::DoNotOptimize(kept);
    }
}
BENCHMARK(Engine_WholeLabel);

void StdRegex_WholeLabel(benchmark::State& state) {
    const std::regex expression(kLabel);
    for (auto _ : state) {
        int kept = 0;
        for (const std::string& label : labels()) {
            kept += std::regex_match(label, expression) ? 1 : 0;
        }
        benchmark::DoNotOptimize(kept);
    }
}
BENCHMARK(StdRegex_WholeLabel);

// Nested and alternating patterns on texts of 32 KB, 512 KB, 1 MB and 4 MB, beside a plain control
// pattern searched in the same texts. A row reports what sixteen times the text costs in time
// ("time_x16": its time at 512 KB over its time at 32 KB; "control_x16": the same of the control), how
// much faster than the control its time grows ("growth_512K", "growth_1M", "growth_4M": the row's
// time at that size over its time at 32 KB, divided by the same ratio of the control, so that 1 is
// linear like the control; "growth_1M_to_4M": the same from 1 MB to 4 MB, where every attempt can
// reach the caps of its repetitions), how many bytes of memory the first search needs on a new
// expression ("state_kb_32K" .. "state_kb_4M") and what the search found at each size ("gave up"
// where it gave no answer).
struct LargeTextRow {
    const char* pattern;
    std::string (*text)(std::size_t n);
};

std::string repeated(const std::string& unit, std::size_t n) {
    std::string text;
    text.reserve(n);
    while (text.size() < n) {
        text += unit;
    }
    text.resize(n);
    return text;
}

const std::vector<LargeTextRow>& largeTextRows() {
    static const std::vector<LargeTextRow> table = {
        {"(a|b)*c", [](std::size_t n) { return repeated("ab", n); }},
        {"(a|b)*c", [](std::size_t n) { return repeated("ab", n - 1) + "c"; }},
        {"a*a*a*a*a*b", [](std::size_t n) { return repeated("a", n); }},
        {"(x+x+)+y", [](std::size_t n) { return repeated("x", n); }},
        {"(a+)+$", [](std::size_t n) { return repeated("a", n - 1) + "b"; }},
        {"(a*)*b", [](std::size_t n) { return repeated("a", n); }},
        {"(?:a|aa)*c", [](std::size_t n) { return repeated("a", n); }},
        {"(.*)*x", [](std::size_t n) { return repeated("ab", n); }},
        {"a{1,1000}b", [](std::size_t n) { return repeated("a", n); }},
        {"(?:a{2,5}){3,}$", [](std::size_t n) { return repeated("a", n - 1) + "b"; }},
        {"(\\w+\\s?)+\\d", [](std::size_t n) { return repeated("word ", n); }},
        {"(\\w+\\s?)+$", [](std::size_t n) { return repeated("word ", n); }},
        {"((a)|b)*(c)", [](std::size_t n) { return repeated("ab", n - 2) + "xc"; }},
        {"(?:a*b|a)*c", [](std::size_t n) { return repeated("a", n); }},
        {"a*(?:a*b)", [](std::size_t n) { return repeated("a", n); }},
    };
    return table;
}

// Digits occur in none of the rows' texts: the control looks at every byte once and finds nothing.
const char* const kControl = "[0-9]";

constexpr std::array<std::size_t, 4> kSizes = {32U << 10, 512U << 10, 1U << 20, 4U << 20};

// Seconds per search: the quickest of a few, so that other work on the machine counts least.
double secondsPerSearch(rx::CompiledRegex& expression, const std::string& text) {
    double quickest = 0;
    double spent = 0;
    for (int searches = 0; searches < 3 || spent < 0.1; ++searches) {
        const double once = kr::bench::timed([&] {
            benchmark::DoNotOptimize(rx::searchRange(expression, text.data(), text.data() + text.size()));
        });
        quickest = searches == 0 ? once : std::min(quickest, once);
        spent += once;
    }
    return quickest;
}

std::string outcome(const char* pattern, const std::string& text, std::uint64_t& stateBytes) {
    const auto expression = rx::compile(pattern);
    const std::uint64_t before = kr::bench::liveBytes();
    kr::bench::resetPeakBytes();
    const char* begin = nullptr;
    const rx::Result found = rx::searchRange(*expression, text.data(), text.data() + text.size(), &begin);
    stateBytes = kr::bench::peakBytes() - before;
    if (found.gaveUp()) {
        return "gave up";
    }
    return found ? "found at " + std::to_string(begin - text.data()) : "none";
}

void Engine_LargeText(benchmark::State& state) {
    const LargeTextRow& row = largeTextRows()[static_cast<std::size_t>(state.range(0))];
    std::vector<std::string> texts;
    texts.reserve(kSizes.size());
    for (const std::size_t n : kSizes) {
        texts.push_back(row.text(n));
    }
    const auto expression = rx::compile(row.pattern);
    const auto control = rx::compile(kControl);
    std::vector<double> rowTimes(texts.size());
    std::vector<double> controlTimes(texts.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            rowTimes[i] = secondsPerSearch(*expression, texts[i]);
            controlTimes[i] = secondsPerSearch(*control, texts[i]);
        }
    }
    const auto growth = [&](std::size_t i) {
        return (rowTimes[i] / rowTimes[0]) / (controlTimes[i] / controlTimes[0]);
    };
    std::array<std::uint64_t, kSizes.size()> held{};
    std::string found;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string at = outcome(row.pattern, texts[i], held[i]);
        found += (i == 0 ? "" : "; ") + std::to_string(kSizes[i] >> 10) + " KB: " + at;
    }
    state.counters["time_x16"] = rowTimes[1] / rowTimes[0];
    state.counters["control_x16"] = controlTimes[1] / controlTimes[0];
    state.counters["growth_512K"] = growth(1);
    state.counters["growth_1M"] = growth(2);
    state.counters["growth_4M"] = growth(3);
    state.counters["growth_1M_to_4M"] = (rowTimes[3] / rowTimes[2]) / (controlTimes[3] / controlTimes[2]);
    state.counters["control_ns_per_byte_32K"] = controlTimes[0] * 1e9 / static_cast<double>(kSizes[0]);
    state.counters["ns_per_byte_32K"] = rowTimes[0] * 1e9 / static_cast<double>(kSizes[0]);
    state.counters["ns_per_byte_4M"] = rowTimes[3] * 1e9 / static_cast<double>(kSizes[3]);
    state.counters["state_kb_32K"] = static_cast<double>(held[0]) / 1024;
    state.counters["state_kb_512K"] = static_cast<double>(held[1]) / 1024;
    state.counters["state_kb_1M"] = static_cast<double>(held[2]) / 1024;
    state.counters["state_kb_4M"] = static_cast<double>(held[3]) / 1024;
    state.SetLabel(std::string(row.pattern) + " -- " + found);
}
BENCHMARK(Engine_LargeText)->DenseRange(0, 14, 1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
