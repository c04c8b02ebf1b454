/*
 * Compares what the device functions report with values that a Python script works out separately
 * from the same machine, so the expectations hold on whatever host runs the tests. Both sides are
 * reduced to text and compared as a whole. Random identifiers and the interface idiom have no such
 * outside source and are checked by their form and by setting and reading back.
 */
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include <boost/regex.hpp>
#include <gtest/gtest.h>

#include "os/device/Device.h"
#include "tests/support/Python.h"

namespace {

// The third group must begin with the version digit 4 and the fourth with 8, 9, A or B, whose top
// two bits are 10, the UUID variant. regex_match needs the whole string to match, so no anchors
// are written.
const boost::regex kUpperCaseVersion4("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");

TEST(Device, RandomUUIDsAreVersionFourAndFresh) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const std::string uuid = os::device::makeUUIDString();
        EXPECT_TRUE(boost::regex_match(uuid, kUpperCaseVersion4)) << uuid;
        seen.insert(uuid);
    }
    // The set drops duplicates, so 64 entries prove that no two of the 64 strings were equal.
    EXPECT_EQ(seen.size(), 64U);
}

TEST(Device, TheVendorIdentifierIsAKeyedDigestOfTheMachineId) {
    // Computed the way systemd derives application-specific ids: HMAC-SHA256 keyed with the machine
    // id over the application id, the first 16 bytes made a version-4 UUID.
    const std::string expected = kr::test::runPython(R"(
import hmac, hashlib, uuid
text = ''
for path in ('/etc/machine-id', '/var/lib/dbus/machine-id'):
    try:
        text = open(path).read()
    except OSError:
        continue
    if len(text) >= 32 and text[32:] in ('', '\n') and int(text[:32], 16) != 0:
        break
    text = ''
if text:
    app = bytes([0x6b, 0x72, 0x2d, 0x72, 0x75, 0x6e, 0x6e, 0x65, 0x72, 0x4b, 0x9a, 0x31, 0xb4, 0x0c, 0x5e, 0x27])
    raw = bytearray(hmac.new(bytes.fromhex(text[:32]), app, hashlib.sha256).digest()[:16])
    raw[6] = (raw[6] & 0x0f) | 0x40
    raw[8] = (raw[8] & 0x3f) | 0x80
    print(str(uuid.UUID(bytes=bytes(raw))).upper(), end='')
)");
    const auto vendor = os::device::identifierForVendor();
    // Empty output stands for no usable id: the script takes 32 hex digits that are not all zero,
    // followed by nothing or one newline, from the first path that has them.
    if (expected.empty()) {
        EXPECT_FALSE(vendor.has_value());
        return;
    }
    ASSERT_TRUE(vendor.has_value());
    EXPECT_EQ(*vendor, expected);
    // The script forces byte 6 to 0x40-0x4f and byte 8 to 0x80-0xbf, so a derived identifier has
    // the same form as a random one.
    EXPECT_TRUE(boost::regex_match(*vendor, kUpperCaseVersion4));
    // Unlike a random UUID, the identifier must be the same when asked for again.
    EXPECT_EQ(os::device::identifierForVendor(), vendor);
}

// The script walks the index folders in name order, skips instruction caches and keeps the first
// entry of each level. A size such as 48K becomes 48 * 1024 = 49152. Where the folders are absent
// it asks getconf, and an empty or non-positive answer counts as -1.
TEST(Device, CachesAreTheFirstProcessorsAsTheKernelDescribesThem) {
    // Line size, then the level-1 data and the level-2 and level-3 caches in bytes; -1 for none.
    const std::string expected = kr::test::runPython(R"(
import glob, os, subprocess
folders = sorted(glob.glob('/sys/devices/system/cpu/cpu0/cache/index*'))
caches, line = {}, -1
for folder in folders:
    read = lambda name: open(os.path.join(folder, name)).read().strip()
    level, kind = int(read('level')), read('type')
    if kind in ('Data', 'Unified') and level not in caches:
        size = read('size')
        caches[level] = int(size.rstrip('KMG')) * {'K': 1 << 10, 'M': 1 << 20, 'G': 1 << 30}.get(size[-1], 1)
        if level == 1:
            line = int(read('coherency_line_size'))
if not folders:
    def conf(name):
        text = subprocess.run(['getconf', name], capture_output=True, text=True).stdout.strip()
        return int(text) if text and int(text) > 0 else -1
    line = conf('LEVEL1_DCACHE_LINESIZE')
    caches = {1: conf('LEVEL1_DCACHE_SIZE'), 2: conf('LEVEL2_CACHE_SIZE'), 3: conf('LEVEL3_CACHE_SIZE')}
print(line, *(caches.get(level, -1) for level in (1, 2, 3)), end='')
)");
    // Turns a missing value into -1, the script's own mark for it, so that one string comparison
    // covers all four numbers.
    const auto shown = [](std::optional<std::uint64_t> value) {
        return value ? std::to_string(*value) : std::string("-1");
    };
    EXPECT_EQ(shown(os::device::cacheLineSize()) + " " + shown(os::device::dataCacheSize(1)) + " " +
                  shown(os::device::dataCacheSize(2)) + " " + shown(os::device::dataCacheSize(3)),
              expected);
    // Levels 0 and 9 must give no value on any host, not the value of a neighbouring level.
    EXPECT_EQ(os::device::dataCacheSize(0), std::nullopt);
    EXPECT_EQ(os::device::dataCacheSize(9), std::nullopt);
}

// A release such as 6.1.0-18-amd64 splits at the dots into 6, 1 and 0-18-amd64, which give 6, 1
// and 0. A part without leading digits, or an index past the last part, counts as 0, so asking for
// six parts also covers the missing ones.
TEST(Device, SystemVersionPartsAreTheirLeadingNumbers) {
    const std::string expected = kr::test::runPython(R"(
import platform, re
parts = platform.release().split('.')
lead = lambda i: int(re.match(r'\d*', parts[i]).group() or 0) if i < len(parts) else 0
print(*(lead(i) for i in range(6)), end='')
)");
    std::string actual;
    for (std::size_t i = 0; i < 6; ++i) {
        actual += (i > 0 ? " " : "") + std::to_string(os::device::systemVersionComponent(i));
    }
    EXPECT_EQ(actual, expected);
}

TEST(Device, TheIdiomIsAPhoneUntilSaidOtherwise) {
    EXPECT_EQ(os::device::userInterfaceIdiom(), os::device::UserInterfaceIdiom::Phone);
    os::device::setUserInterfaceIdiom(os::device::UserInterfaceIdiom::Tablet);
    EXPECT_EQ(os::device::userInterfaceIdiom(), os::device::UserInterfaceIdiom::Tablet);
    // The idiom is kept outside this test, so the default is put back for whatever runs later in
    // the process.
    os::device::setUserInterfaceIdiom(os::device::UserInterfaceIdiom::Phone);
}

}  // namespace
