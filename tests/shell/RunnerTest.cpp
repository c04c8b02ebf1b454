#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/archon/ScriptsArchonDbSecurityProvider.h"
#include "engine/core/dbg/Print.h"
#include "engine/files/Archon.h"
#include "engine/files/ArchonBuildConfiguration.h"
#include "engine/files/MD5.h"
#include "engine/files/VerifiedFile.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/ScriptLimits.h"
#include "engine/storage/SecureFileStorageBackend.h"
#include "game/GameOptions.h"
#include "game/UserData.h"
#include "shell/Runner.h"
#include "tests/support/DemoPackages.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/Python.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/support/Xvfb.h"
#include "tools/archondb/PackageDescription.h"
#include "tools/archondb/PackageWriter.h"

namespace {

// The runner keeps its launch record and its documents in the user's data folder: every test of this
// program gets folders of its own instead. And it opens a window on the user's display, where a run
// without --frames lasts until the window is closed: the tests have no display but their own Xvfb.
class PrivateFoldersNoDisplay : public ::testing::Environment {
public:
    void SetUp() override {
        m_dir = std::make_unique<kr::test::TempDir>();
        m_environment = std::make_unique<kr::test::ScopedEnvironment>(
            std::map<std::string, std::optional<std::string>>{{"XDG_DATA_HOME", m_dir->file("data")},
                                                              {"XDG_CACHE_HOME", m_dir->file("cache")},
                                                              {"DISPLAY", std::nullopt},
                                                              {"WAYLAND_DISPLAY", std::nullopt}});
    }
    void TearDown() override {
        m_environment.reset();
        m_dir.reset();
    }

private:
    std::unique_ptr<kr::test::TempDir> m_dir;
    std::unique_ptr<kr::test::ScopedEnvironment> m_environment;
};

[[maybe_unused]] ::testing::Environment* const kPrivateFoldersNoDisplay =
    ::testing::AddGlobalTestEnvironment(new PrivateFoldersNoDisplay);

using kr::test::demoPackages;
using kr::test::ExtraFile;

TEST(RunnerOptions, ParsesTheCommandLine) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        std::uint32_t frames;
        bool verbose;
        std::uint32_t fps = 60;
        std::string demo = shell::RunnerOptions::defaultPackagesDir();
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
        {{"--demo", "/some/where", "--no-demo"}, false, 0, false},
        {{"--no-demo", "--demo", "/some/where"}, false, 0, false},
        {{"--script-time-budget", "0.5", "--script-heap", "64"}, true, 60, false},
        {{"--script-time-budget", "-1"}, false, 0, false},
        {{"--script-time-budget", "nan"}, false, 0, false},
        {{"--script-time-budget"}, false, 0, false},
        {{"--script-heap", "1.5"}, false, 0, false},
        {{"--max-sprites", "20000", "--script-jit"}, true, 60, false},
        {{"--max-sprites", "-5"}, false, 0, false},
        {{"--time-step", "0.0625"}, true, 60, false},
        {{"--time-step", "-0.1"}, false, 0, false},
        {{"--time-step", "2"}, false, 0, false},
        {{"--time-step"}, false, 0, false},
        {{"--gles", "2", "--frames", "3"}, true, 3, false},
        {{"--gles", "1", "--headless"}, true, 60, false},
        {{"--gles"}, false, 0, false},
        {{"--gles", "3"}, false, 0, false},
        {{"--gles", "1.1"}, false, 0, false},
        {{"--gles", ""}, false, 0, false},
        {{"--gles", "--headless"}, false, 0, false},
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
            EXPECT_EQ(options->headless,
                      std::find(c.args.begin(), c.args.end(), "--headless") != c.args.end());
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
    std::string error;
    const auto limited =
        shell::parseRunnerOptions({"--script-time-budget", "0.5", "--script-heap", "64"}, error);
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited->script_time_budget, 0.5);
    EXPECT_EQ(limited->script_heap_megabytes, 64U);
    EXPECT_FALSE(limited->script_jit);
    EXPECT_EQ(limited->max_sprites, 1000U);
    const auto raised = shell::parseRunnerOptions({"--max-sprites", "20000", "--script-jit"}, error);
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->max_sprites, 20000U);
    EXPECT_TRUE(raised->script_jit);
    EXPECT_EQ(raised->time_step, 0.0);
    const auto stepped = shell::parseRunnerOptions({"--time-step", "0.0625"}, error);
    ASSERT_TRUE(stepped);
    EXPECT_EQ(stepped->time_step, 0.0625);
    EXPECT_EQ(stepped->gles_version, 2);
    const auto fixedFunction = shell::parseRunnerOptions({"--gles", "1"}, error);
    ASSERT_TRUE(fixedFunction);
    EXPECT_EQ(fixedFunction->gles_version, 1);
    EXPECT_FALSE(shell::parseRunnerOptions({"--gles", "3"}, error));
    EXPECT_EQ(error, "--gles needs a version, 1 or 2, got '3'");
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

// The shipped demo, read from the packages the build made in the bundle, builds its scene from its
// script, and every sprite is queued for drawing each frame, beside the sky plane, the hills, the rails
// and the stars.
TEST(Runner, RunsTheDemoContentOfTheBundlesPackages) {
    const kr::test::ScopedEnvironment bundle({{"KR_BUNDLE_DIR", std::string(KR_BUNDLE_OUTPUT)}});
    std::ostringstream out;
    shell::RunnerOptions options;
    options.frames = 3;
    options.fps = 0;
    EXPECT_EQ(options.demo_dir, KR_BUNDLE_OUTPUT);
    EXPECT_EQ(shell::Runner(options).run(out), 0) << out.str();
    EXPECT_NE(out.str().find("demo 'ring' with 12 sprites"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("last frame queued 16 draws, 12 of them sprites"), std::string::npos)
        << out.str();

    // All three packages are mounted, in the configuration the device chose, and the shipped script
    // passed the check of the shipped table.
    auto& archon = engine::Archon::instance();
    EXPECT_TRUE(
        dynamic_cast<const engine::VerifiedFile*>(archon.open(engine::URI("scripts", "demo.lua")).get()));
    EXPECT_EQ(archon.getSubConfig(), "low-quality");
    EXPECT_TRUE(archon.open(engine::URI("engine", "localization/lstrings.lstrings")));
    EXPECT_TRUE(archon.getLocalizedString("demo.title"));
    std::string ring;
    const auto file = archon.open(engine::URI("assets", "ring.json"));
    ASSERT_TRUE(file);
    file->readAll(ring);
    std::ifstream source(KR_DEMO_SOURCE_DIR "/assets/low-quality/ring.json", std::ios::binary);
    EXPECT_EQ(ring, std::string(std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>()));
}

TEST(Runner, ADemoThatCannotBeLoadedEndsWithAnError) {
    kr::test::TempDir dir;
    {
        std::ostringstream out;
        shell::RunnerOptions options;
        options.frames = 1;
        options.fps = 0;
        options.demo_dir = dir.file("nothing");
        EXPECT_EQ(shell::Runner(options).run(out), 1);
        // The file that is missing, and where the built packages are.
        EXPECT_NE(out.str().find("runner: demo: no package file " + dir.file("nothing") +
                                 "/engine.archondb/manifest.db; the build writes the demo's packages into " +
                                 shell::RunnerOptions::defaultDemoDir() + "\n"),
                  std::string::npos)
            << out.str();
    }
    {
        // A package whose manifest is there but is not one.
        const std::string packages = demoPackages(dir, "broken", "return {}");
        std::filesystem::remove(packages + "/scripts.archondb/manifest.db");
        dir.write("broken/packages/scripts.archondb/manifest.db", "not a manifest");
        std::ostringstream out;
        shell::RunnerOptions options;
        options.frames = 1;
        options.fps = 0;
        options.demo_dir = packages;
        EXPECT_EQ(shell::Runner(options).run(out), 1);
        EXPECT_NE(out.str().find("runner: demo: the package 'scripts' of " + packages +
                                 " did not mount (see --verbose)\n"),
                  std::string::npos)
            << out.str();
    }
    {
        // The script's stored file replaced by a folder.
        const std::string packages = demoPackages(dir, "folder", "return {}");
        std::filesystem::remove(packages + "/scripts.archondb/demo.lua");
        std::filesystem::create_directories(packages + "/scripts.archondb/demo.lua");
        dbg::PrintCapture capture;
        std::ostringstream out;
        shell::RunnerOptions options;
        options.frames = 1;
        options.fps = 0;
        options.demo_dir = packages;
        EXPECT_EQ(shell::Runner(options).run(out), 1);
        EXPECT_NE(out.str().find("cannot read scripts://demo.lua"), std::string::npos) << out.str();
        EXPECT_TRUE(capture.contains(
            "CocoaDirectoryArchonDb::openPath - WARNING - 'demo.lua' of 'scripts' is not a file"));
    }
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "cannot read scripts://demo.lua: it is missing or its package refused it"},
        {"return 42", "must return a table"},
        {"return { sprite_count = 3, world_width = 10, world_height = 10 }",
         "must give a function 'place_sprites' or 'place'"},
        {"return { sprite_count = -1, world_width = 10, world_height = 10, place = function() end }",
         "'sprite_count' must be"},
        {"return { sprite_count = 1, world_width = 0, world_height = 10, place = function() end }",
         "must be positive"},
        {"error('broken demo')", "failed to run: scripts://demo.lua:1: broken demo"},
        {"\nlocal x = = 1", "failed to run: scripts://demo.lua:2: unexpected symbol near '='"},
        {"return string.dump(function() end)", "must return a table"},
        // The settings table's metatable raises on every read.
        {"return setmetatable({}, { __index = function() error('hostile settings', 0) end })",
         "must give a function 'place_sprites' or 'place'"},
        // The described parts, each of the wrong shape.
        {"return { sprite_count = 0, world_width = 10, world_height = 10, place = function() end, hills = 5 "
         "}",
         "demo: 'hills' must be a table"},
        {"return { sprite_count = 0, world_width = 10, world_height = 10, place = function() end,"
         " hills = { vertices = {0, 0, 1, 1, 1} } }",
         "demo: 'hills.vertices' must be a list of numbers, 15 an item"},
        {"return { sprite_count = 0, world_width = 10, world_height = 10, place = function() end,"
         " rails = { segments = {0, 0, 1, 'x'} } }",
         "demo: 'rails.segments' must be a list of numbers, 4 an item"},
        {"return { sprite_count = 0, world_width = 10, world_height = 10, place = function() end,"
         " rails = { segments = {0, 0, 1, 0/0} } }",
         "demo: 'rails.segments' must be a list of numbers, 4 an item"},
        {"return { sprite_count = 0, world_width = 10, world_height = 10, place = function() end,"
         " rails = { segments = {0, 0, 1, 1}, width = 0 } }",
         "demo: 'rails.width' must be a positive number"},
        {"return { sprite_count = 0, world_width = 10, world_height = 10, place = function() end,"
         " stars = { points = {0, 0}, color = {1, 1} } }",
         "demo: 'stars.color' must be {r, g, b, a}"},
        {"return { sprite_count = 0, world_width = 10, world_height = 10, place = function() end,"
         " stars = { points = {0, 0}, z = 'near' } }",
         "demo: 'stars.z' must be a number"},
        {"return { sprite_count = 0, world_width = 10, world_height = 10, place = function() end,"
         " sky = { texture = 3 } }",
         "demo: 'sky' must be {texture = URI, color = {r, g, b}}"},
        // A part whose metatable would raise is read raw: its fields are simply not there.
        {"return { sprite_count = 0, world_width = 10, world_height = 10, place = function() end,"
         " stars = setmetatable({}, { __index = function() error('hostile part', 0) end }) }",
         "demo: 'stars.points' must be a list of numbers"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string folder = "demo" + std::to_string(i);
        std::ostringstream out;
        shell::RunnerOptions options;
        options.frames = 1;
        options.fps = 0;
        options.demo_dir =
            demoPackages(dir, folder, cases[i].first.empty() ? std::nullopt : std::optional(cases[i].first));
        EXPECT_EQ(shell::Runner(options).run(out), 1) << cases[i].first;
        EXPECT_NE(out.str().find(cases[i].second), std::string::npos) << out.str();
    }
    // The sprite limit is the runner's setting.
    const std::string limited = demoPackages(
        dir, "limited",
        "return { sprite_count = 4, world_width = 10, world_height = 10, place = function() end }");
    for (const std::uint32_t limit : {3U, 4U}) {
        std::ostringstream out;
        shell::RunnerOptions options;
        options.frames = 1;
        options.fps = 0;
        options.max_sprites = limit;
        options.demo_dir = limited;
        EXPECT_EQ(shell::Runner(options).run(out), limit < 4 ? 1 : 0) << out.str();
        if (limit < 4) {
            EXPECT_NE(out.str().find("'sprite_count' must be a number from 0 to 3"), std::string::npos)
                << out.str();
        }
    }
}

// The shipped packages with one byte of the demo script changed: the script is refused.
TEST(Runner, AChangedDemoScriptIsRefused) {
    kr::test::TempDir dir;
    for (const std::string package : {"engine", "scripts", "assets"}) {
        std::filesystem::copy(KR_BUNDLE_OUTPUT "/" + package + ".archondb", dir.file(package + ".archondb"),
                              std::filesystem::copy_options::recursive);
    }
    std::string script = dir.read("scripts.archondb/demo.lua");
    ASSERT_FALSE(script.empty());
    script[script.size() / 2] ^= 0x01;
    dir.write("scripts.archondb/demo.lua", script);
    dbg::PrintCapture capture;
    std::ostringstream out;
    shell::RunnerOptions options;
    options.frames = 1;
    options.fps = 0;
    options.demo_dir = dir.path();
    EXPECT_EQ(shell::Runner(options).run(out), 1);
    EXPECT_NE(out.str().find("cannot read scripts://demo.lua"), std::string::npos) << out.str();
    EXPECT_TRUE(
        capture.contains("ScriptsArchonDbSecurityProvider::validate - WARNING - 'demo.lua' does not match "
                         "its digest"));
}

// Every binding there is reaches the demo's script: the geometry classes too.
TEST(Runner, TheDemoScriptSeesEveryBinding) {
    kr::test::TempDir dir;
    const std::string packages = demoPackages(
        dir, "demo",
        "local area = AABB(v2f(320, 480), v2f(0, 0))\n"
        "return { sprite_count = 1, world_width = area.width, world_height = area.height,"
        "         place = function(s) s.x = Plane(v3f(0, 1, 0), v3f(0, 0, 0)):getDistance(v3f(0, 5, "
        "0)) end }");
    std::ostringstream out;
    shell::RunnerOptions options;
    options.frames = 1;
    options.fps = 0;
    options.demo_dir = packages;
    EXPECT_EQ(shell::Runner(options).run(out), 0) << out.str();
}

// A compiled module (the VM's own bytecode) loads from the package whose provider checked it, and
// from no other.
TEST(Runner, CompiledModulesLoadOnlyFromAPackageThatVerifiedThem) {
    kr::test::TempDir dir;
    dir.write("shapes.lua", "return { count = 5 }");
    ASSERT_EQ(kr::test::runCommand(kr::test::shellQuote(kr::test::luajitPath()) + " -b " +
                                   kr::test::shellQuote(dir.file("shapes.lua")) + " " +
                                   kr::test::shellQuote(dir.file("shapes.luc")))
                  .exit_code,
              0);
    const std::string compiled = dir.read("shapes.luc");
    const std::string script =
        "local shapes = require 'shapes'\n"
        "return { sprite_count = shapes.count, world_width = 10, world_height = 10, place = function() end }";
    const struct {
        const char* package;
        int status;
        const char* report;
    } cases[] = {
        {"assets", 1,
         "assets://shapes.luc: a module loads only from a package whose security provider verified it"},
        {"scripts", 0, "with 5 sprites"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        shell::RunnerOptions options;
        options.frames = 1;
        options.fps = 0;
        options.demo_dir = demoPackages(dir, c.package, script, {{c.package, "shapes.luc", compiled}});
        EXPECT_EQ(shell::Runner(options).run(out), c.status) << c.package;
        EXPECT_NE(out.str().find(c.report), std::string::npos) << out.str();
    }
}

// The "assets" package has no security provider: a module of the same name there does not shadow
// the "scripts" package's, and one that only "assets" holds is refused.
TEST(Runner, ModulesOfTheUnguardedPackageNeitherShadowNorAdd) {
    kr::test::TempDir dir;
    const std::string script =
        "local shapes = require 'shapes'\n"
        "return { sprite_count = shapes.count, world_width = 10, world_height = 10, place = function() end }";
    const struct {
        const char* folder;
        std::vector<ExtraFile> modules;
        int status;
        const char* report;
    } cases[] = {
        // First: the packages of every run stay mounted, and older ones still answer.
        {"assets-only",
         {{"assets", "shapes.lua", "return { count = 7 }"}},
         1,
         "assets://shapes.lua: a module loads only from a package whose security provider verified it"},
        {"both",
         {{"scripts", "shapes.lua", "return { count = 5 }"},
          {"assets", "shapes.lua", "return { count = 7 }"}},
         0,
         "with 5 sprites"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        shell::RunnerOptions options;
        options.frames = 1;
        options.fps = 0;
        options.demo_dir = demoPackages(dir, c.folder, script, c.modules);
        EXPECT_EQ(shell::Runner(options).run(out), c.status) << c.folder;
        EXPECT_NE(out.str().find(c.report), std::string::npos) << out.str();
    }
}

// A module of the "scripts" package is verified, so it compiles, and an endless loop in it never
// sees the time budget's hook: ten budgets on, the program ends with the reason and exit code 1
// instead of hanging. The alarm ends a child that nothing stopped.
TEST(RunnerDeathTest, AnEndlessLoopInAVerifiedModuleEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    kr::test::TempDir dir;
    const std::string packages = demoPackages(
        dir, "demo",
        "local spin = require 'spin'\n"
        "return { sprite_count = 1, world_width = 10, world_height = 10, place = function() spin.run() end }",
        {{"scripts", "spin.lua", "return { run = function() local i = 0 while true do i = i + 1 end end }"}});
    EXPECT_EXIT(
        {
            ::alarm(60);
            engine::lua::ScriptLimits limits;
            limits.time_budget = 0.05;
            engine::lua::LuaState::instance().setLimits(limits);
            std::ostringstream out;
            shell::RunnerOptions options;
            options.frames = 3;
            options.fps = 0;
            options.demo_dir = packages;
            (void)shell::Runner(options).run(out);
            std::_Exit(2);
        },
        ::testing::ExitedWithCode(1),
        "script stopped: the call ran past ten times its time budget of 0.05 s, in compiled code that cannot "
        "be stopped; the program ends");
}

// Hostile demo scripts: each is reported, and the runner steps its frames and shuts down as usual.
TEST(Runner, HostileDemoScriptsAreReportedAndTheFramesGoOn) {
    struct Case {
        std::string place;
        std::vector<std::string> reports;
        // Only the runaway loops meet the short budget; the others must meet their own limit first,
        // however slowly a loaded machine runs them.
        double time_budget = 10.0;
        std::string key = "place";
    };
    const std::vector<Case> cases = {
        // Native code reads the table the script was given, through a metamethod that raises.
        {"function(s) setmetatable(s, { __index = function() error('hostile read', 0) end }) end",
         {"hostile read"}},
        {"function() while true do end end",
         {"script stopped: the call ran past its time budget of 0.05 s",
          "DemoScene::update - WARNING - the demo script was stopped; the scene stays as it is"},
         0.05},
        {"function() local t = {} while true do t[#t + 1] = { 1, 2, 3 } end end",
         {"not enough memory", "the script heap reached its cap of 8388608 bytes"}},
        {"function() local function f() coroutine.wrap(f)() end f() end",
         {"coroutines nested more than 200 deep"}},
        // The one call a frame: native code reads the array raw, so a metatable that raises and
        // slots of the wrong type go unread; an error and a runaway loop are reported as above.
        {"function(v) setmetatable(v, { __index = function() error('hostile read', 0) end })\n"
         "    for i = 1, 8 do v[i] = nil end v[2] = 'up' v[9] = {} end",
         {},
         10.0,
         "place_sprites"},
        {"function() error('broken frame', 0) end", {"broken frame"}, 10.0, "place_sprites"},
        {"function() while true do end end",
         {"script stopped: the call ran past its time budget of 0.05 s",
          "DemoScene::update - WARNING - the demo script was stopped; the scene stays as it is"},
         0.05,
         "place_sprites"},
    };
    for (const Case& c : cases) {
        engine::lua::ScriptLimits limits;
        limits.time_budget = c.time_budget;
        limits.heap_cap = std::size_t{8} << 20;
        engine::lua::LuaState::instance().setLimits(limits);
        kr::test::TempDir dir;
        const std::string packages =
            demoPackages(dir, "demo",
                         "return { sprite_count = 1, world_width = 10, world_height = 10, " + c.key + " = " +
                             c.place + " }");
        dbg::PrintCapture capture;
        std::ostringstream out;
        shell::RunnerOptions options;
        options.frames = 3;
        options.fps = 0;
        options.demo_dir = packages;
        EXPECT_EQ(shell::Runner(options).run(out), 0) << out.str();
        EXPECT_NE(out.str().find("frame count 3"), std::string::npos) << out.str();
        if (c.reports.empty()) {
            EXPECT_NE(out.str().find("runner: 0 script errors"), std::string::npos) << c.place << "\n"
                                                                                    << out.str();
        }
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
// A script error while placing a sprite is reported with the script's file and line, once a frame
// however many sprites raise it, and counted; the frames go on.
TEST(Runner, ScriptErrorsInTheDemoAreReportedOnceAFrameAndCounted) {
    kr::test::TempDir dir;
    const std::string packages =
        demoPackages(dir, "demo",
                     "return { sprite_count = 4, world_width = 10, world_height = 10,\n"
                     "         place = function(s, i, t)\n"
                     "             if i >= 2 then error('bad sprite') end\n"
                     "             if i == 1 then error('odd sprite ' .. tostring(t > 0)) end\n"
                     "             s.x = 1\n"
                     "         end }");
    dbg::PrintCapture capture;
    std::ostringstream out;
    shell::RunnerOptions options;
    options.frames = 2;
    options.fps = 0;
    options.demo_dir = packages;
    EXPECT_EQ(shell::Runner(options).run(out), 0) << out.str();
    EXPECT_NE(out.str().find("frame count 2"), std::string::npos) << out.str();
    // The scene places its sprites once when it is built, then in each of the two frames.
    const std::string text = out.str();
    const auto count = [&text](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count("runner: script error: scripts://demo.lua:3: bad sprite\n"), 3U) << text;
    EXPECT_EQ(count("script error: scripts://demo.lua:4: odd sprite false\n"), 1U) << text;
    EXPECT_EQ(count("script error: scripts://demo.lua:4: odd sprite true\n"), 2U) << text;
    EXPECT_NE(text.find("runner: 9 script errors\n"), std::string::npos) << text;
    EXPECT_TRUE(capture.contains("scripts://demo.lua:3: bad sprite"));
}

// A script given as text takes the place of the packages' script; its errors name it "demo.lua".
TEST(Runner, ADemoScriptGivenAsTextTakesThePlaceOfThePackagesScript) {
    shell::RunnerOptions options;
    options.headless = true;
    options.frames = 2;
    options.fps = 0;
    options.demo_dir.clear();
    options.demo_script =
        "return { title = 'given', sprite_count = 2, world_width = 10, world_height = 10,\n"
        "         place_sprites = function() error('placed') end }";
    std::ostringstream out;
    EXPECT_EQ(shell::Runner(options).run(out), 0) << out.str();
    EXPECT_NE(out.str().find("runner: demo 'given' with 2 sprites"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("runner: script error: demo.lua:2: placed"), std::string::npos) << out.str();
    // Once when the scene is built, then once a frame.
    EXPECT_NE(out.str().find("runner: 3 script errors"), std::string::npos) << out.str();
}

// Without a display the runner runs headless and says so; with --headless it says nothing.
TEST(Runner, RunsHeadlessWithoutADisplay) {
    const kr::test::ScopedEnvironment noDisplay(
        {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
    std::ostringstream out;
    shell::RunnerOptions options;
    options.frames = 1;
    options.fps = 0;
    options.demo_dir.clear();
    options.headless = false;
    EXPECT_EQ(shell::Runner(options).run(out), 0) << out.str();
    EXPECT_NE(out.str().find("runner: no display; running headless\n"), std::string::npos) << out.str();
    options.headless = true;
    std::ostringstream quiet;
    EXPECT_EQ(shell::Runner(options).run(quiet), 0);
    EXPECT_EQ(quiet.str().find("headless"), std::string::npos);
}

// The demo from the bundle's packages, with the start-up's timing line; --png holds the last frame as
// the framebuffer had it (read back by ImageMagick), --stats a header and one row for each of the
// frames.
TEST(Runner, WritesTheLastFrameAndTheFrameStatistics) {
    const kr::test::ScopedEnvironment bundle({{"KR_BUNDLE_DIR", std::string(KR_BUNDLE_OUTPUT)}});
    const kr::test::TempDir dir;
    std::string error;
    const auto options =
        shell::parseRunnerOptions({"--demo", KR_BUNDLE_OUTPUT, "--headless", "--frames", "4", "--fps", "0",
                                   "--png", dir.file("last.png"), "--stats", dir.file("s.csv")},
                                  error);
    ASSERT_TRUE(options) << error;
    std::ostringstream out;
    const mode_t umask = ::umask(022);
    ASSERT_EQ(shell::Runner(*options).run(out), 0) << out.str();
    ::umask(umask);
    const std::string text = out.str();
    const std::string timing = "runner: Archon initialization and manifest processing took: ";
    const auto at = text.find(timing);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_GE(std::stod(text.substr(at + timing.size())), 0.0);
    EXPECT_NE(text.find(" seconds\nrunner: demo 'ring' with 12 sprites"), std::string::npos) << text;

    // The corner shows the sky plane's picture at its top-left pixel, as ImageMagick reads the
    // picture; nothing else draws near the corners.
    const std::string format =
        " -format '%w %h %[fx:round(255*p{0,0}.r)] %[fx:round(255*p{0,0}.g)] %[fx:round(255*p{0,0}.b)]\\n' "
        "info:";
    const auto sky = kr::test::runCommand(
        "convert " + kr::test::shellQuote(KR_DEMO_SOURCE_DIR "/assets/sky.png") + format);
    const auto image = kr::test::runCommand("convert " + kr::test::shellQuote(dir.file("last.png")) + format);
    ASSERT_EQ(sky.output.substr(0, 4), "3 6 ");
    EXPECT_EQ(image.output, "320 480 " + sky.output.substr(4));
    // The picture is the frame as it showed, opaque, and the file has the mode of any other output.
    EXPECT_EQ(
        kr::test::runCommand("identify -format %[channels] " + kr::test::shellQuote(dir.file("last.png")))
            .output,
        "srgb");
    struct stat info {};
    ASSERT_EQ(::stat(dir.file("last.png").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644U);
    const std::string rows = kr::test::runPython(
        "import csv\n"
        "rows = list(csv.reader(open('" +
        dir.file("s.csv") +
        "')))\n"
        "print('|'.join(rows[0]))\n"
        "print(' '.join(r[0] for r in rows[1:]))\n"
        "print(all(float(r[2]) >= float(r[1]) and abs(float(r[3]) - (float(r[2]) - float(r[1]))) < 1e-6 and "
        "int(r[7]) >= 14 and r[8] == ' 0' for r in rows[1:]))\n");
    EXPECT_EQ(
        rows,
        "Frame Number| Start| End| Duration| Stats Cost | Lua Mem (kb)| Resource Mem (kb)| Scene Actors| "
        "Window Actors\n0 1 2 3\nTrue\n");
    EXPECT_FALSE(shell::parseRunnerOptions({"--png"}, error));
    EXPECT_FALSE(shell::parseRunnerOptions({"--stats", ""}, error));
}

// Each run draws into a graphics context of its own: a second run in the same process, at the same
// time step, draws the very frame the first drew (and a whole scene, not one colour).
TEST(Runner, ASecondRunInTheProcessDrawsTheSameFrame) {
    const kr::test::ScopedEnvironment bundle({{"KR_BUNDLE_DIR", std::string(KR_BUNDLE_OUTPUT)}});
    const kr::test::TempDir dir;
    std::vector<std::string> frames;
    for (const std::string name : {"first.png", "second.png"}) {
        std::string error;
        const auto options =
            shell::parseRunnerOptions({"--demo", KR_BUNDLE_OUTPUT, "--headless", "--frames", "3", "--fps",
                                       "0", "--time-step", "0.0625", "--png", dir.file(name)},
                                      error);
        ASSERT_TRUE(options) << error;
        std::ostringstream out;
        ASSERT_EQ(shell::Runner(*options).run(out), 0) << out.str();
        const std::string file = kr::test::shellQuote(dir.file(name));
        frames.push_back(kr::test::runCommand("convert " + file + " -depth 8 rgb:- | md5sum").output);
        const auto colours = kr::test::runCommand("convert " + file + " -format %k info:");
        EXPECT_GT(std::stoi(colours.output), 100) << name;
    }
    EXPECT_EQ(frames[0], frames[1]);
}

// The runner program in a folder of its own with private data folders and the bundle's packages,
// running the demo: the command line up to the program's arguments, after `environment`
// (assignments) and started by `launcher`.
std::string runnerCommand(const kr::test::TempDir& dir, const std::string& environment,
                          const std::string& launcher = "") {
    return "cd " + kr::test::shellQuote(dir.path()) +
           " && export XDG_DATA_HOME=" + kr::test::shellQuote(dir.file("data")) +
           " XDG_CACHE_HOME=" + kr::test::shellQuote(dir.file("cache")) +
           " KR_BUNDLE_DIR=" + kr::test::shellQuote(KR_BUNDLE_OUTPUT) + " " + environment + "; " + launcher +
           kr::test::shellQuote(std::string(KR_BUNDLE_OUTPUT) + "/runner") + " --demo " +
           kr::test::shellQuote(KR_BUNDLE_OUTPUT);
}

// The end-of-run report of the shipped demo, whatever the number of frames: the last frame queued
// the whole scene, or nothing when the run ended before the first frame.
void expectDemoReport(const std::string& text) {
    const auto stepped = text.find("runner: stepped ");
    ASSERT_NE(stepped, std::string::npos) << text;
    const unsigned long frames = std::stoul(text.substr(stepped + 16));
    EXPECT_NE(text.find("runner: frame count " + std::to_string(frames) + ", last frame time "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(frames == 0 ? "runner: last frame queued 0 draws, 0 of them sprites\n"
                                    : "runner: last frame queued 16 draws, 12 of them sprites\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("runner: 0 script errors\n"), std::string::npos) << text;
}

// A headless run stopped by SIGINT or SIGTERM before its frames are done says so and reports its end;
// a --png it did not reach is reported as not written.
TEST(Runner, AStoppedHeadlessRunReportsItsEnd) {
    const struct {
        const char* signal;
        std::string options;
        int status;
        std::string png;
    } cases[] = {
        {"INT", "", 0, ""},
        {"TERM", " --png last.png", 1,
         "runner: --png: nothing written, the run stopped before its last frame\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        const kr::test::TempDir dir;
        const auto run = kr::test::runCommand(
            runnerCommand(dir, "", "env --default-signal=INT ") + " --headless --frames 1000000" + c.options +
            " > out.txt 2>&1 & pid=$!; until grep -q 'with 12 sprites' out.txt; do sleep 0.01; done; kill -" +
            c.signal + " $pid; wait $pid; echo status $?; cat out.txt; echo pictures $(ls | grep -c png)");
        const std::string& text = run.output;
        EXPECT_NE(text.find("status " + std::to_string(c.status) + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("runner: stopped by SIG" + std::string(c.signal) + "\n"), std::string::npos)
            << text;
        expectDemoReport(text);
        if (!c.png.empty()) {
            EXPECT_NE(text.find(c.png), std::string::npos) << text;
            EXPECT_NE(text.find("pictures 0\n"), std::string::npos) << text;
        }
    }
}

// A display variable that no server answers makes SDL fall back to its offscreen driver: the runner
// says so and runs headless, for the headless frame count when --frames does not say.
TEST(Runner, AStaleDisplayRunsHeadless) {
    std::string display;
    for (int number = 900; number < 1000 && display.empty(); ++number) {
        const std::string n = std::to_string(number);
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + n) &&
            !std::filesystem::exists("/tmp/.X" + n + "-lock")) {
            display = ":" + n;
        }
    }
    ASSERT_FALSE(display.empty());
    const kr::test::TempDir dir;
    const std::pair<std::string, std::string> cases[] = {
        {"DISPLAY=" + display, "runner: no display answers at DISPLAY=" + display},
        {"WAYLAND_DISPLAY=kr-no-such-display XDG_RUNTIME_DIR=" + kr::test::shellQuote(dir.path()),
         "runner: no display answers at WAYLAND_DISPLAY=kr-no-such-display"},
    };
    for (const auto& [environment, message] : cases) {
        SCOPED_TRACE(environment);
        const auto run =
            kr::test::runCommand(runnerCommand(dir, environment) + " --fps 0 2>&1; echo status $?");
        const std::string& text = run.output;
        EXPECT_NE(text.find(message + " (SDL's video driver is \"offscreen\", which shows nothing); running "
                                      "headless\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("runner: stepped 60 frames\n"), std::string::npos) << text;
        EXPECT_NE(text.find("status 0\n"), std::string::npos) << text;
    }
}

// A minimal game: its module "engine" notes each call it gets in the player's data (the worn
// costume's text, which starts as "ninja"), and counts the runs started.
constexpr const char* kGameModule = R"(
    local M = {}
    local function log(what)
        local data = UserData.instance()
        data:setWornCostume(data:getWornCostume() .. ',' .. what)
    end
    function M.bindEngine(e)
        e.lua = M
        log('bindEngine:' .. tostring(rawequal(e, g_engine) and GameEngine.exact_cast(e) ~= nil))
    end
    function M.initialize(self, e) log('initialize') end
    function M.created(self, e)
        log('created')
        local data = UserData.instance()
        data:setTotalRunsStarted(data:getTotalRunsStarted() + 1)
    end
    function M.suspend(self, e) log('suspend') end
    function M.resume(self, e) log('resume') end
    function M.destroy(self, e) log('destroy') end
    return M
)";

// What the anonymous player's store holds, read by the storage layer.
std::pair<std::string, std::int32_t> anonymousProgress(const kr::test::ProgramFolders& folders) {
    const engine::storage::SecureFileStorageBackend store(folders.documents() + "/userdata_game/defaultuser",
                                                          true, 1);
    return {store.getString("", "worn_costume", nullptr), store.getInt(0, "total_runs_started", nullptr)};
}

// The bundle holds the game's module: the runner runs the game instead of the demo, the module gets
// the engine and the lifecycle in start-up order, and what it stores is there at the next start.
TEST(Runner, RunsTheGameWhenThePackagesHoldItsModule) {
    kr::test::ProgramFolders folders;
    const std::string packages =
        demoPackages(folders.dir(), "game", std::nullopt, {{"scripts", "engine.lua", kGameModule}});
    shell::RunnerOptions options;
    options.frames = 3;
    options.fps = 0;
    options.demo_dir = packages;
    const std::string once = "ninja,bindEngine:true,initialize,created,destroy";
    for (int run = 1; run <= 2; ++run) {
        std::ostringstream out;
        EXPECT_EQ(shell::Runner(options).run(out), 0) << out.str();
        EXPECT_NE(out.str().find("runner: game of the module 'engine'\n"), std::string::npos) << out.str();
        EXPECT_NE(out.str().find("stepped 3 frames"), std::string::npos) << out.str();
        EXPECT_NE(out.str().find("runner: 0 script errors\n"), std::string::npos) << out.str();
        EXPECT_EQ(out.str().find("demo"), std::string::npos) << out.str();
        std::string expected = "ninja";
        for (int i = 0; i < run; ++i) {
            expected += once.substr(5);
        }
        EXPECT_EQ(anonymousProgress(folders), std::make_pair(expected, run));
    }
    // The stores went with the run.
    EXPECT_EQ(game::UserData::instance(), nullptr);
    EXPECT_EQ(game::GameOptions::instance(), nullptr);

    // A damaged store is set aside with the storage layer's message, and the game starts from the
    // defaults.
    const std::string file = folders.documents() + "/userdata_game/defaultuser";
    std::string bytes = folders.dir().read("data/Documents/userdata_game/defaultuser");
    bytes[bytes.size() - 2] = static_cast<char>(bytes[bytes.size() - 2] ^ 0x40);
    (void)folders.dir().write("data/Documents/userdata_game/defaultuser", bytes);
    {
        const dbg::PrintCapture capture;
        std::ostringstream out;
        EXPECT_EQ(shell::Runner(options).run(out), 0) << out.str();
        EXPECT_TRUE(capture.contains("SecureFileBackendData: Load failed -- checksum failed, bailing."));
        EXPECT_TRUE(capture.contains("kept the rejected file as " + file + ".rejected"));
    }
    EXPECT_EQ(anonymousProgress(folders), std::make_pair(once, 1));
    EXPECT_EQ(folders.dir().read("data/Documents/userdata_game/defaultuser.rejected"), bytes);
}

// The game's script errors are reported as the demo's are; a module that does not load ends the run.
TEST(Runner, TheGamesScriptErrorsAreReportedAndAModuleThatDoesNotLoadEndsTheRun) {
    kr::test::ProgramFolders folders;
    {
        const std::string packages = demoPackages(
            folders.dir(), "failing", std::nullopt,
            {{"scripts", "engine.lua",
              "local M = {} function M.bindEngine(e) e.lua = M end "
              "function M.created(self, e) local root = e:getRoot() root.lua = { tick = function() "
              "error('tick failed') end } error('created failed') end return M"}});
        shell::RunnerOptions options;
        options.frames = 4;
        options.fps = 0;
        options.demo_dir = packages;
        std::ostringstream out;
        EXPECT_EQ(shell::Runner(options).run(out), 0) << out.str();
        const std::string text = out.str();
        EXPECT_NE(text.find("runner: script error: engine.lua:1: created failed\n"), std::string::npos)
            << text;
        // Once for each distinct text, counted every time.
        const auto tick = text.find("tick failed");
        ASSERT_NE(tick, std::string::npos) << text;
        EXPECT_EQ(text.find("tick failed", tick + 1), std::string::npos) << text;
        EXPECT_NE(text.find("runner: 5 script errors\n"), std::string::npos) << text;
    }
    {
        const std::string packages =
            demoPackages(folders.dir(), "broken", std::nullopt, {{"scripts", "engine.lua", "return {"}});
        shell::RunnerOptions options;
        options.frames = 1;
        options.fps = 0;
        options.demo_dir = packages;
        std::ostringstream out;
        EXPECT_EQ(shell::Runner(options).run(out), 1) << out.str();
        EXPECT_NE(out.str().find("runner: game: the module 'engine' did not load: "), std::string::npos)
            << out.str();
        EXPECT_NE(out.str().find("engine.lua"), std::string::npos) << out.str();
    }
}

// A bad command line gets its reason and a pointer to --help, and --help anywhere the usage.
TEST(Runner, ABadCommandLineSaysWhyAndPointsAtHelp) {
    const std::string runner = kr::test::shellQuote(std::string(KR_BUNDLE_OUTPUT) + "/runner");
    const std::pair<std::string, std::string> cases[] = {
        {" --bogus", "runner: unknown option '--bogus'\n"},
        {" --frames 12x", "runner: --frames needs a non-negative count, got '12x'\n"},
    };
    for (const auto& [arguments, reason] : cases) {
        const auto run = kr::test::runCommand(runner + arguments + " 2>&1 >/dev/null; echo status $?");
        EXPECT_EQ(run.output, reason + "runner: 'runner --help' lists the options\nstatus 2\n");
    }
    const auto help = kr::test::runCommand(runner + " --frames 3 --help; echo status $?");
    EXPECT_EQ(help.output, std::string(shell::runnerUsage()) + "status 0\n");
}

// With a display the runner opens its window and draws until the window is closed, or until SIGTERM
// or SIGINT stops it the same way, then shuts down in order and reports the run's end; the window's
// context is of the OpenGL ES version asked for. Closing is what a window manager's close button
// does (WM_DELETE_WINDOW).
TEST(Runner, AWindowDrawsUntilItIsClosedOrStopped) {
    if (!kr::test::Xvfb::installed("Xvfb") || !kr::test::Xvfb::installed("xdotool")) {
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    }
    const kr::test::Xvfb server;
    ASSERT_FALSE(server.display().empty());
    const std::string closeWindow =
        kr::test::shellQuote(kr::test::pythonPath()) + " " +
        kr::test::shellQuote(std::string(kr::test::sourceDir()) + "/tests/support/close_window.py") +
        " $window";
    const struct {
        std::string option;
        std::string context;
        std::string stop;
        std::string reason;
    } cases[] = {
        {"", "runner: OpenGL ES 3", closeWindow, "runner: the window was closed\n"},
        {" --gles 1", "runner: OpenGL ES-CM 1.1", "kill -TERM $pid", "runner: stopped by SIGTERM\n"},
        {"", "runner: OpenGL ES 3", "kill -INT $pid", "runner: stopped by SIGINT\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option + " " + c.stop);
        const kr::test::TempDir dir;
        // A shell without job control starts its background programs with SIGINT ignored: env gives
        // the runner the default back, as a terminal's shell would.
        const auto run = kr::test::runCommand(
            runnerCommand(dir, "DISPLAY=" + server.display(), "env --default-signal=INT ") + c.option +
            " --stats s.csv > out.txt 2>&1 & pid=$!; " +
            "window=$(xdotool search --sync --onlyvisible --name '^runner$' | head -n 1); "
            "until grep -q 'with 12 sprites' out.txt; do sleep 0.01; done; " +
            c.stop + "; wait $pid; echo status $?; cat out.txt; wc -l < s.csv");
        const std::string& text = run.output;
        EXPECT_NE(text.find("status 0\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("running headless"), std::string::npos) << text;
        EXPECT_NE(text.find(c.context), std::string::npos) << text;
        EXPECT_NE(text.find("runner: demo 'ring' with 12 sprites\n"), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        expectDemoReport(text);
        const auto stepped = text.find("runner: stepped ");
        ASSERT_NE(stepped, std::string::npos) << text;
        const unsigned long frames = std::stoul(text.substr(stepped + 16));
        // The header and a row a frame (perhaps none: the close may come before the first frame).
        EXPECT_NE(text.find("\n" + std::to_string(frames + 1) + "\n"), std::string::npos) << text;
    }
}

}  // namespace

// The game's module of the click tests: it builds a screen when the engine is created and logs
// what its windows hear, each line "click: <window> <event>" through dbg.print. A held touch
// reports its window's hover every frame, and a held drag a drag of nothing: only a window's first
// hover after a crossing and its drags that move are logged, so that the log does not depend on how
// many frames a step takes.
constexpr const char* kClickModule = R"lua(
local logged = {}
local function log(text) dbg.print('click: ' .. text) end
local function watch(window, name)
    window.on_enter = function() logged[name] = nil log(name .. ' enter') end
    window.on_hover = function()
        if not logged[name] then logged[name] = true log(name .. ' hover') end
    end
    window.on_exit = function() logged[name] = nil log(name .. ' exit') end
    window.on_release = function() log(name .. ' release') end
    window.on_drag = function(w, touches, delta)
        if delta.x ~= 0 or delta.y ~= 0 then log(string.format('%s drag %g %g', name, delta.x, delta.y)) end
    end
    window.on_drag_end = function(w)
        log(string.format('%s drag_end at %g %g', name, w.location.x, w.location.y))
    end
end
local function button(window, x, y, z, width, height)
    local b = Button()
    window:spawn(b)
    b.location = v3f(x, y, z)
    b.size = v2f(width, height)
    return b
end
-- A window game under the root game whose root window a UI camera shows at one world unit a point
-- of the 320 x 480 view, centred: pixel (px, py) of the window is world (px - 160, 240 - py). The
-- camera is set up the frame after its spawning, so the screen takes touches from the next.
local function screen(e)
    local game = WindowGame()
    e:getRoot():spawn(game)
    local camera = OrthographicCamera()
    game:spawn(camera)
    camera.world_size = v2f(320, 480)
    camera.screen_size = v2f(320, 480)
    camera.viewport_size = v2f(320, 480)
    camera.clipping_planes = v2f(-100, 100)
    local window = game:getWindow()
    camera.scene = window
    window.camera = camera
    local ready = SequenceAction()
    ready:addAction(WaitFrameAction(3))
    ready:addAction(LuaAction(0, function() dbg.print('click screen ready') end))
    window:addAction(ready)
    return window
end
local M = {}
function M.bindEngine(e) e.lua = M end
)lua";

// The module "engine" of the scripts package, building its screen with `build` (Lua, with `window`
// the screen's root window).
std::string clickModule(const std::string& build) {
    return std::string(kClickModule) + "function M.created(self, e)\n    local window = screen(e)\n" + build +
           "\nend\nreturn M\n";
}

struct ClickStep {
    std::string xdotool;  // its actions, pointer moves in the runner window's own pixels
    std::size_t lines;    // the "click: " lines logged once it is done
};

struct ClickRun {
    std::vector<std::string> clicks;  // each logged line after "click: "
    std::string output;               // what the runner wrote
    int status = -1;
};

// The "click: " lines of the messages printed so far.
std::vector<std::string> clickLines(const dbg::PrintCapture& capture) {
    std::vector<std::string> lines;
    for (const std::string& message : capture.messages()) {
        if (message.rfind("click: ", 0) == 0) {
            lines.push_back(message.substr(7));
        }
    }
    return lines;
}

// Runs the runner in this process with a window on a display of its own over `packages`, while a
// second thread takes each step once the lines of the step before it are logged, then closes the
// window as a window manager does. Every wait has a bound, for a failure only: a step that logs
// nothing does not hang the test, and neither does a window that never shows.
ClickRun runClicks(const std::string& packages, const std::vector<ClickStep>& steps) {
    ClickRun result;
    const kr::test::Xvfb server;
    EXPECT_FALSE(server.display().empty());
    const kr::test::ScopedEnvironment environment({{"DISPLAY", server.display()},
                                                   {"WAYLAND_DISPLAY", std::nullopt},
                                                   {"ALSOFT_DRIVERS", std::string("null")},
                                                   {"SDL_AUDIODRIVER", std::string("dummy")}});
    const dbg::PrintCapture capture;
    const std::string xdotool = "DISPLAY=" + server.display() + " xdotool ";
    const auto await = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 3000 && !done(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    std::thread driver([&] {
        const auto found = kr::test::runCommand(
            "DISPLAY=" + server.display() +
            " timeout 60 xdotool search --sync --onlyvisible --name '^runner$' | head -n 1");
        const std::string window = found.output.substr(0, found.output.find('\n'));
        if (window.empty()) {
            return;
        }
        await([&] { return capture.contains("click screen ready"); });
        for (const ClickStep& step : steps) {
            std::string actions = step.xdotool;
            for (std::size_t at = actions.find("mousemove "); at != std::string::npos;
                 at = actions.find("mousemove ", at + 1)) {
                actions.insert(at + 10, "--window " + window + " ");
            }
            (void)kr::test::runCommand(xdotool + actions);
            await([&] { return clickLines(capture).size() >= step.lines; });
        }
        (void)kr::test::runCommand(
            "DISPLAY=" + server.display() + " " + kr::test::shellQuote(kr::test::pythonPath()) + " " +
            kr::test::shellQuote(std::string(kr::test::sourceDir()) + "/tests/support/close_window.py") +
            " " + window);
    });
    shell::RunnerOptions options;
    options.demo_dir = packages;
    // A bound of two minutes at 60 frames a second, for a window that never closes.
    options.frames = 7200;
    options.frames_given = true;
    std::ostringstream out;
    result.status = shell::Runner(options).run(out);
    driver.join();
    result.output = out.str();
    result.clicks = clickLines(capture);
    return result;
}

// Two buttons overlap on a screen, "high" above "low" by world z, with a draggable one apart: a
// touch goes to the topmost window under it, which takes it, so the one below hears nothing of it;
// the window holding a touch hears its enter, hover, exit and release, and a drag's moves and end,
// in that order, wherever the touch goes.
TEST(Runner, ClicksOnOverlappingWindowsReachTheTopmostInOrder) {
    if (!kr::test::Xvfb::installed("Xvfb") || !kr::test::Xvfb::installed("xdotool")) {
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    }
    const kr::test::ProgramFolders folders;
    std::vector<kr::test::ExtraFile> files = kr::test::sourceFiles("engine", "demo/engine");
    // low: x -80 to 20; high: x -20 to 80, both y -50 to 50; drag: x -40 to 40, y 120 to 180.
    files.push_back({"scripts", "engine.lua", clickModule(R"lua(
        watch(button(window, -30, 0, 0, 100, 100), 'low')
        watch(button(window, 30, 0, 1, 100, 100), 'high')
        local drag = button(window, 0, 150, 0, 80, 60)
        drag.draggable = true
        drag.drag_behavior = Window.DragByOffset
        watch(drag, 'drag')
    )lua")});
    const std::string packages = demoPackages(folders.dir(), "clicks", std::nullopt, files);
    const ClickRun run = runClicks(packages, {
                                                 // World (0, 0), where both are: the high one's.
                                                 {"mousemove 160 240 click 1", 4},
                                                 // World (-50, 0): the low one's alone.
                                                 {"mousemove 110 240 click 1", 8},
                                                 // Held on the high one, out, back in and up.
                                                 {"mousemove 200 240 mousedown 1", 10},
                                                 {"mousemove 300 240", 11},
                                                 {"mousemove 200 250", 13},
                                                 {"mouseup 1", 15},
                                                 // The drag window, by 20 points right and 10 down.
                                                 {"mousemove 160 90 mousedown 1", 17},
                                                 {"mousemove 180 100", 18},
                                                 {"mouseup 1", 21},
                                             });
    const std::vector<std::string> expected = {
        "high enter", "high hover",   "high exit",        "high release",  //
        "low enter",  "low hover",    "low exit",         "low release",   //
        "high enter", "high hover",   "high exit",        "high enter",
        "high hover",                  //
        "high exit",  "high release",  //
        "drag enter", "drag hover",   "drag drag 20 -10", "drag drag_end at 20 140",
        "drag exit",  "drag release",
    };
    EXPECT_EQ(run.clicks, expected) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("runner: the window was closed\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("runner: 0 script errors\n"), std::string::npos) << run.output;
}

// The game's module spawns a screen from a layout file of its package, fills the layout's text
// controls from localized strings of the package, in a text style of its own (DejaVu Sans, carried in
// the package), and a label of its own from a string; a click on the layout's button calls the
// script function connected to the button, which reads them back.
TEST(Runner, AClickOnAButtonCallsTheScriptConnectedToIt) {
    if (!kr::test::Xvfb::installed("Xvfb") || !kr::test::Xvfb::installed("xdotool")) {
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    }
    const kr::test::ProgramFolders folders;
    std::vector<kr::test::ExtraFile> files = kr::test::sourceFiles("engine", "demo/engine");
    std::ifstream font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    files.push_back({"engine", "fonts/DejaVuSans.ttf",
                     std::string(std::istreambuf_iterator<char>(font), std::istreambuf_iterator<char>())});
    files.push_back({"engine", "clicks/strings.json", R"({"clicks.title": "HI", "clicks.go": "Go"})"});
    files.push_back(
        {"engine", "clicks/styles.json",
         R"({"wrap_characters": " ", "styles": [{"name": "clicks", "font": "engine://fonts/DejaVuSans.ttf", )"
         R"("size": 20}]})"});
    // The screen's layout: the title, and a button with its caption (anchored nowhere: at their
    // positions).
    files.push_back({"engine", "clicks/screen.json", R"({"layers": {}, "controls": [
        {"Name": "title", "Type": 5, "Position": {"x": 0, "y": 150, "z": 0}, "Anchor Local": 9, "Anchor Owner": 9},
        {"Name": "go", "Type": 3, "Size": {"x": 120, "y": 60}, "Anchor Local": 9, "Anchor Owner": 9,
         "Receives Input": true},
        {"Name": "caption", "Type": 5, "Owner": "go", "Anchor Local": 9, "Anchor Owner": 9}]})"});
    files.push_back({"scripts", "engine.lua", clickModule(R"lua(
        local layout = Resources.get():load('engine://clicks/screen.json', UILayoutResource.class_info(), nil)
        local spawned = layout:spawnAll(window)
        local title, go, caption = spawned.title, spawned.go, spawned.caption
        title.style = 'clicks'
        title.text = lstring('clicks.title')
        title.options = {align = TextAlign.Center, height = 20}
        caption.style = 'clicks'
        caption.text = lstring('clicks.go')
        caption.options = {height = 20}
        local label = Label()
        window:spawn(label)
        label.location = v3f(0, -100, 0)
        label.text = 'waiting'
        go.on_release = function(b)
            local before = label.text
            label.text = 'pressed'
            log(string.format('%s release %s %s %s %s %.4f %.4f', tostring(rawequal(b, go)), before, label.text,
                              title.style, tostring(title.text.is_invalid), title.size.x, title.size.y))
        end
    )lua")});
    const std::string packages = demoPackages(folders.dir(), "button", std::nullopt, files,
                                              {{"engine", "clicks/strings.json", "clicks/styles.json"}});
    const ClickRun run = runClicks(packages, {
                                                 // Beside the button (on the label, which takes no
                                                 // touches), then on it.
                                                 {"mousemove 160 340 click 1", 0},
                                                 {"mousemove 200 250 click 1", 1},
                                             });
    // The title's size, as the text model lays "HI" out in DejaVu Sans at height 20 and one texture
    // pixel a point (a view of 320 pixels over a world of 320 units).
    const std::string size = kr::test::runPython(
        "import sys\nsys.path.insert(0, '" + std::string(kr::test::sourceDir()) +
        "/tests/engine/text')\nimport text_reference as ref\n"
        "l = ref.Layout('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf', [72, 73], [32], "
        "dict(align=2, height=20.0), scale=1.0, style_size=20).build()\n"
        "print('%.4f %.4f' % tuple(l.size), end='')\n");
    ASSERT_EQ(run.clicks.size(), 1U) << run.output;
    EXPECT_EQ(run.clicks[0], "true release waiting pressed clicks false " + size) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("runner: 0 script errors\n"), std::string::npos) << run.output;
}
