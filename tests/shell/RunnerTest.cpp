#include <sstream>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/ScriptLimits.h"
#include "shell/Runner.h"
#include "tests/support/TempDir.h"

namespace {

TEST(RunnerOptions, ParsesTheCommandLine) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        std::uint32_t frames;
        bool verbose;
        std::uint32_t fps = 60;
        std::string demo = shell::RunnerOptions::defaultDemoDir();
    };
    const std::vector<Case> cases = {
        {{}, true, 60, false},
        {{"--frames", "5"}, true, 5, false},
        {{"--headless", "--frames", "0", "--verbose"}, true, 0, true},
        {{"--fps", "0", "--no-demo"}, true, 60, false, 0, ""},
        {{"--demo", "/some/where", "--fps", "30"}, true, 60, false, 30, "/some/where"},
        {{"--frames"}, false, 0, false},
        {{"--frames", "-1"}, false, 0, false},
        {{"--frames", "12x"}, false, 0, false},
        {{"--frames", "99999999999"}, false, 0, false},
        {{"--fps", ""}, false, 0, false},
        {{"--demo"}, false, 0, false},
        {{"--demo", ""}, false, 0, false},
        {{"--bogus"}, false, 0, false},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto options = shell::parseRunnerOptions(c.args, error);
        ASSERT_EQ(options.has_value(), c.ok) << testing::PrintToString(c.args);
        if (c.ok) {
            EXPECT_EQ(options->frames, c.frames);
            EXPECT_EQ(options->verbose, c.verbose);
            EXPECT_EQ(options->fps, c.fps);
            EXPECT_EQ(options->demo_dir, c.demo);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

// The frame count the engine reached and the frame time of the last frame, which the clamp keeps
// within 0..0.04 s.
TEST(Runner, StepsTheRequestedFramesAndReportsTheCountAndTheLastFrameTime) {
    for (const std::uint32_t frames : {0U, 1U, 5U}) {
        std::ostringstream out;
        shell::RunnerOptions options;
        options.frames = frames;
        options.fps = 0;
        options.demo_dir.clear();
        EXPECT_EQ(shell::Runner(options).run(out), 0);
        const std::string text = out.str();
        EXPECT_NE(text.find("stepped " + std::to_string(frames) + " frames"), std::string::npos) << text;
        const std::string countLabel = "frame count ";
        const auto count = text.find(countLabel);
        ASSERT_NE(count, std::string::npos) << text;
        EXPECT_EQ(std::stoul(text.substr(count + countLabel.size())), frames) << text;
        const std::string timeLabel = "last frame time ";
        const auto time = text.find(timeLabel);
        ASSERT_NE(time, std::string::npos) << text;
        const double seconds = std::stod(text.substr(time + timeLabel.size()));
        EXPECT_GE(seconds, 0.0);
        EXPECT_LE(seconds, 0.04);
        if (frames == 0) {
            EXPECT_EQ(seconds, 0.0);
        }
    }
}

// The shipped demo builds its scene from its script, and every sprite is queued for drawing each frame.
TEST(Runner, RunsTheDemoContent) {
    std::ostringstream out;
    shell::RunnerOptions options;
    options.frames = 3;
    options.fps = 0;
    EXPECT_EQ(shell::Runner(options).run(out), 0) << out.str();
    EXPECT_NE(out.str().find("demo 'ring' with 12 sprites"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("last frame queued 12 sprites"), std::string::npos) << out.str();
}

TEST(Runner, ADemoThatCannotBeLoadedEndsWithAnError) {
    kr::test::TempDir dir;
    // A script that is a folder instead of a file.
    dir.write("demo_folder/scripts/demo.lua/inside.lua", "return {}");
    {
        std::ostringstream out;
        shell::RunnerOptions options;
        options.frames = 1;
        options.fps = 0;
        options.demo_dir = dir.file("demo_folder");
        EXPECT_EQ(shell::Runner(options).run(out), 1);
        EXPECT_NE(
            out.str().find("cannot read " + dir.file("demo_folder/scripts/demo.lua") + ": Is a directory"),
            std::string::npos)
            << out.str();
    }
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "scripts/demo.lua: No such file or directory"},
        {"return 42", "must return a table"},
        {"return { sprite_count = 3, world_width = 10, world_height = 10 }", "must give a function 'place'"},
        {"return { sprite_count = -1, world_width = 10, world_height = 10, place = function() end }",
         "'sprite_count' must be"},
        {"return { sprite_count = 1, world_width = 0, world_height = 10, place = function() end }",
         "must be positive"},
        {"error('broken demo')", "failed to run: demo_"},
        {"\nlocal x = = 1", "failed to run: demo_"},
        {"\nlocal x = = 1", ":2: unexpected symbol near '='"},
        {"return string.dump(function() end)", "must return a table"},
        // The settings table's metatable raises on every read.
        {"return setmetatable({}, { __index = function() error('hostile settings', 0) end })",
         "must give a function 'place'"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string folder = "demo" + std::to_string(i);
        if (!cases[i].first.empty()) {
            dir.write(folder + "/scripts/demo.lua", cases[i].first);
        }
        std::ostringstream out;
        shell::RunnerOptions options;
        options.frames = 1;
        options.fps = 0;
        options.demo_dir = dir.file(folder);
        EXPECT_EQ(shell::Runner(options).run(out), 1) << cases[i].first;
        EXPECT_NE(out.str().find(cases[i].second), std::string::npos) << out.str();
    }
}

// Every binding there is reaches the demo's script: the geometry classes too.
TEST(Runner, TheDemoScriptSeesEveryBinding) {
    kr::test::TempDir dir;
    dir.write("scripts/demo.lua",
              "local area = AABB(v2f(320, 480), v2f(0, 0))\n"
              "return { sprite_count = 1, world_width = area.width, world_height = area.height,"
              "         place = function(s) s.x = Plane(v3f(0, 1, 0), v3f(0, 0, 0)):getDistance(v3f(0, 5, "
              "0)) end }");
    std::ostringstream out;
    shell::RunnerOptions options;
    options.frames = 1;
    options.fps = 0;
    options.demo_dir = dir.path();
    EXPECT_EQ(shell::Runner(options).run(out), 0) << out.str();
}

// Hostile demo scripts: each is reported, and the runner steps its frames and shuts down as usual.
TEST(Runner, HostileDemoScriptsAreReportedAndTheFramesGoOn) {
    struct Case {
        std::string place;
        std::vector<std::string> reports;
    };
    const std::vector<Case> cases = {
        // Native code reads the table the script was given, through a metamethod that raises.
        {"function(s) setmetatable(s, { __index = function() error('hostile read', 0) end }) end",
         {"hostile read"}},
        {"function() while true do end end",
         {"script stopped: the call ran past its time budget of 0.05 s",
          "DemoScene::update - WARNING - the demo script was stopped; the scene stays as it is"}},
        {"function() local t = {} while true do t[#t + 1] = { 1, 2, 3 } end end",
         {"not enough memory", "the script heap reached its cap of 8388608 bytes"}},
        {"function() local function f() coroutine.wrap(f)() end f() end",
         {"coroutines nested more than 200 deep"}},
    };
    engine::lua::ScriptLimits limits;
    limits.time_budget = 0.05;
    limits.heap_cap = std::size_t{8} << 20;
    engine::lua::LuaState::instance().setLimits(limits);
    for (const Case& c : cases) {
        kr::test::TempDir dir;
        dir.write(
            "scripts/demo.lua",
            "return { sprite_count = 1, world_width = 10, world_height = 10, place = " + c.place + " }");
        dbg::PrintCapture capture;
        std::ostringstream out;
        shell::RunnerOptions options;
        options.frames = 3;
        options.fps = 0;
        options.demo_dir = dir.path();
        EXPECT_EQ(shell::Runner(options).run(out), 0) << out.str();
        EXPECT_NE(out.str().find("frame count 3"), std::string::npos) << out.str();
        for (const std::string& report : c.reports) {
            bool found = false;
            for (const std::string& message : capture.messages()) {
                found = found || message.find(report) != std::string::npos;
            }
            EXPECT_TRUE(found) << c.place << "\n  missing: " << report;
        }
    }
    engine::lua::LuaState::instance().setLimits(engine::lua::ScriptLimits());
}

// A script error while placing a sprite is reported and the frame goes on.
TEST(Runner, ScriptErrorsInTheDemoDoNotStopTheFrames) {
    kr::test::TempDir dir;
    dir.write("scripts/demo.lua",
              "return { sprite_count = 2, world_width = 10, world_height = 10,"
              "         place = function(s, i, t) if i == 1 then error('bad sprite') end s.x = 1 end }");
    dbg::PrintCapture capture;
    std::ostringstream out;
    shell::RunnerOptions options;
    options.frames = 2;
    options.fps = 0;
    options.demo_dir = dir.path();
    EXPECT_EQ(shell::Runner(options).run(out), 0) << out.str();
    EXPECT_NE(out.str().find("frame count 2"), std::string::npos) << out.str();
    EXPECT_TRUE(capture.contains("bad sprite"));
}

}  // namespace
