/*
 * Loads a small effect from a written document and drives it from Lua: spawning, seeking, playing,
 * pausing, looping and the end signal. The first test reads the effect's time off the x location
 * of its one object, which grows by 4 a second; the second counts calls of a connected function.
 * The clock moves only through step(), so each result can be worked out by hand.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/effects/kRXEffectResource.h"
#include "engine/lua/bindings/EffectResourceBindings.h"
#include "engine/resources/Resources.h"
#include "tests/engine/lua/bindings/BindingsFixture.h"
#include "tests/support/EffectDocuments.h"

namespace kr::test {
namespace {

using EffectResourceBindingsTest = BindingsTest;

// Half a second that moves one object from x 0 to x 2.
const char* const kDocument =
    "effect_model { frame_count: 5 frames_per_second: 10 objects { name: \"g\" kind: 0"
    " keyframes { frame: 0 location { x: 0 y: 0 z: 0 } } keyframes { frame: 5 location { x: 2 y: 0 z: 0 } } "
    "} }";

TEST_F(EffectResourceBindingsTest, AnEffectSpawnsOnceAndPlays) {
    const std::string uri = writeEffect("scripted", kDocument);
    // Steps of up to a second pass uncut, which the 0.25 and 0.5 second steps below count on.
    engine.setDeltaTimeCap(1.0F);
    ASSERT_EQ(run("owner = scene:spawn(ActorBase()) holder = EffectActor() holder.effect = '" + uri +
                  "' fx = holder.effect"),
              "");
    expectResults({
        {"return tostring(kRXEffectResource.fast_cast(fx) ~= nil) .. tostring(Resource.fast_cast(fx) ~= nil)",
         "truetrue"},
        {"return tostring(fx.loops)", "false"},
        // The holder spawned it already.
        {"return tostring(fx:spawn(owner))", "nil"},
    });
    // An instance that nothing spawned yet.
    krlb::push(L, engine::Resources::instance().get<engine::kRXEffectResource>(engine::URI(uri)));
    lua_setglobal(L, "fx2");
    ASSERT_EQ(run("root = fx2:spawn(owner)"), "");
    // The cases run in order on one instance. seek(0.25) lands on frame 2.5 of 5, halfway, so x is
    // 1; no argument means the start, and 5 seconds is held at the last keyframe, x 2.
    expectResults({
        {"return tostring(rawequal(fx, fx2))", "false"},
        {"return tostring(ActorBase.fast_cast(root) ~= nil) .. root:getNumOwned()", "true1"},
        {"return tostring(fx2:spawn(owner))", "nil"},
        {"fx2:seek(0.25) return root:getOwned(0).location.x", "1"},
        {"fx2:seek() return root:getOwned(0).location.x", "0"},
        {"fx2:seek(5) return root:getOwned(0).location.x", "2"},
        {"fx2:stop() return root:getOwned(0).location.x", "0"},
    });
    ASSERT_EQ(run("fx2:play()"), "");
    step(0.25);
    EXPECT_EQ(eval("return root:getOwned(0).location.x"), "1");
    ASSERT_EQ(run("fx2:pause()"), "");
    step(0.25);
    EXPECT_EQ(eval("return root:getOwned(0).location.x"), "1");
    // Playing resumes at 0.25, so half a second more reaches 0.75, which wraps round to 0.25 and x
    // 1 again.
    ASSERT_EQ(run("fx2.loops = 1 fx2:play()"), "");
    step(0.5);
    EXPECT_EQ(eval("return tostring(fx2.loops) .. ' ' .. root:getOwned(0).location.x"), "true 1");
}

// A script's function on the end signal hears every end of a run that does not loop, with the effect;
// nil clears it again.
TEST_F(EffectResourceBindingsTest, TheEndSignalCallsTheScriptWithTheEffect) {
    const std::string uri = writeEffect("ending", kDocument);
    engine.setDeltaTimeCap(1.0F);
    krlb::push(L, engine::Resources::instance().get<engine::kRXEffectResource>(engine::URI(uri)));
    lua_setglobal(L, "fx");
    ASSERT_EQ(
        run("ends = 0 root = fx:spawn(scene:spawn(ActorBase())) "
            "fx.on_ended:connect(function(e) ends = ends + 1 same = kRXEffectResource.fast_cast(e) ~= nil "
            "kept = e end) fx:play()"),
        "");
    step(0.25);
    EXPECT_EQ(eval("return ends"), "0");
    // Makes 0.75 seconds in all, past the effect's 0.5, so the run ends within this step. The
    // effect kept by the callback still answers after the callback has returned.
    step(0.5);
    EXPECT_EQ(eval("return ends .. ' ' .. tostring(same) .. ' ' .. tostring(kept.loops)"), "1 true false");
    // stop() rewinds, so this is a whole new run, whose end the replaced function must not count.
    ASSERT_EQ(run("fx.on_ended:connect(nil) fx:stop() fx:play()"), "");
    const dbg::PrintCapture capture;
    step(1.0);
    EXPECT_EQ(eval("return ends"), "1");
    EXPECT_EQ(eval("return tostring(fx.on_ended)"), "TypedCallbackSignal");
}

}  // namespace
}  // namespace kr::test
