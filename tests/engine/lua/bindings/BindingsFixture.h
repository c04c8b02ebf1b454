#pragma once
// The process-wide script state initialised as a program does, with the engine binding root as its
// binding root, and a created engine (drawing through the recording renderer, under a hand-set
// clock) whose scene scripts see: the globals `engine` (the engine), `scene` (an actor under the
// root game) and the functions purge() (the engine's removal of destroyed actors) and note(text)
// (appends to notes()). What the root reports while it binds is kept in bindingMessages().

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "engine/core/Timer.h"
#include "engine/core/dbg/Print.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/bindings/EngineBindings.h"
#include "engine/scene/ActorBase.h"
#include "engine/scene/Engine.h"
#include "engine/scene/RootGame.h"
#include "krlb/Krlb.h"
#include "tests/krlb/ScriptFixture.h"
#include "tests/support/RecordingRenderer.h"
#include "tests/support/ScriptChunks.h"

namespace kr::test {

template <class Base>
class EngineBindingsFixture : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        s_self = this;
        m_notes.clear();
        engine::lua::LuaState& state = engine::lua::LuaState::instance();
        m_limits = state.limits();
        // The tables below run long under the sanitizers.
        engine::lua::ScriptLimits limits = m_limits;
        limits.time_budget = 600.0;
        state.setLimits(limits);
        {
            const dbg::PrintCapture capture;
            engine::lua::LuaState::getOnRegisterBindingsEvent().subscribe(&registerRoot);
            const bool initialized = state.initialize(true);
            engine::lua::LuaState::getOnRegisterBindingsEvent().unsubscribe(&registerRoot);
            ASSERT_TRUE(initialized);
            m_binding_messages = capture.messages();
        }
        L = state.state();
        applyTraceCompilerChoice(L);
        engine.setViewSize({320, 480});
        engine.initialize();
        engine.created();
        scene = engine::ActorBase::spawn(engine.getRoot(), std::make_unique<engine::ActorBase>());
        krlb::push(L, &engine);
        lua_setglobal(L, "engine");
        krlb::push(L, scene);
        lua_setglobal(L, "scene");
        lua_register(L, "purge", &purge);
        lua_register(L, "note", &note);
    }

    void TearDown() override {
        // The tree goes while the VM still runs, so that its script values read it as gone; the
        // VM's collection then deletes what scripts own.
        engine.destroy();
        engine::lua::LuaState& state = engine::lua::LuaState::instance();
        state.shutdown();
        state.setLimits(m_limits);
        s_self = nullptr;
        Base::TearDown();
    }

    // Runs `code`; the error text, or empty on success.
    std::string run(const std::string& code) { return runChunk(L, code); }

    // The value `code` returns, through tostring; a failure fails the test.
    std::string eval(const std::string& code) { return evalChunk(L, code); }

    void expectResults(const std::vector<std::pair<std::string, std::string>>& cases) {
        for (const auto& [code, expected] : cases) {
            EXPECT_EQ(eval(code), expected) << code;
        }
    }

    void expectErrors(const std::vector<std::pair<std::string, std::string>>& cases) {
        for (const auto& [code, expected] : cases) {
            EXPECT_EQ(run(code), expected) << code;
        }
    }

    void collect() { lua_gc(L, LUA_GCCOLLECT, 0); }

    // Advances the clock and steps one frame and its present.
    void step(double seconds) {
        clock.advance(seconds);
        engine.frame();
        engine.presented();
    }

    [[nodiscard]] const std::vector<std::string>& notes() const { return m_notes; }
    [[nodiscard]] const std::vector<std::string>& bindingMessages() const { return m_binding_messages; }

    timer::ManualClock clock{10.0};
    UseRecordingRenderer recording;
    engine::Engine engine;
    engine::ActorBase* scene = nullptr;
    lua_State* L = nullptr;

private:
    static void registerRoot(void* /*userData*/, engine::lua::LuaState* state) {
        engine::lua::registerEngineBindings(state->state());
    }
    static int purge(lua_State* /*L*/) {
        if (s_self != nullptr && s_self->engine.getRoot() != nullptr) {
            s_self->engine.getRoot()->purgeDestroyed();
        }
        return 0;
    }
    static int note(lua_State* L) {
        if (s_self != nullptr) {
            s_self->m_notes.emplace_back(luaL_checkstring(L, 1));
        }
        return 0;
    }

    static inline EngineBindingsFixture* s_self = nullptr;
    engine::lua::ScriptLimits m_limits;
    std::vector<std::string> m_notes;
    std::vector<std::string> m_binding_messages;
};

class BindingsTest : public EngineBindingsFixture<::testing::Test> {};

}  // namespace kr::test
