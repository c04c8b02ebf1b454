// The runner playing the game's own packages headless, at a fixed time step with touches played in at
// fixed frames, so that every run is the same: checked through the scripts' state, the engine's
// objects, and the pixels of the frames where the camera puts the ninja and the coins.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "engine/lua/LuaState.h"
#include "engine/scene/Engine.h"
#include "shell/Runner.h"
#include "tests/support/Python.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScriptChunks.h"
#include "tests/support/TempDir.h"
#include "tests/support/Xvfb.h"

namespace {

constexpr double kStep = 1.0 / 60.0;

// Evaluates a Lua expression in the game's script state, as text ("" for an error).
std::string eval(const std::string& expression) {
    return kr::test::evalExpression(engine::lua::LuaState::instance().state(), expression);
}

double number(const std::string& expression) {
    const std::string text = eval(expression);
    return text.empty() ? -1e9 : std::strtod(text.c_str(), nullptr);
}

// What the test saw of one frame.
struct Frame {
    std::string screen;
    double coins = 0;
    double hud_coins = 0;
    double score = 0;
    double x = 0;
    double y = 0;
    double depth = 0;
    double best = 0;
    // The player's physics body in the run's world (in world units), and the category of its
    // terrain collider (8 while it rises through the one-way roofs, 4 otherwise; 0 without a body).
    double body_x = 0;
    double body_y = 0;
    double category = 0;
    // Where the ninja's model is across the view (the run's camera's centre is 0), and whether the
    // camera is the run's camera object, a spring-driven object of the physics world, whose x the
    // run's entity camera takes.
    double view_x = 0;
    bool camera_follows = false;
    // The animation the ninja's skinned model plays ("" without the model), and whether the ninja
    // stands on a roof.
    std::string animation;
    bool on_ground = false;
    // Whether a thrust's jet burns under the ninja: a particle effect on a child of its body that
    // lets new particles come.
    bool jet = false;
    // How many of the course's coins their coin components marked eaten.
    double eaten = 0;
    // Whether the roof the ninja stands on is a structure of the run's world.
    bool ground_is_structure = false;
    // How many of the title's and the game-over screen's texts show.
    double title_texts = 0;
    double over_texts = 0;
};

class GameRun : public ::testing::Test {
protected:
    void SetUp() override {
        m_environment =
            std::make_unique<kr::test::ScopedEnvironment>(std::map<std::string, std::optional<std::string>>{
                {"XDG_DATA_HOME", m_dir.file("data")}, {"KR_BUNDLE_DIR", std::string(KR_BUNDLE_OUTPUT)}});
    }

    // Plays `frames` frames with the touches; the frames seen, one a frame drawn.
    std::vector<Frame> play(std::uint32_t frames, std::vector<shell::ScriptedTouch> touches,
                            const std::string& png = "",
                            const std::function<void(std::uint32_t)>& look = {}) {
        shell::RunnerOptions options;
        options.demo_dir = shell::RunnerOptions::defaultGameDir();
        options.frames = frames;
        options.fps = 0;
        options.headless = true;
        options.time_step = kStep;
        options.png_path = png;
        options.touches = std::move(touches);
        std::vector<Frame> seen;
        options.after_frame = [&](engine::Engine&, std::uint32_t frame) {
            Frame f;
            f.screen = eval("engine.state.screen");
            f.coins = number("engine.state.coins");
            f.hud_coins = number("engine.game.hud.coins.value");
            f.score = number("engine.state.score");
            f.x = number("engine.game.ninja and engine.game.ninja.x or 0");
            f.y = number("engine.game.ninja and engine.game.ninja.y or 0");
            f.depth = number("engine.game.ninja and engine.game.ninja.ground.depth or 0");
            f.on_ground = eval("engine.game.ninja and engine.game.ninja.on_ground") == "true";
            f.best = number("engine.state.best");
            const std::string body = "engine.game.physics and engine.game.physics.body:getBody()";
            f.body_x = number("(" + body + ") and (" + body + ").position.x * engine.PHYSICS_SCALE or 0");
            f.body_y = number("(" + body + ") and (" + body + ").position.y * engine.PHYSICS_SCALE or 0");
            f.category = number("(" + body + ") and ((" + body +
                                "):getColliderByIndex(0):hasCollisionCategory(8) and 8 or ((" + body +
                                "):getColliderByIndex(0):hasCollisionCategory(4) and 4 or -1)) or 0");
            f.view_x = number(
                "engine.game.physics and (engine.game.physics.table.model.transform:getWorldPosition().x - "
                "engine.game.physics.eye.position.x) * engine.PHYSICS_SCALE or 0");
            // The run places its view where the camera's object was after the last step (within
            // one step's travel of where it is now), and its camera is an orthographic camera
            // component on an object of the same world.
            f.camera_follows =
                eval(
                    "engine.game.physics and engine.game.physics.camera:getComponent(NativeCameraComponent."
                    "class_info()) ~= nil and math.abs(engine.game.camera_x - engine.game.physics.camera."
                    "position.x * engine.PHYSICS_SCALE) <= 6 and engine.game.physics.eye:getComponent("
                    "OrthographicCameraComponent.class_info()) ~= nil and "
                    "math.abs(engine.game.physics.eye.position.x "
                    "* engine.PHYSICS_SCALE - engine.game.camera_x) < 1e-3") == "true";
            f.animation = eval(
                "engine.game.physics and engine.game.physics.table.skeleton and "
                "engine.game.physics.table.skeleton:getCurrentAnimationName(SkeletonComponent."
                "MatchAllTrackMask) or ''");
            f.jet =
                eval(
                    "(function() local j = engine.game.physics and engine.game.physics.jet if not (j and "
                    "j.valid and j:getOwner() == engine.game.physics.player) then return false end local e = "
                    "j:getComponent(PyroEmitterRenderComponent.class_info()) return e ~= nil and e.emitter "
                    "~= nil "
                    "and e.emitter.allow_new_particles end)()") == "true";
            f.eaten = number(
                "(function() local n = 0 for _, c in ipairs(engine.game.course and engine.game.course.coins "
                "or "
                "{}) do if c.table and c.table.m_eaten then n = n + 1 end end return n end)()");
            f.ground_is_structure =
                eval(
                    "engine.game.ninja and engine.game.ninja.ground and engine.game.ninja.ground.physics and "
                    "NinjaWorld.exact_cast(engine.game.physics.world) ~= nil and "
                    "engine.game.ninja.ground.physics:getComponent(Structure.class_info()) ~= nil") == "true";
            const auto shown = [](const std::string& list) {
                return number("(function() local n = 0 for _, t in ipairs(engine.game." + list +
                              ") do if not t.hidden then n = n + 1 end end return n end)()");
            };
            f.title_texts = shown("title_texts");
            f.over_texts = shown("over_texts");
            seen.push_back(f);
            if (look) {
                look(frame);
            }
        };
        std::ostringstream out;
        EXPECT_EQ(shell::Runner(options).run(out), 0) << out.str();
        EXPECT_NE(out.str().find("game of the module 'engine'"), std::string::npos) << out.str();
        EXPECT_NE(out.str().find(" 0 script errors"), std::string::npos) << out.str();
        return seen;
    }

    kr::test::TempDir m_dir;
    std::unique_ptr<kr::test::ScopedEnvironment> m_environment;
};

// The colour of the pixel (x, y) of a picture, as ImageMagick reads it: "r g b".
std::string pixel(const std::string& file, int x, int y) {
    const std::string at = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
    const auto result =
        kr::test::runCommand("convert " + kr::test::shellQuote(file) + " -format '%[fx:round(255*" + at +
                             ".r)] %[fx:round(255*" + at + ".g)] %[fx:round(255*" + at + ".b)]' info:");
    return result.output;
}

std::vector<int> channels(const std::string& text) {
    std::istringstream in(text);
    std::vector<int> values;
    int v = 0;
    while (in >> v) {
        values.push_back(v);
    }
    return values;
}

int difference(const std::string& a, const std::string& b) {
    const auto x = channels(a);
    const auto y = channels(b);
    if (x.size() != 3 || y.size() != 3) {
        return 1000;
    }
    int most = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        most = std::max(most, std::abs(x[i] - y[i]));
    }
    return most;
}

using Rgb = std::array<int, 3>;

int difference(const Rgb& a, const std::string& b) {
    return difference(std::to_string(a[0]) + " " + std::to_string(a[1]) + " " + std::to_string(a[2]), b);
}

// The pixels of a rectangle of a picture (clipped to it), as ImageMagick reads them.
std::vector<Rgb> region(const std::string& file, int x, int y, int width, int height) {
    const auto result =
        kr::test::runCommand("convert " + kr::test::shellQuote(file) + " -crop " + std::to_string(width) +
                             "x" + std::to_string(height) + "+" + std::to_string(std::max(0, x)) + "+" +
                             std::to_string(std::max(0, y)) + " +repage -depth 8 txt:-");
    std::vector<Rgb> out;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t open = line.find('(');
        Rgb c{};
        if (line.empty() || line[0] == '#' || open == std::string::npos ||
            std::sscanf(line.c_str() + open, "(%d,%d,%d", &c[0], &c[1], &c[2]) != 3) {
            continue;
        }
        out.push_back(c);
    }
    return out;
}

// The least and the greatest value of each channel over a rectangle of a picture, as ImageMagick
// reads them.
struct ColourRange {
    Rgb low{};
    Rgb high{};

    [[nodiscard]] bool holds(const Rgb& c, int slack) const {
        for (std::size_t i = 0; i < 3; ++i) {
            if (c[i] < low[i] - slack || c[i] > high[i] + slack) {
                return false;
            }
        }
        return true;
    }
};

ColourRange colourRange(const std::string& file, int x, int y, int width, int height) {
    std::string format;
    for (const char* const what : {"minima", "maxima"}) {
        for (const char* const channel : {"r", "g", "b"}) {
            format += std::string("%[fx:round(255*") + what + "." + channel + ")] ";
        }
    }
    const auto result =
        kr::test::runCommand("convert " + kr::test::shellQuote(file) + " -crop " + std::to_string(width) +
                             "x" + std::to_string(height) + "+" + std::to_string(x) + "+" +
                             std::to_string(y) + " +repage -format '" + format + "' info:");
    const std::vector<int> v = channels(result.output);
    ColourRange range;
    if (v.size() == 6) {
        range.low = {v[0], v[1], v[2]};
        range.high = {v[3], v[4], v[5]};
    }
    return range;
}

// A touch at frame 10 starts the run from the title; holding from frame 100 to 122 lifts the ninja over
// the first gap onto the higher roof of the second structure; after that no touch comes.
std::vector<shell::ScriptedTouch> runTouches() {
    return {{10, true, 100, 300}, {11, false, 100, 300}, {100, true, 100, 300}, {122, false, 100, 300}};
}

TEST_F(GameRun, TheTitleStartsARunThatClimbsCollectsFallsAndSavesItsBestScore) {
    const auto frames = play(1200, runTouches());
    ASSERT_EQ(frames.size(), 1200U);
    EXPECT_EQ(frames[5].screen, "title");
    EXPECT_EQ(frames[5].title_texts, 3);
    EXPECT_EQ(frames[5].over_texts, 0);
    EXPECT_EQ(frames[12].screen, "run");
    EXPECT_EQ(frames[12].title_texts, 0);

    // The ninja advances along its roof, at the roof's height.
    EXPECT_GT(frames[60].x, frames[20].x + 50);
    EXPECT_EQ(frames[60].depth, 1);
    // The run's physics world moves it: the scripts' ninja is where its body was one step before
    // (at most one step's travel behind), and the roof it stands on is one of that world's
    // structures, with the terrain collider in its normal category.
    for (std::size_t i = 12; i < frames.size() && frames[i].screen == "run"; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(frames[i].body_x, frames[i].x);
        EXPECT_LE(frames[i].body_x, frames[i].x + 6);
        EXPECT_LE(std::abs(frames[i].body_y - frames[i].y), 10);
    }
    // The camera's object follows it across on its spring, keeping it about 60 units left of the
    // view's centre while it runs.
    for (std::size_t i = 30; i < frames.size() && frames[i].screen == "run"; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(frames[i].camera_follows);
        EXPECT_GT(frames[i].view_x, -80);
        EXPECT_LT(frames[i].view_x, -40);
    }
    EXPECT_TRUE(frames[60].ground_is_structure);
    EXPECT_EQ(frames[60].category, 4);
    // The held touch raises it, rising through the roofs in the rising category.
    EXPECT_GT(frames[121].y, frames[99].y + 20);
    EXPECT_EQ(frames[121].category, 8);
    // Its skinned model runs on the roof and thrusts while the touch is held.
    EXPECT_EQ(frames[60].animation, "run");
    EXPECT_EQ(frames[121].animation, "thrust");
    // The thrust's jet burns while the touch is held, and only then.
    EXPECT_FALSE(frames[60].jet);
    EXPECT_TRUE(frames[110].jet);
    EXPECT_TRUE(frames[121].jet);
    EXPECT_FALSE(frames[124].jet);
    // It lands on a structure of another depth.
    bool landed = false;
    for (std::size_t i = 122; i < frames.size() && frames[i].screen == "run"; ++i) {
        landed = landed || (frames[i].depth == 2 && frames[i].ground_is_structure && frames[i].category == 4);
    }
    EXPECT_TRUE(landed);
    // Touching down after the flight, the model plays its landing once, from the step the feet meet
    // the roof until the animation's "land_done" 0.3 s (18 steps) later, and runs on from there.
    std::size_t touchdown = 123;
    while (touchdown < frames.size() && !(frames[touchdown].on_ground && !frames[touchdown - 1].on_ground)) {
        ++touchdown;
    }
    ASSERT_LT(touchdown + 40, frames.size());
    EXPECT_EQ(frames[touchdown - 1].animation, "fall");
    std::size_t ran = touchdown;
    while (ran < touchdown + 40 && frames[ran].on_ground && frames[ran].animation == "land") {
        ++ran;
    }
    ASSERT_TRUE(frames[ran].on_ground) << "it left the roof while landing";
    EXPECT_EQ(frames[ran].animation, "run");
    EXPECT_NEAR(static_cast<double>(ran - touchdown), 18.0, 1.0);
    // Coins are collected and the HUD's counter shows them.
    EXPECT_GT(frames[99].coins, 0);
    EXPECT_EQ(frames[99].hud_coins, frames[99].coins);
    // They are the coins the physics world's coin components collected (none is dropped behind the
    // view yet).
    EXPECT_EQ(frames[99].eaten, frames[99].coins);
    // Without a touch it falls, and the game-over screen shows the score.
    std::size_t over = 0;
    while (over < frames.size() && frames[over].screen != "game_over") {
        ++over;
    }
    ASSERT_LT(over, frames.size()) << "the run never ended; last x " << frames.back().x;
    EXPECT_GT(frames[over].score, 0);
    EXPECT_EQ(frames[over].over_texts, 2);
    EXPECT_EQ(frames[over].best, frames[over].score);

    // A second run reads the best score back from the player store on its title.
    const auto again = play(3, {});
    EXPECT_EQ(again.back().screen, "title");
    EXPECT_EQ(again.back().best, frames[over].score);
}

// Longer runs reach what the opening does not: the generated course with its enemies, boosts and
// boots, the course dropped behind the camera, and the way back from the game-over screen to the title
// and into a second run; the touches keep the ninja flying in bursts (a press every `period` frames
// held for `hold`), and no script error may come of any of it.
TEST_F(GameRun, LongRunsPlayTheGeneratedCourseWithoutScriptErrors) {
    struct Case {
        std::uint32_t period;
        std::uint32_t hold;
    };
    for (const Case c : {Case{40, 12}, Case{50, 16}, Case{60, 20}}) {
        std::vector<shell::ScriptedTouch> touches{{10, true, 100, 300}, {11, false, 100, 300}};
        for (std::uint32_t f = 40; f < 2400; f += c.period) {
            touches.push_back({f, true, 100, 300});
            touches.push_back({f + c.hold, false, 100, 300});
        }
        std::uint32_t furthest = 0;
        std::vector<std::string> screens;
        // Every enemy still standing shows as the enemy's skinned model in the run's world, every
        // pickup not yet taken as a mesh there; the frames that had any of each, and any without.
        int enemies = 0;
        int pickups = 0;
        int undrawn = 0;
        const auto frames = play(2400, touches, "", [&](std::uint32_t) {
            furthest = std::max(furthest, static_cast<std::uint32_t>(number("engine.state.distance")));
            // `object` names the item's object that carries its look.
            const auto count = [](const std::string& list, const std::string& alive,
                                  const std::string& object, const std::string& look) {
                return number(
                    "(function() local drawn, bare = 0, 0 for _, e in ipairs(engine.game.course and "
                    "engine.game.course." +
                    list + " or {}) do if " + alive + " then local o = " + object +
                    " if o and o.valid and o:getWorld() == "
                    "engine.game.physics.world and o:getComponent(" +
                    look +
                    ".class_info()) ~= nil then drawn = drawn + 1 else bare = bare + 1 end end end "
                    "return drawn + 1000 * bare end)()");
            };
            // An enemy's native half builds its model in a child of the enemy's body.
            const double e =
                count("enemies", "e.alive", "e.table and e.table.model", "SkeletonRenderComponent");
            const double p = count("pickups", "not e.taken", "e.physics", "MeshRenderComponent");
            enemies += std::fmod(e, 1000) > 0 ? 1 : 0;
            pickups += std::fmod(p, 1000) > 0 ? 1 : 0;
            undrawn += e >= 1000 || p >= 1000 ? 1 : 0;
        });
        for (const Frame& f : frames) {
            if (screens.empty() || screens.back() != f.screen) {
                screens.push_back(f.screen);
            }
        }
        // Every run ends, and a press after its end goes back to the title, whose next press starts
        // another.
        EXPECT_GE(std::count(screens.begin(), screens.end(), "run"), 2)
            << c.period << ": " << testing::PrintToString(screens);
        EXPECT_LE(frames.back().y, 200) << c.period;
        EXPECT_GT(furthest, 30U) << c.period;
        EXPECT_GT(enemies, 0) << c.period;
        EXPECT_GT(pickups, 0) << c.period;
        EXPECT_EQ(undrawn, 0) << c.period;
    }
}

// The frame shows the ninja's skinned model and a coin's mesh where the run's entity camera puts
// their world positions. The camera is an orthographic camera component looking down -z, unturned:
// its world size spans the view's 320 x 480 pixels, centred on the camera's x and y, y up, and it
// sees what lies between its clipping planes (view-space depths near to far). The colours come from
// ImageMagick's reading of the pictures: the ninja's red scarf and dark cloth from its atlas (cells
// of 32 x 32: the cloth at column 0, row 0, the scarf at column 0, row 1), the coin's face from the
// middle of its picture (the coin mesh maps its face's centre there); the sky is the clear colour
// the scripts give the game's camera.
// A collected coin bursts into a flash wider than the coin itself: two steps after the collect, the
// effect (at 0.004 of the kit's units, 10 of them a pixel of this view; the flash 16 pixels across at
// first and growing) shows a white core of some 9 pixels across where the coin was.
TEST_F(GameRun, ACollectedCoinFlashesWiderThanTheCoin) {
    // The first collect: the frame it is counted on and where the coin was (in the course's units).
    struct Taken {
        double count = 0, x = 0, y = 0;
    };
    std::vector<Taken> taken;
    (void)play(120, runTouches(), "", [&](std::uint32_t) {
        const auto v = channels(eval(
            "(function() local n, x, y = 0, 0, 0 for _, c in ipairs(engine.game.course and "
            "engine.game.course.coins or {}) do if c.taken then n, x, y = n + 1, c.x, c.y end end return "
            "string.format('%d %d %d', n, x, y) end)()"));
        taken.push_back(v.size() == 3 ? Taken{double(v[0]), double(v[1]), double(v[2])} : Taken{});
    });
    std::size_t first = 0;
    while (first < taken.size() && taken[first].count < 1) {
        ++first;
    }
    ASSERT_LT(first, taken.size()) << "no coin collected";
    ASSERT_EQ(taken[first].count, 1);

    const std::string png = m_dir.file("collect.png");
    double eye_x = 0, eye_y = 0, width = 0, height = 0;
    const auto frames = static_cast<std::uint32_t>(first + 3);
    (void)play(frames, runTouches(), png, [&](std::uint32_t frame) {
        if (frame + 1 != frames) {
            return;
        }
        const std::string eye = "engine.game.physics.eye";
        const std::string view = eye + ":getComponent(OrthographicCameraComponent.class_info())";
        eye_x = number(eye + ".transform:getWorldPosition().x * engine.PHYSICS_SCALE");
        eye_y = number(eye + ".transform:getWorldPosition().y * engine.PHYSICS_SCALE");
        width = number(view + ".world_size.x * engine.PHYSICS_SCALE");
        height = number(view + ".world_size.y * engine.PHYSICS_SCALE");
    });
    ASSERT_GT(width, 0);
    const int cx = static_cast<int>(std::lround((taken[first].x - eye_x) / width * 320 + 160));
    const int cy = static_cast<int>(std::lround(240 - (taken[first].y - eye_y) / height * 480));
    ASSERT_TRUE(cx >= 3 && cx < 317 && cy >= 3 && cy < 477) << cx << " " << cy;
    int white = 0;
    for (const Rgb& c : region(png, cx - 7, cy - 7, 15, 15)) {
        white += std::min({c[0], c[1], c[2]}) >= 230 ? 1 : 0;
    }
    EXPECT_GE(white, 60) << "the flash around " << cx << " " << cy;
}

TEST_F(GameRun, TheFrameShowsTheNinjaAndTheCoinsWhereTheCameraPutsThem) {
    const std::string png = m_dir.file("run.png");
    struct Seen {
        double eye_x = 0, eye_y = 0, eye_z = 0, width = 0, height = 0, near = 0, far = 0;
        double turned = 0;
        double ninja_x = 0, ninja_y = 0, ninja_z = 0, ninja_height = 0, body_x = 0;
        double coin_x = 0, coin_y = 0, coin_z = 0, coin_on_object = 0, coin_facing = 0;
        std::string sky;
    } seen;
    const std::uint32_t frames = 40;
    (void)play(frames, {{10, true, 100, 300}, {11, false, 100, 300}}, png, [&](std::uint32_t frame) {
        if (frame != frames) {
            return;
        }
        const std::string eye = "engine.game.physics.eye";
        const std::string view = eye + ":getComponent(OrthographicCameraComponent.class_info())";
        seen.eye_x = number(eye + ".transform:getWorldPosition().x");
        seen.eye_y = number(eye + ".transform:getWorldPosition().y");
        seen.eye_z = number(eye + ".transform:getWorldPosition().z");
        seen.turned = number("(function() local e = " + eye +
                             ".transform.euler_orientation return math.abs(e.x) + math.abs(e.y) + "
                             "math.abs(e.z) end)()");
        seen.width = number(view + ".world_size.x");
        seen.height = number(view + ".world_size.y");
        seen.near = number(view + ".clipping_planes.x");
        seen.far = number(view + ".clipping_planes.y");
        // The model's object stands at the ninja's feet; the ninja is drawn as tall as its body.
        const std::string model = "engine.game.physics.table.model.transform:getWorldPosition()";
        seen.ninja_x = number(model + ".x");
        seen.ninja_y = number(model + ".y");
        seen.ninja_z = number(model + ".z");
        seen.ninja_height = number("engine.NINJA_H / engine.PHYSICS_SCALE");
        seen.body_x = number("engine.game.physics.body:getBody().position.x");
        // The first coin not yet taken whose object lies in the view.
        const std::string coin =
            "(function() for _, c in ipairs(engine.game.course.coins) do if c.physics and c.physics.valid "
            "and math.abs(c.physics.transform:getWorldPosition().x - " +
            eye + ".position.x) < 5 then return c end end end)()";
        seen.coin_x = number(coin + ".physics.transform:getWorldPosition().x");
        seen.coin_y = number(coin + ".physics.transform:getWorldPosition().y");
        seen.coin_z = number(coin + ".physics.transform:getWorldPosition().z");
        seen.coin_on_object =
            number("(" + coin + ".physics:getComponent(MeshRenderComponent.class_info()) ~= nil) and 1 or 0");
        // How squarely the spinning coin faces the camera: the cosine of its turn about y.
        seen.coin_facing = number("math.abs(" + coin + ".physics.transform.forward_vector.z)");
        seen.sky = eval(
            "string.format('%d %d %d', math.floor(engine.SKY[1] * 255 + 0.5), math.floor(engine.SKY[2] * 255 "
            "+ 0.5), math.floor(engine.SKY[3] * 255 + 0.5))");
    });
    ASSERT_GT(seen.width, 0);
    ASSERT_GT(seen.coin_x, -1e8) << "no coin in view";
    // An unturned camera: the view looks down -z.
    ASSERT_NEAR(seen.turned, 0, 1e-6);
    // The model is the body's: a child of the player's object, in front of the roofs.
    EXPECT_NEAR(seen.ninja_x, seen.body_x, 1e-4);
    EXPECT_EQ(seen.coin_on_object, 1) << "the coin's mesh is on its object of the physics world";
    for (const double z : {seen.ninja_z, seen.coin_z}) {
        const double depth = z - seen.eye_z;
        EXPECT_TRUE(depth <= seen.near && depth >= seen.far)
            << depth << " outside " << seen.near << " " << seen.far;
    }
    const auto toPixel = [&](double x, double y) {
        return std::pair<int, int>{static_cast<int>(std::lround((x - seen.eye_x) / seen.width * 320 + 160)),
                                   static_cast<int>(std::lround(240 - (y - seen.eye_y) / seen.height * 480))};
    };
    const auto [fx, fy] = toPixel(seen.ninja_x, seen.ninja_y);
    const auto [hx, hy] = toPixel(seen.ninja_x, seen.ninja_y + seen.ninja_height);
    const auto [cx, cy] = toPixel(seen.coin_x, seen.coin_y);
    ASSERT_TRUE(fx >= 20 && fx < 300 && hy >= 0 && fy < 480) << fx << " " << fy;
    ASSERT_TRUE(cx >= 0 && cx < 320 && cy >= 0 && cy < 480) << cx << " " << cy;

    const std::string& sky = seen.sky;
    EXPECT_LE(difference(pixel(png, 160, 120), sky), 1) << pixel(png, 160, 120) << " against " << sky;

    // The ninja's box: its height from the feet up, and as far to each side as the scarf streams.
    const std::string atlas = KR_GAME_GENERATED_DIR "/texture/characters/ninja.png";
    const ColourRange scarf = colourRange(atlas, 0, 32, 32, 32);
    const ColourRange cloth = colourRange(atlas, 0, 0, 32, 32);
    int ninja = 0, red = 0, dark = 0;
    for (const Rgb& c : region(png, fx - 20, hy, 40, fy - hy + 1)) {
        ninja += difference(c, sky) > 30 ? 1 : 0;
        red += scarf.holds(c, 12) ? 1 : 0;
        dark += cloth.holds(c, 12) ? 1 : 0;
    }
    EXPECT_GE(ninja, 40) << "the ninja's pixels at " << fx << " " << hy << "-" << fy;
    EXPECT_GE(red, 4) << "the scarf's red";
    EXPECT_GE(dark, 20) << "the cloth";
    // Beside the box (above the roof, between the coins' rows), the sky.
    for (const Rgb& c : region(png, fx - 40, hy - 30, 10, 20)) {
        EXPECT_LE(difference(c, sky), 1) << "beside the ninja";
    }

    // The coin faces the camera closely enough that its face covers the pixels about its centre, each
    // one of the face's colours (its rings, its mark and its shine).
    ASSERT_GT(seen.coin_facing, 0.5);
    const ColourRange face = colourRange(KR_GAME_GENERATED_DIR "/texture/pickups/coin.png", 17, 17, 30, 30);
    ASSERT_GT(difference(face.low, sky), 100) << "the coin's face is unlike the sky";
    for (const Rgb& c : region(png, cx - 2, cy - 2, 5, 5)) {
        EXPECT_TRUE(face.holds(c, 12)) << cx << " " << cy << ": " << testing::PrintToString(c);
    }
    // A few pixels off the coin's side, the sky again.
    EXPECT_LE(difference(pixel(png, cx, cy + 14), sky), 1) << pixel(png, cx, cy + 14);
}

// Under an X server the runner's window shows the title; a click starts the run, and the run's frame
// shows the course, the ninja and the HUD. The title is read from the window by ImageMagick's import,
// the run's frame is the runner's last (--png); where things are comes from the scripts' layout: the
// title's panel and button at the centre, the ninja 40 to 80 units left of the view's centre on the
// first roof (its body's centre 110 units below the middle), the roof's building below it, the HUD's
// icons at the top left. Each must differ from the sky, which the top right of the title shows.
TEST_F(GameRun, UnderAnXServerTheWindowShowsTheTitleAndAClickStartsTheRun) {
    if (!kr::test::Xvfb::installed("Xvfb") || !kr::test::Xvfb::installed("xdotool") ||
        !kr::test::Xvfb::installed("import")) {
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick's import is not installed";
    }
    const kr::test::Xvfb server;
    ASSERT_FALSE(server.display().empty());
    const std::string title = m_dir.file("title.png");
    const std::string run = m_dir.file("run.png");
    const std::string runner = kr::test::shellQuote(std::string(KR_BUNDLE_OUTPUT) + "/runner");
    // 110 frames paced at 60 a second: the click comes once the title shows, so the last frame is less
    // than 2 s into the run, before the first roof ends (2.2 s).
    const auto result = kr::test::runCommand(
        "cd " + kr::test::shellQuote(m_dir.path()) + " && export DISPLAY=" + server.display() +
        " XDG_DATA_HOME=" + kr::test::shellQuote(m_dir.file("data2")) +
        " KR_BUNDLE_DIR=" + kr::test::shellQuote(KR_BUNDLE_OUTPUT) + "; " + runner + " --frames 110 --png " +
        kr::test::shellQuote(run) +
        " > out.txt 2>&1 & pid=$!; "
        "window=$(xdotool search --sync --onlyvisible --name '^runner$' | head -n 1); "
        "until grep -q \"game of the module 'engine'\" out.txt; do sleep 0.01; done; "
        // Until the window has shown a frame (the sky is never black), or the run has ended.
        "until import -window $window " +
        kr::test::shellQuote(title) + " && [ \"$(convert " + kr::test::shellQuote(title) +
        " -format '%[fx:p{310,10}.b>0]' info:)\" = 1 ] || ! kill -0 $pid; do sleep 0.05; done"
        "; xdotool mousemove --window $window 160 300 click 1; "
        "wait $pid; echo status $?; cat out.txt");
    const std::string& text = result.output;
    ASSERT_NE(text.find("status 0\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("running headless"), std::string::npos) << text;
    EXPECT_NE(text.find("runner: 0 script errors"), std::string::npos) << text;

    const std::string sky = pixel(title, 310, 10);
    EXPECT_LE(difference(sky, "41 56 107"), 1) << sky;  // the scripts' sky (0.16, 0.22, 0.42)
    EXPECT_GT(difference(pixel(title, 160, 200), sky), 30) << "the title's panel";
    EXPECT_GT(difference(pixel(title, 160, 266), sky), 30) << "the title's button";
    // The ninja's model about its place: pixels of its cloth and of its red scarf (as the atlas holds
    // them), where the coins and the sky have none.
    const std::string atlas = KR_GAME_GENERATED_DIR "/texture/characters/ninja.png";
    const ColourRange scarf = colourRange(atlas, 0, 32, 32, 32);
    int ninja = 0;
    int red = 0;
    for (const Rgb& c : region(run, 70, 315, 60, 55)) {
        ninja += difference(c, sky) > 30 ? 1 : 0;
        red += scarf.holds(c, 12) ? 1 : 0;
    }
    EXPECT_GE(ninja, 40) << "the ninja";
    EXPECT_GE(red, 4) << "the ninja's scarf";
    EXPECT_GT(difference(pixel(run, 100, 420), sky), 30) << "the roof's building";
    EXPECT_GT(difference(pixel(run, 15, 22), sky), 30) << "the HUD's score icon";
    EXPECT_GT(difference(pixel(run, 15, 52), sky), 30) << "the HUD's coin icon";
    // The title's panel is gone from the run.
    EXPECT_LE(difference(pixel(run, 160, 120), sky), 1) << "the sky over the run";
}

// The numbers a Lua expression gives as a list ("a b c ..."), one vector; empty for an error.
std::vector<double> numbers(const std::string& expression) {
    std::istringstream in(eval(expression));
    std::vector<double> values;
    for (double v = 0; in >> v;) {
        values.push_back(v);
    }
    return values;
}

// Bursts of touches after the one that starts the run at frame 10: a press at `first` and every 40
// frames after it, each held for `hold` frames.
std::vector<shell::ScriptedTouch> bursts(std::uint32_t first, std::uint32_t hold, std::uint32_t until) {
    std::vector<shell::ScriptedTouch> touches{{10, true, 100, 300}, {11, false, 100, 300}};
    for (std::uint32_t f = first; f < until; f += 40) {
        touches.push_back({f, true, 100, 300});
        touches.push_back({f + hold, false, 100, 300});
    }
    return touches;
}

// The course's first enemy waits on its roof until the ninja comes within its reach, when the
// spawner starts its attack: it runs at the ninja to the front of its roof. Meeting it ends the run,
// unless the ninja comes down on it from above, which defeats it. Two touch patterns, one for each.
TEST_F(GameRun, TheSpawnerStartsTheEnemysAttackInReachAndMeetingItDecidesTheRun) {
    struct Case {
        std::uint32_t first;
        bool defeats;
    };
    for (const Case c : {Case{50, false}, Case{65, true}}) {
        SCOPED_TRACE(c.first);
        // Per frame of the first run: the ninja's body x (physics units), the scripts' ninja (x, y,
        // vertical speed), the enemy's body x, the scripts' enemy (x, y), whether it attacks and
        // lives, and the run's defeated count.
        struct Seen {
            std::string screen, animation, reason;
            std::vector<double> v;
            bool native_first = false;
        };
        std::vector<Seen> seen;
        bool over = false;
        const std::string e = "engine.game.course.enemies[1]";
        (void)play(420, bursts(c.first, 12, 600), "", [&](std::uint32_t) {
            Seen s;
            s.screen = eval("engine.state.screen");
            if (over || s.screen == "title" || eval("engine.game.course ~= nil") != "true") {
                return;
            }
            // Up to the frame that ended the first run.
            over = s.screen == "game_over";
            s.reason = eval("engine.state.reason");
            s.v = numbers(
                "engine.game.physics.body:getBody().position.x .. ' ' .. engine.game.ninja.x .. ' ' .. "
                "engine.game.ninja.y .. ' ' .. engine.game.ninja.vy .. ' ' .. " +
                e + ".body:getBody().position.x .. ' ' .. " + e + ".x .. ' ' .. " + e + ".y .. ' ' .. (" + e +
                ".table.m_attacking and 1 or 0) .. ' ' .. (" + e +
                ".alive and 1 or 0) .. ' ' .. engine.state.enemies .. ' ' .. " + e + ".structure.x0");
            s.animation =
                eval(e + ".table.skeleton:getCurrentAnimationName(SkeletonComponent.MatchAllTrackMask)");
            // The enemy's first behaviour is its native half, the one the spawner starts.
            s.native_first = eval(e + ".physics:getComponent(LuaBehavior.class_info()) == " + e +
                                  ".physics:getComponent(NativeEnemyBehavior.class_info()) and " + e +
                                  ".physics:getComponent(NativeEnemyBehavior.class_info()) ~= nil") == "true";
            seen.push_back(s);
        });
        ASSERT_GT(seen.size(), 100U);
        const double P = 25;
        const double reach = 3 + 130 / P;
        std::size_t start = 0;
        std::size_t met = 0;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            SCOPED_TRACE(i);
            const auto& v = seen[i].v;
            ASSERT_EQ(v.size(), 11U);
            if (v[10] != seen.front().v[10]) {
                break;  // the course dropped it behind the view: the next enemy is first now
            }
            EXPECT_TRUE(seen[i].native_first);
            const bool attacking = v[7] == 1;
            if (start == 0) {
                // Waiting (running on the spot) until the first step that finds the ninja in reach.
                EXPECT_EQ(attacking, v[4] <= v[0] + reach) << v[4] << " " << v[0];
                if (attacking) {
                    start = i;
                } else {
                    EXPECT_EQ(seen[i].animation, "run");
                }
            } else if (v[8] == 1 && seen[i].screen == "run") {
                EXPECT_TRUE(attacking);
                // It runs at the ninja at 70 units a second, stopping at the front of its roof.
                const double expected = std::max(v[10] + 13, seen[i - 1].v[4] * P - 70 * kStep);
                EXPECT_NEAR(v[4] * P, expected, 1e-3);
                if (i > start + 1) {
                    EXPECT_EQ(seen[i].animation, "thrust");
                }
            }
            // Where the two boxes (the ninja's 30 x 40, the enemy's 26 x 32) first overlap.
            if (met == 0 && std::abs(v[1] - v[5]) * 2 < 30 + 26 && std::abs(v[2] - v[6]) * 2 < 40 + 32) {
                met = i;
            }
        }
        ASSERT_GT(start, 0U) << "the attack never started";
        ASSERT_GT(met, start) << "the ninja never met the enemy";
        if (c.defeats) {
            // Coming down on it from above: the enemy falls, the ninja bounces and runs on.
            EXPECT_LT(seen[met - 1].v[3], 0);
            EXPECT_GT(seen[met].v[2], seen[met].v[6] + 8);
            EXPECT_EQ(seen[met].v[8], 0);
            EXPECT_EQ(seen[met].v[9], 1);
            ASSERT_LT(met + 10, seen.size());
            EXPECT_EQ(seen[met + 10].screen, "run");
            EXPECT_GT(seen[met + 10].v[3], 0) << "bounced up";
            EXPECT_EQ(seen[met + 2].animation, "death");
        } else {
            // Any other meeting ends the run at once, in that step.
            EXPECT_FALSE(seen[met].v[3] < 0 && seen[met].v[2] > seen[met].v[6] + 8);
            EXPECT_EQ(met + 1, seen.size());
            EXPECT_EQ(seen[met].screen, "game_over");
            EXPECT_EQ(seen[met].reason, "enemy");
            EXPECT_EQ(seen[met].v[8], 1);
        }
    }
}

// A flying boost placed on the first roof, in the ninja's way, with the generator's path: caught, it
// carries the ninja. The run moves the boost forward; its springs give its height along the path
// points as the model of its springs and path walk does (tests/game/flying_boost.py, fed with the x
// the run gave it in each step: the run's world steps after the scripts in a frame, and the first step
// runs inside setActive with 0.016 s). The ninja is where its rider was one step before; past the
// last point the boost lets go, rising away, and the ninja falls.
TEST_F(GameRun, TheFlyingBoostCarriesTheNinjaAlongItsPathPoints) {
    struct Seen {
        std::vector<double> v;  // rider x, y (its own place), the boost's origin x, y, the body's x, y
        bool riding = false;
    };
    std::vector<Seen> seen;
    std::vector<double> points;
    bool caught = false;
    (void)play(340, {{10, true, 100, 300}, {11, false, 100, 300}}, "", [&](std::uint32_t frame) {
        if (frame == 12) {
            (void)eval(
                "package.loaded.course.addPickup(engine.game.course, 'boost', -40, "
                "engine.game.course.structures[1].roof + 30, {{60, 80}, {220, 110}, {400, 90}, {560, 40}})");
        }
        const std::string b = "engine.game.physics and engine.game.physics.boost";
        if (eval(b + " ~= nil") != "true") {
            if (caught) {
                seen.push_back({{}, false});
            }
            return;
        }
        if (!caught) {
            caught = true;
            points = numbers("(function() local t = {} for _, p in ipairs(" + b +
                             ".table.m_intermediates) do t[#t + 1] = string.format('%.9g %.9g %.9g', p.x, "
                             "p.y, p.z) end return table.concat(t, ' ') end)()");
        }
        Seen s;
        s.v = numbers("(function() local b = " + b +
                      " local r, f, at = b.rider.position, b.frame.position, "
                      "engine.game.physics.body:getBody().position return string.format('%.9g %.9g %.9g %.9g "
                      "%.9g %.9g', r.x, r.y, f.x, f.y, at.x, at.y) end)()");
        s.riding = eval("engine.game.ninja.ride ~= nil") == "true";
        seen.push_back(s);
    });
    ASSERT_TRUE(caught) << "the ninja never caught the boost";
    ASSERT_EQ(points.size(), 12U);
    std::size_t ride = 0;
    while (ride < seen.size() && seen[ride].riding) {
        ++ride;
    }
    ASSERT_GT(ride, 100U);
    ASSERT_LT(ride + 20, seen.size()) << "the ride never ended";

    std::ostringstream model;
    model.precision(9);
    model << "import sys\nsys.path.insert(0, '" << kr::test::sourceDir()
          << "/tests/game')\nimport flying_boost\npoints = [";
    for (std::size_t i = 0; i < points.size(); i += 3) {
        model << "(" << points[i] << ", " << points[i + 1] << ", " << points[i + 2] << "), ";
    }
    model << "]\nxs = [0.0";
    for (std::size_t i = 0; i < ride; ++i) {
        model << ", " << seen[i].v[0];
    }
    model << "]\ndts = [0.016] + [" << kStep << "] * " << ride
          << "\nfor p in flying_boost.ride(points, 0, xs, dts)[1:]:\n    print('%.9g' % p[0])\n";
    std::istringstream expected(kr::test::runPython(model.str()));
    std::size_t compared = 0;
    for (double y = 0; expected >> y; ++compared) {
        ASSERT_LT(compared, ride);
        SCOPED_TRACE(compared);
        EXPECT_NEAR(seen[compared].v[1], y, 1e-4);
        if (compared > 1) {
            // The ninja's body is where the rider was after the step before, put there at rest, less
            // the one step of gravity (36 units/s^2) since (from the second step: in the first the
            // roof still holds it).
            EXPECT_NEAR(seen[compared].v[4], seen[compared - 1].v[2] + seen[compared - 1].v[0], 1e-4);
            EXPECT_NEAR(seen[compared].v[5],
                        seen[compared - 1].v[3] + seen[compared - 1].v[1] - 36 * kStep * kStep, 1e-4);
        }
    }
    EXPECT_EQ(compared, ride);
    // It was carried along the whole path: from its start to the last point across, and at the
    // height of the highest point (springs trail it, so within a unit).
    const double last_x = points[9];
    EXPECT_GT(seen[ride - 1].v[0], last_x - 0.2);
    EXPECT_LE(seen[ride - 2].v[0], last_x);
    double highest = -1e9;
    for (std::size_t i = 0; i < ride; ++i) {
        highest = std::max(highest, seen[i].v[1]);
    }
    EXPECT_NEAR(highest, std::max({points[1], points[4], points[7], points[10]}), 1.0);
    // Let go: the boost climbs away while the ninja drops below it.
    const Seen& later = seen[ride + 20];
    ASSERT_EQ(later.v.size(), 6U);
    EXPECT_GT(later.v[1], seen[ride].v[1]);
    EXPECT_LT(later.v[5], seen[ride].v[5]);
}

// A run whose ninja catches a boost on the first roof (the path of the boost test above) and, one
// second into the ride, finds a coin placed (dx, dy) world units from it; what each frame of the run
// showed from the catch on.
class BoostCoinRun : public GameRun {
protected:
    struct Seen {
        bool riding = false, coin = false, eaten = false;
        // The coin's object x, y, z; the player's world x, y, z (physics units); the ninja's
        // "m_speed"; the run's coins, the HUD's, and how many of the course's coins are marked eaten.
        std::vector<double> v;
        double reach = 0;  // the player's children labelled "boost"
    };
    static constexpr std::size_t kPlacedAfter = 60;

    void ride(double dx, double dy) {
        std::size_t start = 0;
        (void)play(300, {{10, true, 100, 300}, {11, false, 100, 300}}, "", [&](std::uint32_t frame) {
            if (frame == 12) {
                (void)eval(
                    "package.loaded.course.addPickup(engine.game.course, 'boost', -40, "
                    "engine.game.course.structures[1].roof + 30, {{60, 80}, {220, 110}, {400, 90}, {560, "
                    "40}})");
            }
            if (frame < 12 || eval("engine.state.screen") != "run") {
                return;
            }
            Seen s;
            s.riding = eval("engine.game.ninja.ride ~= nil") == "true";
            if (s.riding && start == 0) {
                start = m_seen.size();
            }
            if (s.riding && m_seen.size() == start + kPlacedAfter) {
                m_placed_at = numbers(
                    "(function() local n = engine.game.ninja _G.boost_test_coin = "
                    "package.loaded.course.addCoin(engine.game.course, n.x + " +
                    std::to_string(dx) + ", n.y + " + std::to_string(dy) +
                    ") _G.boost_test_object = _G.boost_test_coin.physics local p = "
                    "_G.boost_test_object.position return string.format('%.9g %.9g %.9g', "
                    "p.x, p.y, p.z) end)()");
            }
            s.coin = eval("_G.boost_test_object ~= nil and _G.boost_test_object.valid") == "true";
            s.eaten =
                eval("_G.boost_test_coin ~= nil and _G.boost_test_coin.table.m_eaten == true") == "true";
            s.v = numbers(
                "(function() local o = _G.boost_test_object local c = o and o.valid and o.position or "
                "v3f(0, 0, 0) local p = engine.game.physics.player.transform:getWorldPosition() local n = 0 "
                "for _, k in ipairs(engine.game.course.coins) do if k.table and k.table.m_eaten then n = n + "
                "1 end end return string.format('%.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g', c.x, "
                "c.y, c.z, p.x, p.y, p.z, engine.game.physics.table.m_speed, engine.state.coins, "
                "engine.game.hud.coins.value, n) end)()");
            s.reach = number(
                "(function() local n = 0 for child in engine.game.physics.player:children() do if "
                "child.label == 'boost' then n = n + 1 end end return n end)()");
            m_seen.push_back(s);
        });
        m_placed = start + kPlacedAfter;
        ASSERT_GT(start, 0U) << "the ninja never caught the boost";
        ASSERT_EQ(m_placed_at.size(), 3U) << "the ride ended before the coin was placed";
        for (std::size_t i = 0; i < m_seen.size(); ++i) {
            ASSERT_EQ(m_seen[i].v.size(), 10U) << i;
        }
        m_start = start;
    }

    // The first frame (after the coin was placed) that shows it away from its place or gone.
    [[nodiscard]] std::size_t firstMove() const {
        std::size_t moved = m_placed + 1;
        while (moved < m_seen.size() && m_seen[moved].coin && m_seen[moved].v[0] == m_placed_at[0] &&
               m_seen[moved].v[1] == m_placed_at[1] && m_seen[moved].v[2] == m_placed_at[2]) {
            ++moved;
        }
        return moved;
    }

    // How far (world units) the ninja is from where the coin sat, in frame i.
    [[nodiscard]] double gap(std::size_t i) const {
        return std::hypot(m_seen[i].v[3] - m_placed_at[0], m_seen[i].v[4] - m_placed_at[1]) * 25;
    }

    // From `from` to `until` the coin is counted once: in the run's coins, the HUD's, and as eaten.
    void expectCountedOnce(std::size_t from, std::size_t until) const {
        const double before = m_seen[m_placed].v[7];
        const double eaten_before = m_seen[m_placed].v[9];
        for (std::size_t i = from; i < until; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(m_seen[i].eaten);
            EXPECT_FALSE(m_seen[i].coin);
            EXPECT_EQ(m_seen[i].v[7], before + 1);
            EXPECT_EQ(m_seen[i].v[8], m_seen[i].v[7]);
            EXPECT_EQ(m_seen[i].v[9], eaten_before + 1);
        }
    }

    std::vector<Seen> m_seen;
    std::vector<double> m_placed_at;
    std::size_t m_start = 0;
    std::size_t m_placed = 0;
};

// While the boost carries the ninja, a coin above the ninja, out of reach of its own coin circle (22
// world units, the coin's sensor 2.5 more) but inside the boost's circle (up to the kite's top, 47),
// flies to the ninja and is counted when it gets there. Its flight is the coin's own 0.2 s (12 steps)
// move along the Ramp curve (t^2) from where it sat to where the rider was when the circle met it,
// led by 0.2 s of the ninja's speed across (the ninja's "m_speed", in physics units a second) so that
// it arrives where the ninja will be. The ride's end leaves no "boost" child on the player.
TEST_F(BoostCoinRun, ACoinInTheBoostsReachFliesToTheNinjaAndCountsOnceOnArrival) {
    // 20 ahead of the ninja and 38 above it (43 away).
    ride(20, 38);
    if (HasFatalFailure()) {
        return;
    }
    const auto& seen = m_seen;
    const std::size_t placed = m_placed;
    // The boost's circle already holds the coin when it comes: they meet in the next step, and the
    // rider's place then, led by the ninja's speed, is the flight's target.
    const Seen& met = seen[placed + 1];
    ASSERT_TRUE(met.riding);
    const std::array<double, 3> start{m_placed_at[0], m_placed_at[1], m_placed_at[2]};
    const std::array<double, 3> target{met.v[3] + 0.2 * met.v[6], met.v[4], met.v[5]};
    // The coin sits where it was placed until its own tasks start the flight.
    const std::size_t moved = firstMove();
    ASSERT_LE(moved, placed + 3) << "the coin never started to fly";
    ASSERT_LT(moved + 20, seen.size());
    // The ninja's own coin circle never comes near where the coin sat: it is the boost that took it.
    for (std::size_t i = placed; i < moved + 12; ++i) {
        EXPECT_GT(gap(i), 22 + 2.5) << i;
    }
    const double before = seen[placed].v[7];
    const double eaten_before = seen[placed].v[9];
    // One step of the move each frame, k of 12, the last one on the target.
    for (std::size_t k = 1; k <= 12; ++k) {
        const Seen& s = seen[moved + k - 1];
        SCOPED_TRACE(k);
        ASSERT_TRUE(s.coin) << "the coin was collected before it arrived";
        EXPECT_FALSE(s.eaten);
        const double w = (k / 12.0) * (k / 12.0);
        for (std::size_t c = 0; c < 3; ++c) {
            EXPECT_NEAR(s.v[c], start[c] + (target[c] - start[c]) * w, 1e-4) << c;
        }
        EXPECT_EQ(s.v[7], before);
        EXPECT_EQ(s.v[9], eaten_before);
    }
    // Arrived: collected in the next task step, which the run counts at its next; once, in the
    // run's coins and on the HUD, and only this coin.
    std::size_t counted = moved + 12;
    while (counted < moved + 15 && seen[counted].v[7] == before) {
        ++counted;
    }
    ASSERT_LT(counted, moved + 15) << "the coin was never counted";
    EXPECT_FALSE(seen[moved + 12].coin);
    expectCountedOnce(counted, moved + 20);
    // While it rides the boost's circle is the player's one child labelled "boost"; after the ride
    // none is left.
    std::size_t end = m_start;
    while (end < seen.size() && seen[end].riding) {
        EXPECT_EQ(seen[end].reach, 1) << end;
        ++end;
    }
    ASSERT_LT(end + 5, seen.size()) << "the ride never ended";
    for (std::size_t i = end; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].reach, 0) << i;
    }
}

// A coin straight ahead of the riding ninja, 45 world units on: the boost's circle meets it first and
// it starts to fly, but the ninja's own coin circle reaches the coin's place (its sensor stays where
// it sat) before the flight is over, and collects it there. It counts once all the same.
TEST_F(BoostCoinRun, AFlyingCoinThatTheNinjasOwnCircleMeetsCountsOnce) {
    ride(45, 0);
    if (HasFatalFailure()) {
        return;
    }
    const std::size_t moved = firstMove();
    ASSERT_LE(moved, m_placed + 3) << "the coin never started to fly";
    ASSERT_TRUE(m_seen[moved].coin) << "the coin was collected where it sat";
    ASSERT_LT(moved + 20, m_seen.size());
    // It was still flying when the ninja's circle came within reach of where it sat.
    std::size_t within = moved;
    while (within < moved + 11 && gap(within) > 22 + 2.5) {
        ++within;
    }
    ASSERT_LT(within, moved + 11) << "the ninja's circle never reached the coin's place in its flight";
    // Up to then it flew, and it is collected in the step the circle meets its place, not at the
    // flight's end.
    ASSERT_GT(within, moved);
    EXPECT_TRUE(m_seen[within - 1].coin);
    EXPECT_LT(m_seen[within - 1].v[2], m_placed_at[2]);
    std::size_t gone = within;
    while (gone < moved + 11 && m_seen[gone].coin) {
        ++gone;
    }
    EXPECT_LE(gone, within + 1) << "the coin flew on";
    expectCountedOnce(gone + 1, moved + 20);
}

// A zipline made by the course's generator function over the first gap, above the flight of the run's
// opening (its cable 20 units below the top of that flight): at the flight's top the ninja's native
// half predicts the landing, and it names the zipline (labelled "zipline", just in front of the second
// roof's row), not the roof beyond; the ninja comes down onto the cable when predicted, rides it with
// its feet on the cable at the run's speed, and past its end drops onto the second roof. The generator
// puts ziplines of its own along the course, each with its object.
TEST_F(GameRun, TheNinjaLandsOnAZiplineWhenPredictedAndRidesItsCable) {
    struct Seen {
        std::vector<double> v;  // the scripts' ninja x, y, speed across; its body's x, y (world units)
        bool riding = false;
        std::string prediction, animation;
        double ground = 0;
    };
    std::vector<Seen> seen;
    std::string label;
    double z = -1;
    double generated = 0;
    (void)play(260, runTouches(), "", [&](std::uint32_t frame) {
        if (frame == 12) {
            (void)eval("package.loaded.course.addZipline(engine.game.course, 200, -20, 6, 2)");
            const std::string zip = "engine.game.course.ziplines[#engine.game.course.ziplines].physics";
            label = eval(zip + ".label");
            z = number(zip + ".position.z");
        }
        if (frame == 259) {
            generated = number(
                "(function() local c = engine.game.course package.loaded.course.extend(c, c.next_x + 4000) "
                "local n = 0 for _, z in ipairs(c.ziplines) do if z.x0 > 300 and z.physics.label == "
                "'zipline' "
                "then n = n + 1 end end return n end)()");
        }
        if (frame < 12 || eval("engine.state.screen") != "run") {
            return;
        }
        Seen s;
        s.v = numbers(
            "(function() local n, at = engine.game.ninja, engine.game.physics.body:getBody().position "
            "return string.format('%.9g %.9g %.9g %.9g %.9g', n.x, n.y, n.vx, at.x * engine.PHYSICS_SCALE, "
            "at.y * engine.PHYSICS_SCALE) end)()");
        s.riding = eval("engine.game.ninja.zip ~= nil") == "true";
        s.prediction = eval(
            "(function() local p = engine.game.physics.table.prediction return p and p.depth and "
            "string.format('%.9g %.9g', p.depth, p.time) or '' end)()");
        s.animation = eval(
            "engine.game.physics.table.skeleton:getCurrentAnimationName(SkeletonComponent."
            "MatchAllTrackMask)");
        s.ground = number("engine.game.ninja.on_ground and engine.game.ninja.ground.depth or 0");
        seen.push_back(s);
    });
    EXPECT_EQ(label, "zipline");
    EXPECT_EQ(z, 1.25);
    EXPECT_GT(generated, 0);
    // The first prediction, made at the flight's top.
    std::size_t predicted = 0;
    while (predicted < seen.size() && seen[predicted].prediction.empty()) {
        ++predicted;
    }
    ASSERT_LT(predicted, seen.size()) << "no landing was predicted";
    double depth = 0, time = 0;
    std::istringstream(seen[predicted].prediction) >> depth >> time;
    EXPECT_EQ(depth, 1.25) << "the prediction named the zipline";
    std::size_t on = predicted;
    while (on < seen.size() && !seen[on].riding) {
        ++on;
    }
    ASSERT_LT(on, seen.size()) << "the ninja never got onto the cable";
    // On the cable in the step the prediction gave (its time is 0.1 s short of the landing), within
    // the one step in which the cable is crossed.
    const double landing = (time + 0.1) / kStep;
    EXPECT_NEAR(static_cast<double>(on - predicted), landing, 1.0) << time;
    std::size_t off = on;
    for (; off < seen.size() && seen[off].riding; ++off) {
        SCOPED_TRACE(off);
        // Feet on the cable (its 40-unit body centred 20 above it), the body with it; moving on at the
        // run's speed.
        EXPECT_NEAR(seen[off].v[1], -20 + 20, 1e-9);
        EXPECT_NEAR(seen[off].v[4], seen[off].v[1], 0.5);
        EXPECT_NEAR(seen[off].v[3], seen[off].v[0], 1e-3);
        if (off > on) {
            EXPECT_NEAR(seen[off].v[0] - seen[off - 1].v[0], seen[off].v[2] * kStep, 1e-3);
            EXPECT_EQ(seen[off].animation, "run");
        }
    }
    ASSERT_LT(off + 30, seen.size()) << "the ride never ended";
    // It let go past the cable's end (six blocks of 36 from 200), then fell onto the second roof.
    EXPECT_GT(seen[off].v[0], 200 + 6 * 36);
    EXPECT_LE(seen[off - 1].v[0], 200 + 6 * 36 + seen[off].v[2] * kStep);
    EXPECT_LT(seen[off + 10].v[1], seen[off].v[1]);
    EXPECT_EQ(seen[off + 30].ground, 2);
}

// Two boosts with short paths on the first roof: the ninja reaches the second while the first, which
// let it go, still flies on. The second stays where it is until the first is gone, 1.5 s (90 steps)
// after letting go, and is caught in that step: a boost met too early is not lost.
TEST_F(GameRun, ABoostMetWhileAnotherFliesOnIsCaughtOnceThatOneIsGone) {
    struct Seen {
        bool riding = false, second_taken = false, near_second = false;
    };
    std::vector<Seen> seen;
    (void)play(200, {{10, true, 100, 300}, {11, false, 100, 300}}, "", [&](std::uint32_t frame) {
        if (frame == 12) {
            for (const char* x : {"-100", "200"}) {
                (void)eval(std::string("package.loaded.course.addPickup(engine.game.course, 'boost', ") + x +
                           ", engine.game.course.structures[1].roof + 30, {{20, 30}, {60, 30}})");
            }
        }
        if (frame < 12 || eval("engine.state.screen") != "run") {
            return;
        }
        const std::string second = "engine.game.course.pickups[#engine.game.course.pickups]";
        seen.push_back({eval("engine.game.ninja.ride ~= nil") == "true", eval(second + ".taken") == "true",
                        number("math.abs(engine.game.ninja.x - " + second + ".x)") < (30 + 26) / 2.0});
    });
    std::size_t first = 0;
    while (first < seen.size() && !seen[first].riding) {
        ++first;
    }
    std::size_t let_go = first;
    while (let_go < seen.size() && seen[let_go].riding) {
        ++let_go;
    }
    std::size_t again = let_go;
    while (again < seen.size() && !seen[again].riding) {
        ++again;
    }
    ASSERT_LT(again, seen.size()) << "the second boost was never caught";
    EXPECT_EQ(again - let_go, 90U);
    // The ninja was at the second boost before it could take it, and left it there.
    ASSERT_GT(again, 5U);
    EXPECT_TRUE(seen[again - 5].near_second);
    EXPECT_FALSE(seen[again - 1].second_taken);
    EXPECT_TRUE(seen[again].second_taken);
}

}  // namespace
