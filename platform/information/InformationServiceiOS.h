#pragma once
// The information service of this platform: the keys that describe the application bundle, the
// device, the screen, the locale, the system version and the network. Every answer is read from the
// system when it is asked:
//
//   application.name / .identifier / .version   the bundle's info dictionary (os/bundle)
//   application.target                          "ipad" on a tablet, else "iphone"
//   application.storefront, application.platform  "apple", "ios"
//   hw.uuid                                     the device identifier of the application shell
//   hw.description, hw.cpu.architecture         uname's machine ("x86_64")
//   hw.cpu.cores, hw.cpu.speed, hw.memory.size  processors available, MHz, MiB of memory
//   hw.*_supported                              false: no motion, heading or location sensors
//   hw.display.*, hw.ios.is_*_aspect_ratio      the main screen; headless there is none
//   locale.*                                    the locale environment
//   system.version*                             the kernel release ("6.1.0-18-amd64": 6, 1)
//   net.connected, net.connection_type          the network interfaces
//
// The service is made by the service manager, not through the service registry.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/information/InformationService.h"

namespace platform::information {

class InformationServiceiOS final : public InformationService {
public:
    // Makes the service and fills its key table.
    [[nodiscard]] static std::unique_ptr<InformationServiceiOS> create(
        const application::ApplicationData& launchRecord);

    [[nodiscard]] bool isConnected() const;
    [[nodiscard]] std::string getConnectionType() const;

    // The answers for reachability flags (none: the flags cannot be read).
    [[nodiscard]] static bool isConnected(std::optional<std::uint32_t> flags);
    [[nodiscard]] static std::string getConnectionType(std::optional<std::uint32_t> flags);
    // Dots per inch for a screen scale and a machine model string.
    [[nodiscard]] static float getDisplayDensity(float scale, const std::string& model);

    // The device identifier is kept by the application shell, which installs its source while the
    // program is statically initialised. Without one "hw.uuid" answers an empty string.
    using UniqueIdentifierSource = std::function<std::string()>;
    static void setUniqueIdentifierSource(const UniqueIdentifierSource& source);

protected:
    void registerPlatformProviders() override;

private:
    explicit InformationServiceiOS(const application::ApplicationData& launchRecord);
};

}  // namespace platform::information
