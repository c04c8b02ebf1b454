#pragma once
// What the machine can tell of where it is and which way it faces.

namespace os::device {

// Whether a compass heading can be read: true when the kernel lists an industrial-I/O magnetometer
// (a device of /sys/bus/iio/devices with "in_magn_" channels).
[[nodiscard]] bool headingAvailable();
// Whether positions can be asked for. The program has no location provider on Linux, so never.
[[nodiscard]] bool locationServicesEnabled();

}  // namespace os::device
