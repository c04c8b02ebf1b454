#pragma once
// The game's engine: the one engine of the program, which hands itself to the game's scripts when it
// is initialised and tells them when the game network's player changes or an ad pays a reward.
//
// initialize runs "require 'engine'" in the process-wide script state, calls "bindEngine" of that
// module (the global "engine", else the table the module returned) with the engine itself, and then
// initialises as every engine does (which calls the script table's "initialize"). The two listeners
// call the functions "activeUserChanged" and "advertisementAwardRecieved" of the engine's script
// table with the table and a copy of the engine that the script owns.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/scene/Engine.h"

namespace engine::storage {
class StorageBackend;
}  // namespace engine::storage

namespace game {

class GameEngine : public engine::Engine {
    KR_CLASS(GameEngine, engine::Engine)

    // The single engine, made on first use and destroyed at exit.
    [[nodiscard]] static GameEngine& instance();

    GameEngine& operator=(const GameEngine&) = delete;
    ~GameEngine() override;

    void initialize() override;

    // The store of the player's progress; not owned (UserData owns it). Null until start-up sets it.
    void setStorageBackend(engine::storage::StorageBackend* backend) { m_storage_backend = backend; }
    [[nodiscard]] engine::storage::StorageBackend* getStorageBackend() const { return m_storage_backend; }

    // The game network's report of a new signed-in player (empty: none) after `previousPlayerId`:
    // the player store follows, and the scripts hear of it when the data they see changed.
    void activeUserChanged(const std::string& playerId, const std::string& previousPlayerId);
    // A reward of `amount` of the ad currency `currency`, passed on to the scripts.
    void advertisementAwardRecieved(const std::string& currency, std::uint32_t amount);

    // Why "require 'engine'" failed at the last initialize; empty when the module loaded.
    [[nodiscard]] const std::string& moduleError() const { return m_module_error; }

private:
    GameEngine();
    // The copies handed to scripts: the engine's copy (sharing its tree and renderer) and the store.
    GameEngine(const GameEngine& other);

    // Hands the engine to the module's "bindEngine".
    void bindScripts();
    [[nodiscard]] std::unique_ptr<GameEngine> copyForScript() const;

    engine::storage::StorageBackend* m_storage_backend = nullptr;
    std::string m_module_error;
};

}  // namespace game
