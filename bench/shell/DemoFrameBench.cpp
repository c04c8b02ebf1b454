// Whole frames of the demo in steady state: the page faults and the calls into the kernel that take
// or give back memory, per frame.
//
// The demo's frame at 10k sprites against a plain Lua C API program doing the same per-sprite work
// in the same run, with the JIT on (the demo's scripts compiled, ScriptLimits::compile_unverified)
// and off. And the whole headless program (shell::Runner) drawing frames back to back against the
// same program paced at 60 frames a second: the resident memory each holds at its end.
//
// Both sides run the shipped demo script's `place_sprites` in the same script state, once a frame,
// and write the same sprites: the demo scene through its frame callback, the plain side with
// lua_pcall, lua_rawgeti and the sprites' setters, reading the same slots (location with depth,
// size, colour with alpha). They run in turns, the order swapping every round; "ratio" is the demo over the
// plain side.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include "bench/support/MemorySyscalls.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/Sandbox.h"
#include "engine/scene/Engine.h"
#include "engine/scene/SpriteActor.h"
#include "os/display/HeadlessGLContext.h"
#include "shell/DemoScene.h"
#include "shell/Runner.h"

namespace {

constexpr int kSprites = 10000;
constexpr float kFrameTime = 1.0F / 60.0F;
using Clock = std::chrono::steady_clock;

// The shipped script, asking for `sprites` sprites.
bool demoScript(std::string& code, int sprites = kSprites) {
    std::ifstream in(std::string(KR_SOURCE_DIR) + "/demo/scripts/demo.lua");
    std::ostringstream text;
    text << in.rdbuf();
    code = text.str();
    const std::string count = "sprite_count = 12,";
    const std::size_t at = code.find(count);
    if (!in || at == std::string::npos) {
        return false;
    }
    code.replace(at, count.size(), "sprite_count = " + std::to_string(sprites) + ",");
    return true;
}

// The demo's work written with the plain C API: one call of `place_sprites` a frame into one array,
// read back slot by slot.
class PlainDemo {
public:
    PlainDemo(lua_State* L, const std::string& code, const shell::DemoScene& scene) : m_L(L), m_scene(scene) {
        if (engine::lua::loadText(L, code.data(), code.size(), "=plain_demo") != 0 ||
            lua_pcall(L, 0, 1, 0) != 0) {
            lua_pop(L, 1);
            return;
        }
        lua_getfield(L, -1, "place_sprites");
        m_place = luaL_ref(L, LUA_REGISTRYINDEX);
        lua_pop(L, 1);
        lua_createtable(L, static_cast<int>(scene.spriteCount() * kFields), 0);
        m_values = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    ~PlainDemo() {
        luaL_unref(m_L, LUA_REGISTRYINDEX, m_place);
        luaL_unref(m_L, LUA_REGISTRYINDEX, m_values);
    }
    PlainDemo(const PlainDemo&) = delete;
    PlainDemo& operator=(const PlainDemo&) = delete;

    bool frame() {
        lua_State* const L = m_L;
        m_time += static_cast<double>(kFrameTime);
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_values);
        const int values = lua_gettop(L);
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_place);
        lua_pushvalue(L, values);
        lua_pushinteger(L, static_cast<lua_Integer>(m_scene.spriteCount()));
        lua_pushnumber(L, m_time);
        if (lua_pcall(L, 3, 0, 0) != 0) {
            lua_settop(L, values - 1);
            return false;
        }
        for (std::size_t i = 0; i < m_scene.spriteCount(); ++i) {
            engine::SpriteActor* const sprite = m_scene.sprite(i);
            const int at = static_cast<int>(i * kFields);
            Vector3<float> location = sprite->getLocation();
            Color<float> color = sprite->getColor();
            location.x = number(values, at + 1, location.x);
            location.y = number(values, at + 2, location.y);
            location.z = number(values, at + 3, location.z);
            sprite->setLocation(location);
            lua_rawgeti(L, values, at + 4);
            if (lua_type(L, -1) == LUA_TNUMBER) {
                const auto size = static_cast<float>(lua_tonumber(L, -1));
                sprite->setSize({size, size});
            }
            lua_pop(L, 1);
            color.r = number(values, at + 5, color.r);
            color.g = number(values, at + 6, color.g);
            color.b = number(values, at + 7, color.b);
            color.a = std::clamp(number(values, at + 8, color.a), 0.0F, 1.0F);
            sprite->setColor(color);
        }
        lua_settop(L, values - 1);
        return true;
    }

private:
    static constexpr std::size_t kFields = 8;

    float number(int table, int slot, float otherwise) const {
        lua_rawgeti(m_L, table, slot);
        const float value =
            lua_type(m_L, -1) == LUA_TNUMBER ? static_cast<float>(lua_tonumber(m_L, -1)) : otherwise;
        lua_pop(m_L, 1);
        return value;
    }

    lua_State* m_L;
    const shell::DemoScene& m_scene;
    int m_place = LUA_NOREF;
    int m_values = LUA_NOREF;
    double m_time = 0.0;
};

void BM_DemoFrame(benchmark::State& state) {
    std::string error;
    auto context = os::display::HeadlessGLContext::create({}, error);
    if (!context || !context->makeCurrent()) {
        state.SkipWithError(("no headless GL context: " + error).c_str());
        return;
    }
    std::string code;
    if (!demoScript(code)) {
        state.SkipWithError("demo/scripts/demo.lua cannot be read or asks for no sprite count");
        return;
    }
    auto& scripts = engine::lua::LuaState::instance();
    engine::lua::ScriptLimits limits = scripts.limits();
    limits.compile_unverified = state.range(0) != 0;
    scripts.setLimits(limits);
    if (!scripts.initialize(true)) {
        state.SkipWithError("the script state could not be created");
        return;
    }
    {
        engine::Engine engine;
        engine.initialize();
        engine.created();
        const std::unique_ptr<shell::DemoScene> demo =
            shell::DemoScene::fromScript(engine, code, "demo.lua", error, {}, kSprites);
        if (!demo) {
            state.SkipWithError(error.c_str());
        } else {
            PlainDemo plain(scripts.state(), code, *demo);
            Clock::duration demoTime{};
            Clock::duration plainTime{};
            bool demoFirst = true;
            for (auto _ : state) {
                for (int side = 0; side < 2; ++side) {
                    const bool runDemo = (side == 0) == demoFirst;
                    const Clock::time_point start = Clock::now();
                    if (runDemo) {
                        engine.runFrameCallbacks(engine::Engine::PostInput, kFrameTime);
                    } else if (!plain.frame()) {
                        state.SkipWithError("the plain demo raised");
                    }
                    (runDemo ? demoTime : plainTime) += Clock::now() - start;
                }
                demoFirst = !demoFirst;
            }
            const auto frames = static_cast<double>(state.iterations());
            const double demoMs = std::chrono::duration<double, std::milli>(demoTime).count() / frames;
            const double plainMs = std::chrono::duration<double, std::milli>(plainTime).count() / frames;
            state.counters["demo_ms"] = demoMs;
            state.counters["plain_ms"] = plainMs;
            state.counters["ratio"] = demoMs / plainMs;
            if (demo->scriptErrors() != 0) {
                state.SkipWithError("the demo script raised");
            }
        }
        engine.destroy();
    }
    scripts.shutdown();
}

// The most resident memory the process has held, in MiB (VmHWM of /proc/self/status): what a run
// took at its height, although the driver and the heap give some back when the run ends.
double peakResidentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0.0;
}

// One headless run of the program with the shipped demo, as `runner --headless --fps N --frames M`
// runs it; the process's peak resident memory after it, or a negative number when it failed.
double runHeadless(std::uint32_t fps, std::uint32_t frames) {
    shell::RunnerOptions options;
    options.headless = true;
    options.fps = fps;
    options.frames = frames;
    options.frames_given = true;
    std::ostringstream out;
    if (shell::Runner(options).run(out) != 0) {
        return -1.0;
    }
    return peakResidentMiB();
}

// Back to back, the frames once queued GL work that the driver had not finished, without bound
// (1.6 GB after 20,000 frames against 175 MB paced); the headless present now lets two frames be
// unfinished. The peak is the process's, so the paced run goes first and the back-to-back run can
// only show more. Each side draws for about ten seconds or less.
void BM_HeadlessRunResidentMemory(benchmark::State& state) {
    for (auto _ : state) {
        const double paced = runHeadless(60, 600);
        const double backToBack = runHeadless(0, 5000);
        if (paced < 0 || backToBack < 0) {
            state.SkipWithError("the headless run failed");
            return;
        }
        state.counters["paced_mib"] = paced;
        state.counters["back_to_back_mib"] = backToBack;
        state.counters["ratio"] = backToBack / paced;
    }
}

// Whole frames of the demo at `sprites` sprites (the engine's frame step, the present and the
// present step, as the runner draws them) in steady state: per frame, the page faults and the
// calls that take or give back address space, on the main thread and in the whole process (the
// driver's rasterising threads included). Memory that a frame frees and the next one takes again
// shows here as faults and brk or mmap calls. The warm-up frames let every buffer reach its size and
// the collector its pace.
void BM_DemoFrameSteadyState(benchmark::State& state) {
    std::string error;
    if (!kr::bench::startCountingMemorySyscalls(error)) {
        state.SkipWithError(("the system call counter: " + error).c_str());
        return;
    }
    auto context = os::display::HeadlessGLContext::create({}, error);
    if (!context || !context->makeCurrent()) {
        state.SkipWithError(("no headless GL context: " + error).c_str());
        return;
    }
    const auto sprites = static_cast<int>(state.range(0));
    std::string code;
    if (!demoScript(code, sprites)) {
        state.SkipWithError("demo/scripts/demo.lua cannot be read or asks for no sprite count");
        return;
    }
    auto& scripts = engine::lua::LuaState::instance();
    engine::lua::ScriptLimits limits = scripts.limits();
    limits.compile_unverified = state.range(1) != 0;
    scripts.setLimits(limits);
    if (!scripts.initialize(true)) {
        state.SkipWithError("the script state could not be created");
        return;
    }
    {
        engine::Engine engine;
        engine.initialize();
        engine.created();
        const std::unique_ptr<shell::DemoScene> demo =
            shell::DemoScene::fromScript(engine, code, "demo.lua", error, {}, sprites);
        if (!demo) {
            state.SkipWithError(error.c_str());
        } else {
            const auto frame = [&] {
                engine.frame();
                (void)context->present();
                engine.presented();
            };
            for (int i = 0; i < 600; ++i) {
                frame();
            }
            const kr::bench::PageFaults faultsBefore = kr::bench::pageFaults();
            const kr::bench::MemorySyscallCounts callsBefore = kr::bench::memorySyscalls();
            for (auto _ : state) {
                frame();
            }
            const kr::bench::PageFaults faultsAfter = kr::bench::pageFaults();
            const kr::bench::MemorySyscallCounts callsAfter = kr::bench::memorySyscalls();
            const auto frames = static_cast<double>(state.iterations());
            const auto perFrame = [frames](std::uint64_t before, std::uint64_t after) {
                return static_cast<double>(after - before) / frames;
            };
            state.counters["main_faults"] = perFrame(faultsBefore.thread, faultsAfter.thread);
            state.counters["all_faults"] = perFrame(faultsBefore.process, faultsAfter.process);
            state.counters["main_mem_calls"] = perFrame(callsBefore.main_thread, callsAfter.main_thread);
            state.counters["all_mem_calls"] = perFrame(callsBefore.all_threads, callsAfter.all_threads);
            if (demo->scriptErrors() != 0) {
                state.SkipWithError("the demo script raised");
            }
        }
        engine.destroy();
    }
    scripts.shutdown();
}

}  // namespace

// First, so that the system call counter (a filter that stays) is installed before any driver
// thread starts.
BENCHMARK(BM_DemoFrameSteadyState)
    ->ArgNames({"sprites", "jit"})
    ->ArgsProduct({{2000, 10000}, {1, 0}})
    ->Iterations(600)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_HeadlessRunResidentMemory)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK(BM_DemoFrame)
    ->ArgName("jit")
    ->Arg(1)
    ->Arg(0)
    ->Repetitions(5)
    ->MinTime(0.3)
    ->Unit(benchmark::kMillisecond)
    ->ReportAggregatesOnly(true);
