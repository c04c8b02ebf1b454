#pragma once
// The device information of this platform: the process-wide instance that every reader reaches. It
// names the device by its model identifier, the system's "hw.machine" ("iPhone3,1"; on a desktop
// machine the processor architecture, "x86_64", which the table takes for the simulator), and reads
// the platform, processor, memory, network and display facts from the system.

#include <optional>
#include <string>
#include <string_view>

#include "engine/resources/DeviceInfo.h"

namespace engine {

class iPhoneDeviceInfo : public DeviceInfo {
public:
    // What follows from the model identifier.
    struct DeviceModel {
        int kind = 0;  // 0 to 15
        const char* name = "";
        int performance = 0;  // grows with the model's speed; readers compare it with thresholds
        int cpu_speed = 0;    // MHz
        int dpi = 0;
    };

    // Answers of the current graphics context that the graphics keys are derived from.
    struct GraphicsFacts {
        using EntryPoint = void (*)();
        using EntryPointResolver = EntryPoint (*)(const char* name);

        int api = 2;  // 1 for OpenGL ES 1, 2 for every later version
        std::string renderer;
        std::string extensions;  // names separated by single spaces
        // Each none when the context does not answer the query.
        std::optional<int> framebuffer_binding;
        std::optional<int> max_texture_units;
        std::optional<int> max_texture_size;
        // Finds an entry point of the context by name (null when it has none).
        EntryPointResolver resolve = nullptr;
    };

    // The single instance, made on the first call from this machine's facts.
    [[nodiscard]] static iPhoneDeviceInfo& instance();

    iPhoneDeviceInfo();
    // The machine's facts under another model identifier.
    explicit iPhoneDeviceInfo(std::string modelIdentifier);

    // The first row of the model table that the identifier matches.
    [[nodiscard]] static const DeviceModel& modelOf(std::string_view identifier);
    [[nodiscard]] int deviceKind() const { return m_device_kind; }

    // The graphics keys from the context current on this thread. Without a current context nothing is
    // written.
    void queryGraphicsInfo() override;
    // The graphics keys from answers already read.
    void installGraphicsInfo(const GraphicsFacts& facts);

    // Read at each call, through "net.connected" and "net.connection_type".
    [[nodiscard]] bool isNetworkConnected() const;
    [[nodiscard]] std::string getNetworkConnectionType() const;

    [[nodiscard]] static bool isGameCenterSupported(bool localPlayerAvailable, int versionMajor,
                                                    int versionMinor);

private:
    int m_device_kind = 0;
};

}  // namespace engine
