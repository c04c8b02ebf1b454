#pragma once
// The start-up of the game, in the runner's post phase once the packages are mounted: the player
// stores first (game::UserData over the per-player stores of "userdata_game", game::GameOptions over
// "userdata/options"), then, after the script state, the game engine's initialisation (which loads the
// module "engine" and hands the engine to it), the engine's view size, its player store and its
// creation, and last the root view controller, behind the start-up interstitial when there is an
// "ads" service and a network connection.
//
// The stores live as long as this does: the runner lets them go after the engine is destroyed, so
// that a later run in the same process opens them afresh.

#include <functional>
#include <string>

#include "engine/math/Vector2.h"

namespace game {
class GameEngine;
}  // namespace game

namespace shell {

class GameStartup {
public:
    static constexpr const char* kPlayerStoresFolder = "userdata_game";
    static constexpr const char* kStartupInterstitialTag = "startup_interstitial";

    // Whether the packages mounted as "engine", "scripts" and "assets" hold the game's scripts: the
    // module "engine" ("engine.lua" or "engine.luc" in any of them; the script state decides whether
    // it may load).
    [[nodiscard]] static bool packagesHoldGame();

    // Opens the two stores and makes the game's records over them.
    GameStartup();
    GameStartup(const GameStartup&) = delete;
    GameStartup& operator=(const GameStartup&) = delete;
    // Takes the store from the engine and ends both records.
    ~GameStartup();

    // After the script state is initialised. False, with the reason, when the module "engine" could
    // not be loaded (the engine is initialised and created all the same).
    [[nodiscard]] bool start(game::GameEngine& engine, const Vector2<int>& viewSize, std::string& error);

    // Calls `install` once the start-up interstitial is done, or at once when there is none to show.
    void showStartupInterstitial(const std::function<void()>& install) const;
};

}  // namespace shell
