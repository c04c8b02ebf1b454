#pragma once
// Facts about the machine the program runs on, read from the system at every call.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace os::device {

// Linux has no interface idiom of its own; the program is a phone unless the shell says otherwise.
enum class UserInterfaceIdiom : int { Phone = 0, Tablet = 1 };

[[nodiscard]] UserInterfaceIdiom userInterfaceIdiom();
void setUserInterfaceIdiom(UserInterfaceIdiom idiom);

// The hardware name of uname ("x86_64").
[[nodiscard]] std::string machine();
// The kernel release of uname ("6.1.0-18-amd64").
[[nodiscard]] std::string systemVersion();
// The integer value of the "."-separated part at `index` of the system version, as far as it is
// written in digits ("0-18-amd64" is 0); 0 when there is no such part.
[[nodiscard]] int systemVersionComponent(std::size_t index);
// Processors this process may run on (as nproc counts them), at least 1.
[[nodiscard]] int activeProcessorCount();
// Bytes of physical memory: MemTotal of /proc/meminfo, else the page count times the page size; 0 when
// neither is known.
[[nodiscard]] std::uint64_t physicalMemory();
// The first processor's highest clock in MHz (cpufreq), else the clock /proc/cpuinfo reports; 0 when
// neither is known.
[[nodiscard]] int processorSpeed();
// Bytes in a line of the first processor's level-1 data cache, as the kernel describes its caches
// (/sys/devices/system/cpu/cpu0/cache), else as the C library reports it; none when neither says.
[[nodiscard]] std::optional<std::uint64_t> cacheLineSize();
// Bytes of the first processor's data or unified cache at `level` (1 to 3), found the same way; none
// when the processor has no such cache or the system does not say.
[[nodiscard]] std::optional<std::uint64_t> dataCacheSize(int level);
// Whether programs keep running while another is in front: always, on Linux.
[[nodiscard]] bool isMultitaskingSupported();

// A UUID string that stays the same for this program on this machine: derived from the machine id
// (/etc/machine-id) by HMAC-SHA256 under the program's application id, so the machine id itself is
// never shown. None when the machine has no id.
[[nodiscard]] std::optional<std::string> identifierForVendor();
// A new random (version 4) UUID in upper case, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"; empty only
// when the system has no random source.
[[nodiscard]] std::string makeUUIDString();

}  // namespace os::device
