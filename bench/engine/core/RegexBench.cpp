// The engine's regular-expression engine against std::regex on the patterns the engine itself
// applies: a URI's extension (compiled afresh on every call, as URI::getExtension does), a shader's
// version line, a model property, and a whole-label match as scripts use it. Each pattern runs once
// per engine in the same process; compare the Engine_ and StdRegex_ lines of a case.
//
// Then patterns that cost a matcher without memory the square of the text or more, on texts of 8, 16
// and 32 KB: the time should grow linearly with the text. (std::regex is left out there: its
// recursion overflows the stack on such texts.)

// GCC 12 reports a false maybe-uninitialized inside <regex> at low optimisation with sanitizers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <cstddef>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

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

struct Pathological {
    const char* pattern;
    std::string (*text)(std::size_t n);
};

std::string repeated(const std::string& unit, std::size_t n) {
    std::string text;
    while (text.size() < n) {
        text += unit;
    }
    text.resize(n);
    return text;
}

const std::vector<Pathological>& pathological() {
    static const std::vector<Pathological> table = {
        {"(a|b)*c", [](std::size_t n) { return repeated("ab", n); }},
        {"(a+)+$", [](std::size_t n) { return repeated("a", n - 1) + "b"; }},
        {"(a*)*b", [](std::size_t n) { return repeated("a", n); }},
        {"(?:a|aa)*c", [](std::size_t n) { return repeated("a", n); }},
        {"a*a*a*a*a*b", [](std::size_t n) { return repeated("a", n); }},
        {"(?:a*b|a)*c", [](std::size_t n) { return repeated("a", n); }},
        {"a*(?:a*b)", [](std::size_t n) { return repeated("a", n); }},
        {"(.*)*x", [](std::size_t n) { return repeated("ab", n); }},
        {"(x+x+)+y", [](std::size_t n) { return repeated("x", n); }},
        {"a{1,1000}b", [](std::size_t n) { return repeated("a", n); }},
        {"(?:a{2,5}){3,}$", [](std::size_t n) { return repeated("a", n - 1) + "b"; }},
        {"(\\w+\\s?)+\\d", [](std::size_t n) { return repeated("word ", n); }},
        {"((a)|b)*(c)", [](std::size_t n) { return repeated("ab", n - 2) + "xc"; }},
    };
    return table;
}

void Engine_Pathological(benchmark::State& state) {
    const Pathological& row = pathological()[static_cast<std::size_t>(state.range(0))];
    const std::string text = row.text(static_cast<std::size_t>(state.range(1)));
    const auto expression = rx::compile(row.pattern);
    for (auto _ : state) {
        benchmark::DoNotOptimize(rx::searchRange(*expression, text.data(), text.data() + text.size()));
    }
    state.SetLabel(row.pattern);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(Engine_Pathological)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 12, 1), {8 << 10, 16 << 10, 32 << 10}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
