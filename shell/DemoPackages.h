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
    // "high-quality-4x3" for a view of (about) 4:3, else "high-quality" from a longer side of 960
    // pixels on, else "low-quality".
    [[nodiscard]] static std::string chooseSubConfig(int width, int height);

    // Initialises the process-wide registry (the first call only counts): the main language is the
    // device's ("platform.language") when the build supports it ("archon.build.supported_languages"),
    // else the build's default ("archon.build.default_language"), which is also the fallback; the
    // region is "platform.country"; the sub-configuration comes from the view size. Then mounts each
    // package "<name>.archondb" of the folder, which takes the name over from any database mounted
    // under it before, and reports how long it all took. The script state takes the files that a
    // package's security provider checked (engine::VerifiedFile) as verified, so that compiled
    // modules load from those alone. Returns the names that did not mount.
    [[nodiscard]] static std::vector<std::string> mount(const engine::DeviceInfo& device, int width,
                                                        int height, const std::string& folder);
};

}  // namespace shell
