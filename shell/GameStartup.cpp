#include "shell/GameStartup.h"

#include <memory>

#include "engine/core/URI.h"
#include "engine/core/dbg/Print.h"
#include "engine/files/Archon.h"
#include "engine/resources/iPhoneDeviceInfo.h"
#include "engine/storage/FileStorageBackend.h"
#include "game/GameEngine.h"
#include "game/GameOptions.h"
#include "game/MultiUserStorageBackend.h"
#include "game/UserData.h"
#include "platform/services/ServiceManager.h"

namespace shell {

bool GameStartup::packagesHoldGame() {
    // Asked of the packages by name, which are this bundle's: the search of every mounted database
    // would also find those of a bundle mounted before.
    for (const char* package : {"engine", "scripts", "assets"}) {
        for (const char* name : {"engine.lua", "engine.luc"}) {
            if (engine::Archon::instance().open(engine::URI(package, name))) {
                return true;
            }
        }
    }
    return false;
}

GameStartup::GameStartup() {
    game::UserData::createInstance(std::make_unique<game::MultiUserStorageBackend>(kPlayerStoresFolder));
    game::GameOptions::createInstance(
        std::make_unique<engine::storage::FileStorageBackend>(game::GameOptions::kFileName, false));
}

GameStartup::~GameStartup() {
    game::GameEngine::instance().setStorageBackend(nullptr);
    game::GameOptions::destroyInstance();
    game::UserData::destroyInstance();
}

bool GameStartup::start(game::GameEngine& engine, const Vector2<int>& viewSize, std::string& error) {
    engine.initialize();
    engine.setViewSize(viewSize);
    game::UserData* const data = game::UserData::instance();
    engine.setStorageBackend(data != nullptr ? &data->backend() : nullptr);
    engine.created();
    if (!engine.moduleError().empty()) {
        error = "the module 'engine' did not load: " + engine.moduleError();
        return false;
    }
    return true;
}

void GameStartup::showStartupInterstitial(const std::function<void()>& install) const {
    const bool connected =
        engine::iPhoneDeviceInfo::instance().getString("net.connection_type").value_or("none") != "none";
    if (platform::services::ServiceManager::instance().getService("ads") != nullptr && connected) {
        // No ads service of this build shows interstitials; one configured under the name is another
        // service, which is not asked.
        dbg::print(
            "GameStartup::showStartupInterstitial - WARNING - the service \"ads\" shows no \"%s\" in "
            "this build",
            kStartupInterstitialTag);
    }
    install();
}

}  // namespace shell
