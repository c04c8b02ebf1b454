#include "shell/DemoPackages.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/archon/CocoaDirectoryArchonDb.h"
#include "engine/core/dbg/Print.h"
#include "engine/files/Archon.h"
#include "engine/files/VerifiedFile.h"
#include "engine/lua/LuaState.h"
#include "engine/resources/DeviceInfo.h"

namespace shell {

namespace {

constexpr const char* kPackageNames[] = {"engine", "scripts", "assets"};

// Only a security provider that checked a file's content hands it out as a VerifiedFile.
bool isVerifiedFile(const engine::File& file) {
    return dynamic_cast<const engine::VerifiedFile*>(&file) != nullptr;
}

}  // namespace

std::string DemoPackages::chooseSubConfig(int width, int height) {
    const int longer = std::max(width, height);
    const int shorter = std::min(width, height);
    if (shorter > 0 && std::abs(static_cast<double>(longer) / shorter - 4.0 / 3.0) < 0.02) {
        return "high-quality-4x3";
    }
    return longer >= 960 ? "high-quality" : "low-quality";
}

std::vector<std::string> DemoPackages::mount(const engine::DeviceInfo& device, int width, int height,
                                             const std::string& folder) {
    using engine::Archon;
    const auto start = std::chrono::steady_clock::now();
    const std::string defaultLanguage = device.getString("archon.build.default_language").value_or("en");
    const Archon::Language main = Archon::chooseMainLanguage(
        device.getString("platform.language").value_or(""),
        device.getStringVector("archon.build.supported_languages").value_or(std::vector<std::string>{}),
        defaultLanguage);
    const Archon::Language fallback =
        Archon::parseLanguage(defaultLanguage).value_or(Archon::Language::English);
    Archon::instance().initialize(main, fallback,
                                  Archon::parseRegion(device.getString("platform.country").value_or("")),
                                  chooseSubConfig(width, height));
    engine::lua::LuaState::setVerifiedFileCheck(&isVerifiedFile);
    std::vector<std::string> failed;
    for (const char* name : kPackageNames) {
        const auto database = engine::CocoaDirectoryArchonDb::createIn(folder, name);
        if (!database || !Archon::instance().mount(database)) {
            failed.emplace_back(name);
        }
    }
    dbg::print("Archon initialization and manifest processing took: %f seconds",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return failed;
}

}  // namespace shell
