/*
 * Checks that dotted versions become digit strings which, read as integers, order the way the
 * versions do. The first part is kept as written, later parts are padded with zeros to the width,
 * and a part with anything but digits makes the whole result empty, which toInt then reads as 0.
 */
#include <gtest/gtest.h>

#include "platform/str/Version.h"

namespace {

using platform::str::normalizeVersion;
using platform::str::toInt;

TEST(Version, NormalizesDottedVersions) {
    struct Case {
        const char* version;
        unsigned int width;
        int count;
        const char* expected;
    };
    // In these cases a count of 3 or 4 appends nothing, 2 appends one group of zeros and 1 appends
    // two: "1.2" at width 3 gives "1002", "1002000" and "1002000000". Padding never cuts, so
    // "2345" stays whole at width 3.
    const std::vector<Case> cases = {
        {"1.2", 3, 3, "1002"},
        {"1.10", 3, 3, "1010"},
        {"2.0", 3, 3, "2000"},
        {"1.2b", 3, 3, ""},
        {"1.2", 3, 2, "1002000"},
        {"1.10", 3, 2, "1010000"},
        {"2.0", 3, 2, "2000000"},
        {"1.2b", 3, 2, ""},
        {"", 3, 3, ""},
        {"", 3, 1, ""},
        {"1.", 3, 3, "1"},
        {".5", 3, 3, "005"},
        {"1..2", 3, 3, "1000002"},
        {"1.2345", 3, 3, "12345"},
        {"10.2.3", 2, 3, "100203"},
        {"1.2", 3, 1, "1002000000"},
        {"1.2", 3, 4, "1002"},
        {"b.1", 3, 3, ""},
        {"1.-2", 3, 3, ""},
        {"1 .2", 3, 3, ""},
        {"007", 3, 3, "007"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalizeVersion(c.version, c.width, c.count), c.expected)
            << c.version << " width " << c.width << " count " << c.count;
    }
}

TEST(Version, ToIntReadsTheLeadingNumber) {
    EXPECT_EQ(toInt("1002"), 1002);
    EXPECT_EQ(toInt(""), 0);
    EXPECT_EQ(toInt(normalizeVersion("1.2b", 3, 3)), 0);
    EXPECT_EQ(toInt("  -12abc"), -12);
    EXPECT_EQ(toInt("99999999999999999999"), 2147483647);
    // Out-of-range numbers stop at the nearest limit. The lower one is written as a subtraction
    // because 2147483648 does not fit an int before the minus sign is applied.
    EXPECT_EQ(toInt("-99999999999999999999"), -2147483647 - 1);
    EXPECT_LT(toInt(normalizeVersion("1.2", 3, 3)), toInt(normalizeVersion("1.10", 3, 3)));
}

}  // namespace
