/*
 * Sets up the asset registry for the demo from what the device reports. mount() works out the
 * languages, region and quality sub-configuration, initialises the registry with them, installs
 * the check for verified files and then mounts the packages one by one. Device values that are
 * missing fall back to defaults, so the setup goes on without them.
 */
#include "shell/DemoPackages.h"

#include <algorithm>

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

std::string DemoPackages::chooseSubConfig(const engine::DeviceInfo& device) {
    // The order of the tests matters: an "ipod4g" gets "low-quality" even if its display scale is
    // 2, and a tablet interface is settled before the scale is looked at.
    if (device.getString("hw.name").value_or("") == "ipod4g") {
        return "low-quality";
    }
    if (device.getBool("ios.ipad_ui_idiom").value_or(false)) {
        return "high-quality-4x3";
    }
    if (device.getFloat("display.scale").value_or(1.0F) >= 2.0F) {
        return "high-quality";
    }
    const std::vector<std::string> supported =
        device.getStringVector("archon.build.supported_subconfigs").value_or(std::vector<std::string>{});
    // A missing list counts as empty, so a scale of 1 then gives "high-quality".
    if (std::find(supported.begin(), supported.end(), "low-quality") == supported.end()) {
        return "high-quality";
    }
    return "low-quality";
}

std::vector<std::string> DemoPackages::mount(const engine::DeviceInfo& device, const std::string& folder) {
    using engine::Archon;
    const std::string defaultLanguage = device.getString("archon.build.default_language").value_or("en");
    const Archon::Language main = Archon::chooseMainLanguage(
        device.getString("platform.language").value_or(""),
        device.getStringVector("archon.build.supported_languages").value_or(std::vector<std::string>{}),
        defaultLanguage);
    // English stands in when the default language's text cannot be parsed.
    const Archon::Language fallback =
        Archon::parseLanguage(defaultLanguage).value_or(Archon::Language::English);
    Archon::instance().initialize(main, fallback,
                                  Archon::parseRegion(device.getString("platform.country").value_or("")),
                                  chooseSubConfig(device));
    // Installed before any package is mounted here, so the check is in place when their scripts
    // are loaded.
    engine::lua::LuaState::setVerifiedFileCheck(&isVerifiedFile);
    std::vector<std::string> failed;
    for (const char* name : kPackageNames) {
        const auto database = engine::CocoaDirectoryArchonDb::createIn(folder, name);
        // A package that cannot be opened or mounted is noted and the loop goes on, so one failure
        // does not keep the others out.
        if (!database || !Archon::instance().mount(database)) {
            failed.emplace_back(name);
        }
    }
    return failed;
}

}  // namespace shell
