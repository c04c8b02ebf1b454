#include "engine/lua/bindings/EngineBindings.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Random.h"
#include "tests/engine/lua/bindings/BindingsFixture.h"
#include "tests/krlb/HostileValues.h"

namespace kr::test {
namespace {

using EngineBindingsTest = BindingsTest;

// Every class the root binds, in the root's order: a subclass bound before its base would be
// reported and missing.
const char* const kBoundClasses[] = {
    "class_base", "__class_info", "LuaStateGarbageCollectionStrategy", "LuaManagedGarbageCollectionStrategy",
    "MaxCyclesPerSecondGarbageCollectionStrategy", "MaxMsPerFrameGarbageCollectionStrategy", "LuaState",
    "random", "Engine", "DebugVarsProvider", "Action", "ContainerAction", "SequenceAction", "LoopAction",
    "FiniteLoopAction", "SplitAction", "TimedAction", "InterpAction", "ScaleAction", "ScaleOffsetAction",
    "MoveAction", "MoveOffsetAction", "RotateAction", "RotateOffsetAction", "ColorAction", "ColorOffsetAction",
    "AlphaAction", "AlphaOffsetAction", "DeltaTimeAction", "SleepAction", "DestroyAction", "LuaAction",
    "LuaAlphaAction", "WorldSizeAction", "ZoomFactorAction", "ZoomFactorOffsetAction", "UVAction",
    "WaitFrameAction", "ActorBase", "SpriteActor", "Game", "WindowGame", "SingleTouchWindowGame", "BasicGame",
    "RootGame"};

TEST_F(EngineBindingsTest, TheRootBindsEveryClassAfterItsBaseAndSetsItsGlobals) {
    EXPECT_EQ(bindingMessages(), std::vector<std::string>{});
    for (const char* name : kBoundClasses) {
        EXPECT_EQ(eval(std::string("return type(rawget(_G, '") + name + "'))"), "table") << name;
    }
    expectResults({
        {"return KRS_DEBUG", "false"},
        {"return g_random:_isOwned() or g_random:_isConst()", "false"},
        {"return SpriteActor.fast_cast(SpriteActor()) ~= nil and Game.fast_cast(SpriteActor()) == nil", "true"},
        {"return ActorBase.exact_cast ~= SpriteActor.exact_cast", "true"},
        {"return type(ActorBase.class_info)", "function"},
        {"return rawget(_G, 'exact_cast') == nil and type(LuaState.exact_cast)", "nil"},
    });
    // g_random is the process-wide generator: both see the same draws.
    engine::random::instance().seed(7);
    const std::int32_t first = engine::random(7).draw();
    EXPECT_EQ(eval("return g_random:integer(0, 2147483646)"), std::to_string(first));
}

TEST_F(EngineBindingsTest, RunningTheRootAgainBindsNothingTwice) {
    ASSERT_EQ(run("a = SpriteActor() a.label = 'kept'"), "");
    const dbg::PrintCapture capture;
    engine::lua::registerEngineBindings(L);
    EXPECT_EQ(capture.messages(), std::vector<std::string>{});
    expectResults({{"return a.label .. tostring(SpriteActor.fast_cast(a) == a)", "kepttrue"}});
}

// The hostile-value table over every class the root binds.
TEST_F(EngineBindingsTest, EveryMemberRefusesHostileValuesAndNoneCrashes) {
    const std::string actorKill = "function(a) scene:spawn(a) a:destroy() purge() end";
    const std::string actionKill = "function(a) local s = SequenceAction() s:addAction(a) s:clearActions() end";
    std::vector<HostileClass> classes = {
        {"LuaManagedGarbageCollectionStrategy", "function() return LuaManagedGarbageCollectionStrategy() end", ""},
        {"MaxCyclesPerSecondGarbageCollectionStrategy",
         "function() return MaxCyclesPerSecondGarbageCollectionStrategy() end", ""},
        {"MaxMsPerFrameGarbageCollectionStrategy", "function() return MaxMsPerFrameGarbageCollectionStrategy() end",
         ""},
        {"LuaState", "function() return LuaState.get() end", ""},
        {"random", "function() return random(7) end", ""},
        {"Engine", "function() return engine end", ""},
        {"DebugVarsProvider", "function() return DebugVarsProvider() end", ""},
        {"SequenceAction", "function() return SequenceAction() end", actionKill},
        {"LoopAction", "function() return LoopAction() end", actionKill},
        {"FiniteLoopAction", "function() return FiniteLoopAction(2) end", actionKill},
        {"SplitAction", "function() return SplitAction() end", actionKill},
        {"TimedAction", "function() return TimedAction(1) end", actionKill},
        {"ScaleAction", "function() return ScaleAction(1, 0, v3f(1, 2, 3)) end", actionKill},
        {"ScaleOffsetAction", "function() return ScaleOffsetAction(1, 0, v3f(1, 2, 3)) end", actionKill},
        {"MoveAction", "function() return MoveAction(1, 0, v3f(1, 2, 3)) end", actionKill},
        {"MoveOffsetAction", "function() return MoveOffsetAction(1, 0, v3f(1, 2, 3)) end", actionKill},
        {"RotateAction", "function() return RotateAction(1, 0, v3f(1, 2, 3)) end", actionKill},
        {"RotateOffsetAction", "function() return RotateOffsetAction(1, 0, v3f(1, 2, 3)) end", actionKill},
        {"ColorAction", "function() return ColorAction(1, 0, colorf(1, 0, 0, 1)) end", actionKill},
        {"ColorOffsetAction", "function() return ColorOffsetAction(1, 0, coloroffsetf(0, 0, 0, 0)) end", actionKill},
        {"AlphaAction", "function() return AlphaAction(1, 0, 0.5) end", actionKill},
        {"AlphaOffsetAction", "function() return AlphaOffsetAction(1, 0, 0.5) end", actionKill},
        {"DeltaTimeAction", "function() return DeltaTimeAction(1, 0, 0.5) end", actionKill},
        {"SleepAction", "function() return SleepAction(1) end", actionKill},
        {"DestroyAction", "function() return DestroyAction(1) end", actionKill},
        {"LuaAction", "function() return LuaAction(1, function() end) end", actionKill},
        {"LuaAlphaAction", "function() return LuaAlphaAction(1, nil, function() end) end", actionKill},
        {"WorldSizeAction", "function() return WorldSizeAction(1, 0, 10) end", actionKill},
        {"ZoomFactorAction", "function() return ZoomFactorAction(1, 0, 2) end", actionKill},
        {"ZoomFactorOffsetAction", "function() return ZoomFactorOffsetAction(1, 0, 2) end", actionKill},
        {"UVAction", "function() return UVAction(1, 0) end", actionKill},
        {"WaitFrameAction", "function() return WaitFrameAction() end", actionKill},
        {"ActorBase", "function() return ActorBase() end", actorKill},
        {"SpriteActor", "function() return SpriteActor() end", actorKill},
        {"Game", "function() return Game() end", actorKill},
        {"WindowGame", "function() return WindowGame() end", actorKill},
        {"SingleTouchWindowGame", "function() return SingleTouchWindowGame() end", actorKill},
        {"BasicGame", "function() return BasicGame() end", actorKill},
        {"RootGame", "function() return RootGame() end", actorKill},
    };
    const HostileReport report = runHostileTable(L, classes);
    EXPECT_EQ(report.failures, std::vector<std::string>{});
    EXPECT_GT(report.members, 600) << report.calls << " calls, " << report.mustRaise << " had to raise";
    EXPECT_GT(report.mustRaise, 20000);
    // Only the entries every class shares are written by hand.
    for (const std::string& member : report.unsigned_members) {
        const std::string name = member.substr(member.find(':') + 1);
        EXPECT_TRUE(name == "__eq" || name.rfind("_is", 0) == 0) << member;
    }
    step(0.016);
}

}  // namespace
}  // namespace kr::test
