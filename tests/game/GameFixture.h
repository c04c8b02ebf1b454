#pragma once
// The process-wide script state initialised with the game's binding root, as the program does, and
// the game engine (drawing through the recording renderer, under a hand-set clock), started by each
// test once its "engine" module is in place: define() puts the module into package.loaded, so that
// require finds it without a package. The scripts' functions: note(text) appends to notes(),
// purge() runs the engine's removal of destroyed actors.
// Everything lives in a fresh Documents folder, where the player stores open.
//
// startSocialServices() starts the process-wide services as the program does, with this build's
// friend cache holding five friends of two providers (the social network's "1" bob, "2" dora and
// "3" eve, the game network's "1" Alice and "7" carl) and the offline social network. The services
// start once a process: every test that starts them names the same ones.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "engine/core/Timer.h"
#include "engine/lua/LuaState.h"
#include "engine/scene/RootGame.h"
#include "engine/storage/FileStorageBackend.h"
#include "game/GameBindings.h"
#include "game/GameEngine.h"
#include "game/GameOptions.h"
#include "game/MultiUserStorageBackend.h"
#include "game/UserData.h"
#include "krlb/Krlb.h"
#include "platform/services/ServiceManager.h"
#include "tests/krlb/ScriptFixture.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/RecordingRenderer.h"
#include "tests/support/ScriptChunks.h"

namespace kr::test {

class GameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        s_self = this;
        engine::lua::LuaState& state = engine::lua::LuaState::instance();
        m_limits = state.limits();
        engine::lua::ScriptLimits limits = m_limits;
        limits.time_budget = 600.0;  // the hostile table runs long under the sanitizers
        state.setLimits(limits);
        reinitialize();
    }

    // A new script state, as at start-up (the engine's destroy shuts the state down).
    void reinitialize() {
        engine::lua::LuaState& state = engine::lua::LuaState::instance();
        engine::lua::LuaState::getOnRegisterBindingsEvent().subscribe(&registerRoot);
        const bool initialized = state.initialize(true);
        engine::lua::LuaState::getOnRegisterBindingsEvent().unsubscribe(&registerRoot);
        ASSERT_TRUE(initialized);
        L = state.state();
        applyTraceCompilerChoice(L);
        lua_register(L, "note", &note);
        lua_register(L, "purge", &purge);
    }

    void collectGarbage() { lua_gc(L, LUA_GCCOLLECT, 0); }

    void TearDown() override {
        engine.destroy();
        engine.setStorageBackend(nullptr);
        engine.setLua(krlb::Ref());
        engine::lua::LuaState& state = engine::lua::LuaState::instance();
        state.shutdown();
        state.setLimits(m_limits);
        game::UserData::destroyInstance();
        game::GameOptions::destroyInstance();
        s_self = nullptr;
    }

    // The stores of the start-up: the player data over the per-player stores, and the options.
    void openStores() {
        game::UserData::createInstance(std::make_unique<game::MultiUserStorageBackend>("userdata_game"));
        game::GameOptions::createInstance(
            std::make_unique<engine::storage::FileStorageBackend>("userdata/options", false));
    }

    // The rest of the start-up, in its order.
    void start() {
        engine.initialize();
        engine.setViewSize({480, 320});
        engine.setStorageBackend(
            game::UserData::instance() != nullptr ? &game::UserData::instance()->backend() : nullptr);
        engine.created();
    }

    void startSocialServices() {
        folders.dir().write("bundle/serviceconfigs/services.json", R"({"services": [
            {"id": "friend_cache", "active": true, "dependencies": [], "params": {"friends": {
                "facebook": [{"id": "1", "alias": "bob"}, {"id": "2", "alias": "dora"},
                             {"id": "3", "alias": "eve"}],
                "gamecenter": [{"id": "1", "alias": "Alice"}, {"id": "7", "alias": "carl"}]}}},
            {"id": "facebook", "active": true, "dependencies": [], "params": {}}]})");
        platform::services::ServiceManager::instance().startup();
    }

    // The module "engine": the value `code` returns.
    void define(const std::string& code) {
        ASSERT_EQ(run("package.loaded.engine = (function() " + code + " end)()"), "");
    }

    std::string run(const std::string& code) { return runChunk(L, code); }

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

    void step(double seconds) {
        clock.advance(seconds);
        engine.frame();
        engine.presented();
    }

    [[nodiscard]] const std::vector<std::string>& notes() const { return m_notes; }
    void clearNotes() { m_notes.clear(); }

    ProgramFolders folders;
    timer::ManualClock clock{10.0};
    UseRecordingRenderer recording;
    game::GameEngine& engine = game::GameEngine::instance();
    lua_State* L = nullptr;

private:
    static void registerRoot(void* /*userData*/, engine::lua::LuaState* state) {
        game::registerGameBindings(state->state());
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

    static inline GameFixture* s_self = nullptr;
    engine::lua::ScriptLimits m_limits;
    std::vector<std::string> m_notes;
};

}  // namespace kr::test
