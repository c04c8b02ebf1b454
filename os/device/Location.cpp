/*
 * Searches the kernel's industrial-I/O device folders for a magnetometer channel; the answer about
 * positions is fixed.
 */
#include "os/device/Location.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace os::device {

bool headingAvailable() {
    namespace fs = std::filesystem;
    std::error_code error;
    // With the error_code overloads a missing folder ends the loop instead of throwing.
    for (fs::directory_iterator device("/sys/bus/iio/devices", error), end; !error && device != end;
         device.increment(error)) {
        // A separate error code lets the search continue past a device folder that cannot be read.
        std::error_code inner;
        for (fs::directory_iterator channel(device->path(), inner);
             !inner && channel != fs::directory_iterator(); channel.increment(inner)) {
            if (channel->path().filename().string().rfind("in_magn_", 0) == 0) {
                return true;
            }
        }
    }
    return false;
}

bool locationServicesEnabled() {
    return false;
}

}  // namespace os::device
