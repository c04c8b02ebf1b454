#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "engine/lua/bindings/EngineClassBindings.h"
#include "engine/scene/BasicGame.h"
#include "engine/scene/Game.h"
#include "engine/scene/WindowGame.h"
#include "tests/engine/lua/bindings/BindingsFixture.h"

namespace kr::test {
namespace {

using EngineClassBindingsTest = BindingsTest;

TEST_F(EngineClassBindingsTest, PropertiesReachTheEngine) {
    expectResults({
        {"return math.abs(engine.delta_time_cap - 0.04) < 1e-7", "true"},
        {"engine.delta_time_cap = 0.25 return engine.delta_time_cap", "0.25"},
        {"return engine.lua", "nil"},
        {"local t = {} engine.lua = t return rawequal(engine.lua, t)", "true"},
        {"engine.lua_gc_cycles_per_second = 55 return engine.lua_gc_cycles_per_second", "0"},
        {"return rawequal(engine:getRoot(), engine:getRoot()) and RootGame.exact_cast(engine:getRoot()) ~= "
         "nil",
         "true"},
        {"return rawequal(Engine.fast_cast(engine), engine) and rawequal(Engine.exact_cast(engine), engine)",
         "true"},
        {"return Engine.fast_cast(scene)", "nil"},
        {"return Engine.class_info():_isConst()", "true"},
    });
    EXPECT_EQ(engine.getDeltaTimeCap(), 0.25F);
    expectErrors({
        {"engine.frames = 3", "test:1: attempted to modify non-writable property 'Engine.frames'"},
        {"local x = engine.frames", "test:1: attempted to access non-readable property 'Engine.frames'"},
        {"Engine.getRoot = 1", "test:1: attempted to modify non-writable property 'getRoot'"},
        {"Engine.exact_cast(engine, 1)",
         "test:1: no matching overloaded function for 'exact_cast(Engine, number)'"},
    });
}

// The searches walk the game tree breadth first, skipping destroyed games with everything below.
TEST_F(EngineClassBindingsTest, TheSearchesFindGamesBreadthFirst) {
    ASSERT_EQ(run(R"(
        deep = engine:getRoot():spawn(Game(), {label = 'outer'})
        deep:spawn(BasicGame(), {label = 'target'})
        near = engine:getRoot():spawn(WindowGame(), {label = 'target'})
        gone = engine:getRoot():spawn(Game(), {label = 'gone'})
        gone:spawn(Game(), {label = 'under gone'})
        gone:destroy()
    )"),
              "");
    expectResults({
        {"return rawequal(engine:findGameByLabel('target'), near)", "true"},
        {"return engine:findGameByLabel('nobody')", "nil"},
        {"return engine:findGameByLabel('gone')", "nil"},
        {"return engine:findGameByLabel('under gone')", "nil"},
        {"return rawequal(engine:findGameByType(WindowGame.class_info()), near)", "true"},
        {"return BasicGame.exact_cast(engine:findGameByType(BasicGame.class_info())) ~= nil", "true"},
        {"return rawequal(engine:findGameByType(Game.class_info()), engine:getRoot())", "true"},
        {"return engine:findGameByType(SpriteActor.class_info())", "nil"},
        {"return engine:findGameByAddress(12345)", "nil"},
        {"return engine:findGameByAddress(0/0)", "nil"},
    });
    EXPECT_EQ(
        run("engine:findGameByType(SpriteActor())"),
        "test:1: bad argument 2.000000 to 'Engine::findGameByType' (__class_info expected, got SpriteActor)");
}

TEST_F(EngineClassBindingsTest, DebugVariablesProvidersKeepNothing) {
    expectResults({
        {"return DebugVarsProvider().title", "DebugVarsProvider"},
        {"local p = DebugVarsProvider() p:setTitle('x') p.title = 'y' return p.title", "DebugVarsProvider"},
        {"local p = DebugVarsProvider() p:setTitleFrom(engine) p:setTitleFrom(scene, 'named') "
         "p:addAction('a', function() end) p:addValue('v', 1, {}) engine:addDebugVarsProvider(p) "
         "engine:removeDebugVarsProvider(p) engine:forceRefreshOfDebugVarsViewer() return p.title",
         "DebugVarsProvider"},
        {"return DebugVarsProvider():_isOwned()", "true"},
    });
    expectErrors({
        {"DebugVarsProvider():setTitleFrom(engine, 5)",
         "test:1: no matching overloaded function for 'DebugVarsProvider::setTitleFrom(DebugVarsProvider, "
         "Engine, "
         "number)'"},
        {"DebugVarsProvider():setTitleFrom(5)",
         "test:1: no matching overloaded function for 'DebugVarsProvider::setTitleFrom(DebugVarsProvider, "
         "number)'"},
        {"engine:addDebugVarsProvider(engine)",
         "test:1: bad argument 2.000000 to 'Engine::addDebugVarsProvider' (DebugVarsProvider expected, got "
         "Engine)"},
    });
}

}  // namespace
}  // namespace kr::test
