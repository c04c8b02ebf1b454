/*
 * Answers questions about the machine from /proc, /sys, uname, sysconf and the machine id files,
 * and makes UUID strings. Memory and cache queries read the kernel's text first and fall back to
 * sysconf; small parsers return none for text they do not recognise, which is what triggers the
 * fallback. Both UUID functions end in formatUuid, which sets the version and variant bits. The
 * interface idiom is the only state kept between calls.
 */
#include "os/device/Device.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sched.h>
#include <sys/random.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace os::device {

namespace {

UserInterfaceIdiom g_idiom = UserInterfaceIdiom::Phone;

// The program's application id, the key under which the machine id becomes its vendor identifier.
constexpr std::array<std::uint8_t, 16> kApplicationId = {0x6b, 0x72, 0x2d, 0x72, 0x75, 0x6e, 0x6e, 0x65,
                                                         0x72, 0x4b, 0x9a, 0x31, 0xb4, 0x0c, 0x5e, 0x27};

using Uuid = std::array<std::uint8_t, 16>;

// An unreadable file and an empty one both give an empty string, so callers test for empty text.
// Streaming to the end does not rely on the file size, which /proc files report as 0.
[[nodiscard]] std::string readWhole(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The number after `label` at the start of a line of a /proc text, as far as it is written in digits
// (a fraction is cut off).
[[nodiscard]] std::optional<std::uint64_t> numberAfter(const std::string& text, const std::string& label) {
    for (std::size_t at = 0; at < text.size();) {
        // Clamping to the text size lets a last line without a line end be read, and at = end + 1
        // then ends the loop. The first line that starts with the label decides, even when no
        // digit follows. For "MemTotal:   16314092 kB" the inner loop skips the colon and the
        // blanks, and strtoull stops at the space before "kB".
        const std::size_t end = std::min(text.find('\n', at), text.size());
        if (text.compare(at, label.size(), label) == 0) {
            std::size_t i = at + label.size();
            while (i < end && (text[i] == ' ' || text[i] == '\t' || text[i] == ':')) {
                ++i;
            }
            if (i < end && std::isdigit(static_cast<unsigned char>(text[i])) != 0) {
                return std::strtoull(text.c_str() + i, nullptr, 10);
            }
            return std::nullopt;
        }
        at = end + 1;
    }
    return std::nullopt;
}

// One cache of the first processor as /sys/devices/system/cpu/cpu0/cache/index<N>/ describes it.
struct CacheDescription {
    int level = 0;
    std::string type;  // "Data", "Instruction" or "Unified"
    std::optional<std::uint64_t> size;
    std::optional<std::uint64_t> line_size;
};

[[nodiscard]] std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// "48K", "32M", "512": a byte count with an optional binary multiplier.
[[nodiscard]] std::optional<std::uint64_t> parseCacheSize(const std::string& text) {
    // strtoull would accept leading blanks or a sign, so a digit is required first. "48K" gives 48
    // << 10 = 49152; "64" with a line end stops at that line end and takes the default case, 64.
    if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0])) == 0) {
        return std::nullopt;
    }
    char* end = nullptr;
    const std::uint64_t value = std::strtoull(text.c_str(), &end, 10);
    switch (*end) {
        case 'K':
            return value << 10;
        case 'M':
            return value << 20;
        case 'G':
            return value << 30;
        default:
            return value;
    }
}

[[nodiscard]] std::vector<CacheDescription> firstProcessorCaches() {
    std::vector<CacheDescription> caches;
    for (int index = 0;; ++index) {
        const std::string folder = "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index) + "/";
        const std::string level = readWhole((folder + "level").c_str());
        // The index folders are taken to be numbered from 0 without gaps: the first one with no
        // readable level ends the list.
        if (level.empty()) {
            break;
        }
        CacheDescription cache;
        cache.level = std::atoi(level.c_str());
        cache.type = firstLine(readWhole((folder + "type").c_str()));
        cache.size = parseCacheSize(readWhole((folder + "size").c_str()));
        cache.line_size = parseCacheSize(readWhole((folder + "coherency_line_size").c_str()));
        caches.push_back(cache);
    }
    return caches;
}

// The pointer refers to an element of the caller's vector and is valid only while that vector
// lives unchanged. Instruction caches are passed over, so level 1 finds the data cache where the
// two are separate.
[[nodiscard]] const CacheDescription* dataCache(const std::vector<CacheDescription>& caches, int level) {
    for (const CacheDescription& cache : caches) {
        if (cache.level == level && (cache.type == "Data" || cache.type == "Unified")) {
            return &cache;
        }
    }
    return nullptr;
}

// sysconf returns -1 for a value it cannot tell and may return 0 for a cache it knows nothing
// about; both become none.
[[nodiscard]] std::optional<std::uint64_t> positiveSysconf(int name) {
    const long value = ::sysconf(name);
    return value > 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(value)) : std::nullopt;
}

[[nodiscard]] int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// 32 hexadecimal digits, optionally followed by a line end; nothing else.
[[nodiscard]] std::optional<Uuid> parseMachineId(const std::string& text) {
    // Checking the length first lets the loop below index characters 0 to 31 without further
    // tests.
    if (text.size() < 32 || (text.size() > 32 && text.substr(32) != "\n")) {
        return std::nullopt;
    }
    Uuid id{};
    bool allZero = true;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const int high = hexValue(text[2 * i]);
        const int low = hexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // Two digits make one byte: "a7" is 10 * 16 + 7 = 167.
        id[i] = static_cast<std::uint8_t>(high * 16 + low);
        allZero = allZero && id[i] == 0;
    }
    // An id of zeros names no machine, so it is refused like malformed text and the caller moves
    // on to its next source.
    if (allZero) {
        return std::nullopt;
    }
    return id;
}

[[nodiscard]] std::string formatUuid(Uuid bytes) {
    // The high half of byte 6 becomes 4, the version, and the top two bits of byte 8 become binary
    // 10, the variant: 0xc7 turns into 0x07 | 0x80 = 0x87. Six of the 128 bits are thus fixed. The
    // array is passed by value, so the caller's bytes stay as they were.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits, 36
        // characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0f];
    }
    return text;
}

// OpenSSL's generator is asked first and the kernel only if that reports failure. On false the
// array may be partly filled and must not be used.
[[nodiscard]] bool randomBytes(Uuid& out) {
    if (RAND_bytes(out.data(), static_cast<int>(out.size())) == 1) {
        return true;
    }
    std::size_t filled = 0;
    while (filled < out.size()) {
        // getrandom may be interrupted by a signal or deliver fewer bytes than asked, so the loop
        // counts what has arrived and asks for the rest. With flags 0 it waits until the kernel's
        // generator is initialised.
        const ssize_t n = ::getrandom(out.data() + filled, out.size() - filled, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        filled += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

UserInterfaceIdiom userInterfaceIdiom() {
    return g_idiom;
}

void setUserInterfaceIdiom(UserInterfaceIdiom idiom) {
    g_idiom = idiom;
}

std::string machine() {
    utsname names{};
    return ::uname(&names) == 0 ? std::string(names.machine) : std::string();
}

std::string systemVersion() {
    utsname names{};
    return ::uname(&names) == 0 ? std::string(names.release) : std::string();
}

int systemVersionComponent(std::size_t index) {
    const std::string version = systemVersion();
    std::size_t start = 0;
    // Each step moves start just past the next dot. In "6.1.0-18-amd64", index 1 puts start at 2
    // and strtol reads 1; index 3 finds no third dot and returns 0.
    for (std::size_t i = 0; i < index; ++i) {
        start = version.find('.', start);
        if (start == std::string::npos) {
            return 0;
        }
        ++start;
    }
    const long value = std::strtol(version.c_str() + start, nullptr, 10);
    // long is wider than int on 64-bit Linux, so a huge number is clamped before it is narrowed.
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

int activeProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask can hold fewer processors than are online, for example under taskset. The
    // call fails when the kernel's mask does not fit in cpu_set_t, and the online count then
    // stands in.
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) {
            return count;
        }
    }
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

std::uint64_t physicalMemory() {
    if (const auto kib = numberAfter(readWhole("/proc/meminfo"), "MemTotal")) {
        // The kB of /proc/meminfo are units of 1024 bytes: 16314092 kB is 16705630208 bytes.
        return *kib * 1024;
    }
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0
               ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize)
               : 0;
}

int processorSpeed() {
    const std::string maxFrequency = readWhole("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
    if (!maxFrequency.empty() && std::isdigit(static_cast<unsigned char>(maxFrequency[0])) != 0) {
        // cpufreq reports kHz, so 3600000 becomes 3600 MHz.
        return static_cast<int>(std::strtoull(maxFrequency.c_str(), nullptr, 10) / 1000);
    }
    // numberAfter drops the fraction: a clock of 2400.096 is reported as 2400.
    if (const auto mhz = numberAfter(readWhole("/proc/cpuinfo"), "cpu MHz")) {
        return static_cast<int>(*mhz);
    }
    return 0;
}

std::optional<std::uint64_t> cacheLineSize() {
    const std::vector<CacheDescription> caches = firstProcessorCaches();
    // The pointer from dataCache refers into caches, which is why the vector is a named local. A
    // level-1 cache whose line size could not be parsed also goes on to sysconf.
    if (const CacheDescription* cache = dataCache(caches, 1); cache != nullptr && cache->line_size) {
        return cache->line_size;
    }
    return positiveSysconf(_SC_LEVEL1_DCACHE_LINESIZE);
}

std::optional<std::uint64_t> dataCacheSize(int level) {
    const std::vector<CacheDescription> caches = firstProcessorCaches();
    if (const CacheDescription* cache = dataCache(caches, level); cache != nullptr && cache->size) {
        return cache->size;
    }
    // The kernel's description wins where it exists: it gives the size of the one cache this processor
    // uses, where the C library's figure can add up every such cache of the package.
    if (!caches.empty()) {
        return std::nullopt;
    }
    // Reached only when no cache could be read from /sys; a level outside 1 to 3 has no sysconf
    // name here.
    switch (level) {
        case 1:
            return positiveSysconf(_SC_LEVEL1_DCACHE_SIZE);
        case 2:
            return positiveSysconf(_SC_LEVEL2_CACHE_SIZE);
        case 3:
            return positiveSysconf(_SC_LEVEL3_CACHE_SIZE);
        default:
            return std::nullopt;
    }
}

bool isMultitaskingSupported() {
    return true;
}

std::optional<std::string> identifierForVendor() {
    std::optional<Uuid> machineId = parseMachineId(readWhole("/etc/machine-id"));
    // The second file is tried when the first is missing, malformed or all zeros.
    if (!machineId) {
        machineId = parseMachineId(readWhole("/var/lib/dbus/machine-id"));
    }
    if (!machineId) {
        return std::nullopt;
    }
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // The machine id is passed as the HMAC key and the application id as the message. Changing
    // either, or swapping them, would give this program a new identifier on a machine that already
    // had one.
    if (HMAC(EVP_sha256(), machineId->data(), static_cast<int>(machineId->size()), kApplicationId.data(),
             kApplicationId.size(), digest.data(), &length) == nullptr ||
        length < 16) {
        return std::nullopt;
    }
    Uuid id{};
    // SHA-256 yields 32 bytes; the first 16 become the UUID, and formatUuid then overwrites six of
    // their bits.
    std::memcpy(id.data(), digest.data(), id.size());
    return formatUuid(id);
}

std::string makeUUIDString() {
    Uuid bytes{};
    return randomBytes(bytes) ? formatUuid(bytes) : std::string();
}

}  // namespace os::device
