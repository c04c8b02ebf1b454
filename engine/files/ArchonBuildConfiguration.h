#pragma once
// What the asset build packaged the product for: its name and version, the project configuration, the
// languages and sub-configurations of its packages, the default language, and the file-synchronisation
// endpoints. The device information carries them under "archon.build." keys, and the registry's
// start-up chooses its languages and sub-configuration from them.

#include <string>
#include <utility>
#include <vector>

namespace engine {

struct ArchonBuildConfiguration {
    std::string product_name;
    std::string product_version;
    std::string project_config;
    // Codes as the packages are named ("de", "zh-Hans"), in the build's order.
    std::vector<std::string> supported_languages;
    std::string default_language;
    std::vector<std::string> supported_subconfigs;
    // (name, address) pairs.
    std::vector<std::pair<std::string, std::string>> filesync_endpoints;

    // The settings of this build.
    [[nodiscard]] static const ArchonBuildConfiguration& defaults();

    // Writes the seven "archon.build." keys, in this order, each holding exactly the type of its field,
    // replacing what they held. The table maps key texts to values of any type through its index
    // operation (engine::DeviceInfo::PropertyTable).
    template <class PropertyTable>
    void install(PropertyTable& table) const {
        table["archon.build.product_name"] = product_name;
        table["archon.build.product_version"] = product_version;
        table["archon.build.project_config"] = project_config;
        table["archon.build.supported_languages"] = supported_languages;
        table["archon.build.default_language"] = default_language;
        table["archon.build.supported_subconfigs"] = supported_subconfigs;
        table["archon.build.filesync.endpoints"] = filesync_endpoints;
    }
};

}  // namespace engine
