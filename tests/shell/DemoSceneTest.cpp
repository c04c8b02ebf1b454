#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/DemoScene.h"
#include "shell/Runner.h"
#include "tests/support/DemoPackages.h"
#include "tests/support/DemoReference.h"
#include "tests/support/Python.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace {

struct Renderer {
    std::string gles;
    // What the runner reports of the context it drew on.
    std::string context;
    // How the sky's 3 x 6 picture is stored: Mesa's ES 1.1 context lists neither the desktop nor the
    // limited non-power-of-two extension that the device facts look for, so there the picture goes
    // into 4 x 8 storage.
    std::string storage;
};

// ES 2 first: the process then still holds the shader renderer's loaders, which must leave the
// built-in names to the fixed-function ones.
const Renderer kRenderers[] = {
    {"2", "runner: OpenGL ES 3", "exact"},
    {"1", "runner: OpenGL ES-CM 1.1 ", "pow2"},
};

constexpr const char* kFrames = "6";
constexpr const char* kStep = "0.0625";

// Runs the runner headless on the demo packages of `packages` (its default, the bundle, when empty)
// with a fixed time step, so that its last frame shows one known instant, and compares that frame with
// what numpy draws from the description of `script` (the same demo script). Every part must have
// pixels of its own in the comparison, so a part that does not draw fails it; `parts` is how many
// there are.
void expectTheRunnerDrawsTheDescription(const Renderer& renderer, const std::string& packages,
                                        const std::string& script, int parts) {
    SCOPED_TRACE("--gles " + renderer.gles);
    const kr::test::TempDir dir;
    std::vector<std::string> args{
        "--headless",  "--gles", renderer.gles, "--frames",           kFrames, "--fps", "0",
        "--time-step", kStep,    "--png",       dir.file("frame.png")};
    if (!packages.empty()) {
        args.insert(args.end(), {"--demo", packages});
    }
    std::string error;
    const auto options = shell::parseRunnerOptions(args, error);
    ASSERT_TRUE(options) << error;
    std::ostringstream out;
    ASSERT_EQ(shell::Runner(*options).run(out), 0) << out.str();
    EXPECT_NE(out.str().find(renderer.context), std::string::npos) << out.str();

    ASSERT_TRUE(kr::test::describeDemo(dir, script, kFrames, kStep, error)) << error;
    const kr::test::DemoFrameReport report = kr::test::compareDemoFrame(
        dir, std::string(KR_DEMO_SOURCE_DIR) + "/assets/sky.png", dir.file("frame.png"), renderer.storage);
    ASSERT_TRUE(report.ran) << report.output;
    EXPECT_GT(report.compared, 320L * 480L * 3 / 4) << report.output;
    EXPECT_EQ(report.mismatched, 0) << report.output;
    for (const auto& [name, pixels] : report.parts) {
        EXPECT_GE(pixels, 20L) << name << "\n" << report.output;
    }
    EXPECT_EQ(static_cast<int>(report.parts.size()), parts) << report.output;
}

// The shipped demo matches what numpy draws from the same description: the sky plane's picture, the
// hills' vertex colours, the rails' width, the stars' size and every sprite's place, size, colour and
// alpha, each drawn through its built-in material, the GLSL ones on OpenGL ES 2 and the fixed-function
// ones on ES 1.1.
TEST(DemoScene, TheRunnerDrawsTheShippedDemoAsItsDescriptionSays) {
    const kr::test::ScopedEnvironment bundle({{"KR_BUNDLE_DIR", std::string(KR_BUNDLE_OUTPUT)}});
    for (const Renderer& renderer : kRenderers) {
        expectTheRunnerDrawsTheDescription(renderer, KR_BUNDLE_OUTPUT,
                                           std::string(KR_DEMO_SOURCE_DIR) + "/scripts/demo.lua", 4 + 12);
    }
}

// 24 squares, each of its own colour, depth and size, which `place` writes only when the scene is built
// and leaves out afterwards, when it only moves them: each keeps its own. Stars of 5 world units in a
// world of 2 pixels a unit are 10 pixels wide on both renderers.
constexpr const char* kGridDemo = R"lua(
local demo = {
    title = "grid",
    sprite_count = 24,
    world_width = 160,
    world_height = 240,
    backdrop = {0.05, 0.05, 0.1},
    stars = {
        z = -2,
        size = 5,
        color = {1.0, 0.9, 0.7, 0.8},
        points = {-70, 112, -40, 112, -10, 112, 20, 112, 50, 112, 72, 112},
    },
}

function demo.place(sprite, index, time)
    local column, row = index % 4, math.floor(index / 4)
    sprite.x = -60 + 40 * column + 3 * time
    sprite.y = -100 + 40 * row
    if time == 0 then
        sprite.z = -1 + index / 24
        sprite.size = 4 + index * 0.5
        sprite.r, sprite.g, sprite.b = index / 23, 1 - index / 23, 0.3 + 0.1 * (index % 5)
        sprite.a = 0.9
    end
end

return demo
)lua";

// The same grid placed in one call a frame: after the first call only x and y are written, the depth
// slots hold strings and the array a metatable that raises, none of which native code reads.
constexpr const char* kGridSpritesDemo = R"lua(
local demo = {
    title = "grid",
    sprite_count = 24,
    world_width = 160,
    world_height = 240,
    backdrop = {0.05, 0.05, 0.1},
}

function demo.place_sprites(values, count, time)
    for index = 0, count - 1 do
        local column, row, at = index % 4, math.floor(index / 4), index * 8
        values[at + 1] = -60 + 40 * column + 3 * time
        values[at + 2] = -100 + 40 * row
        if time == 0 then
            values[at + 3] = -1 + index / 24
            values[at + 4] = 4 + index * 0.5
            values[at + 5], values[at + 6], values[at + 7] = index / 23, 1 - index / 23, 0.3 + 0.1 * (index % 5)
            values[at + 8] = 0.9
        else
            values[at + 3] = "deep"
        end
    end
    setmetatable(values, { __index = function() error("hostile read", 0) end })
end

return demo
)lua";

TEST(DemoScene, FieldsThatPlaceLeavesOutKeepEachSpritesOwnAndStarsAreSizedInWorldUnits) {
    const kr::test::TempDir dir;
    const std::string script = dir.write("grid.lua", kGridDemo);
    const std::string packages = kr::test::demoPackages(dir, "grid", std::string(kGridDemo),
                                                        kr::test::sourceFiles("engine", "demo/engine"));
    for (const Renderer& renderer : kRenderers) {
        expectTheRunnerDrawsTheDescription(renderer, packages, script, 1 + 24);
    }
}

TEST(DemoScene, PlaceSpritesPlacesEverySpriteInOneCallAndSlotsWithoutNumbersKeepTheirValues) {
    const kr::test::TempDir dir;
    const std::string script = dir.write("grid.lua", kGridSpritesDemo);
    const std::string packages = kr::test::demoPackages(dir, "grid", std::string(kGridSpritesDemo),
                                                        kr::test::sourceFiles("engine", "demo/engine"));
    for (const Renderer& renderer : kRenderers) {
        expectTheRunnerDrawsTheDescription(renderer, packages, script, 24);
    }
}

}  // namespace
