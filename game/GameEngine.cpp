/*
 * Starts the engine in a fixed order (load the script module, hand it the engine, run the base
 * start) and later turns platform events into calls on the engine's script table. A failed module
 * load is kept as text and does not stop the start. A change of player goes through the store
 * first, and the scripts hear of it only when that store reports different data.
 */
#include "game/GameEngine.h"

#include "engine/core/dbg/Print.h"
#include "engine/lua/LuaState.h"
#include "engine/scene/ScriptHook.h"
#include "game/MultiUserStorageBackend.h"
#include "krlb/Function.h"
#include "krlb/Stack.h"
#include "platform/services/ServiceManager.h"

KR_CLASS_IMPL(game::GameEngine, engine::Engine, "game::GameEngine")

namespace game {

GameEngine& GameEngine::instance() {
    static GameEngine s_instance;
    return s_instance;
}

GameEngine::GameEngine() = default;
GameEngine::GameEngine(const GameEngine& other) = default;
GameEngine::~GameEngine() = default;

void GameEngine::initialize() {
    m_module_error.clear();
    engine::lua::LuaState& scripts = engine::lua::LuaState::instance();
    // Without a script state nothing runs and the error stays empty.
    if (scripts.state() != nullptr && !scripts.executeString("require 'engine'", 0)) {
        m_module_error = scripts.lastError();
    }
    // Has to precede the base initialize, which calls into the scripts: by then "bindEngine" has
    // received the engine.
    bindScripts();

    // Neither service has a listener interface in this build: a service configured under one of
    // these names is not the game network or the ads service the listeners are written for.
    const auto& services = platform::services::ServiceManager::instance();
    for (const char* name : {"gamecenter", "ads"}) {
        if (services.getService(name) != nullptr) {
            dbg::print(
                "GameEngine::initialize - WARNING - the service \"%s\" takes no listener in this build",
                name);
        }
    }
    engine::Engine::initialize();
}

void GameEngine::bindScripts() {
    lua_State* const L = engine::lua::LuaState::instance().state();
    if (L == nullptr) {
        return;
    }
    // A module written with module("engine") is the global; one that returns its table is what
    // require kept.
    const krlb::Ref globals = krlb::globals(L);
    krlb::Ref module;
    if (!globals.lookupTable(module, "engine")) {
        krlb::Ref loaded;
        krlb::Ref package;
        // The chain stops at the first missing table, so each lookup runs on a table that was
        // found.
        if (!globals.lookupTable(package, "package") || !package.lookupTable(loaded, "loaded") ||
            !loaded.lookupTable(module, "engine")) {
            return;
        }
    }
    krlb::Function bind;
    if (module.lookupFunction(bind, "bindEngine")) {
        (void)bind(this);
    }
}

std::unique_ptr<GameEngine> GameEngine::copyForScript() const {
    // The copy constructor is private, so std::make_unique could not reach it; a member can.
    return std::unique_ptr<GameEngine>(new GameEngine(*this));
}

void GameEngine::activeUserChanged(const std::string& playerId, const std::string& /*previousPlayerId*/) {
    // The cast gives null both for no store and for a store of another kind, and the scripts are
    // then not called.
    auto* const players = dynamic_cast<MultiUserStorageBackend*>(m_storage_backend);
    if (players == nullptr || !players->setActiveUser(playerId)) {
        return;
    }
    engine::callScriptFunction(getLua(), "activeUserChanged", copyForScript());
}

void GameEngine::advertisementAwardRecieved(const std::string& currency, std::uint32_t amount) {
    // A double holds every 32-bit amount exactly.
    engine::callScriptFunction(getLua(), "advertisementAwardRecieved", copyForScript(), currency,
                               static_cast<double>(amount));
}

}  // namespace game
