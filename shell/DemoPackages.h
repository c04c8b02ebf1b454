#pragma once
// The asset databases of the runner's demo: the process-wide registry initialised from the device
// information, and the packages "engine", "scripts" and "assets" mounted from a folder of packages
// (the bundle by default), in that order.

#include <string>
#include <vector>

namespace engine {
class DeviceInfo;
}

namespace shell {

class DemoPackages {
public:
    // The quality sub-configuration for the device: "low-quality" on an "ipod4g" ("hw.name"),
    // "high-quality-4x3" with a tablet interface ("ios.ipad_ui_idiom"), "high-quality" from a display
    // scale ("display.scale") of 2 on, else "low-quality", or "high-quality" when the build does not
    // support "low-quality" ("archon.build.supported_subconfigs").
    [[nodiscard]] static std::string chooseSubConfig(const engine::DeviceInfo& device);

    // Initialises the process-wide registry (the first call only counts): the main language is the
    // device's ("platform.language") when the build supports it ("archon.build.supported_languages"),
    // else the build's default ("archon.build.default_language"), which is also the fallback; the
    // region is "platform.country"; the sub-configuration is chooseSubConfig's. Then mounts each
    // package "<name>.archondb" of the folder, which takes the name over from any database mounted
    // under it before. The script state takes the files that a
    // package's security provider checked (engine::VerifiedFile) as verified, so that compiled
    // modules load from those alone. Returns the names that did not mount.
    [[nodiscard]] static std::vector<std::string> mount(const engine::DeviceInfo& device,
                                                        const std::string& folder);
};

}  // namespace shell
