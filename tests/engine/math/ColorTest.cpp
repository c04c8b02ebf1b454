/*
 * Checks the conversions between byte and float colours. A broad sweep is compared with values
 * computed by a Python script, which needs numpy, and a table covers inputs whose scaled value
 * falls outside a byte. The comparisons are exact, so a change in rounding or in the order of
 * operations can make them fail.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/math/Color.h"
#include "tests/engine/math/MathTestUtil.h"
#include "tests/support/Python.h"

namespace {

using engine::colorFromBytes;
using engine::colorToBytes;

// Puts one value in all four channels, letting a test read whichever it likes.
Color<float> gray(float v) {
    return {v, v, v, v};
}

// Every byte through colorFromBytes, and a range of floats through colorToBytes, against numpy's
// float32 product and Python's truncation.
TEST(Color, BytesMatchNumpy) {
    std::vector<float> fromBytes;
    // The counter is an int because a std::uint8_t could never reach 256 and the loop would not
    // end.
    for (int b = 0; b < 256; ++b) {
        fromBytes.push_back(colorFromBytes({static_cast<std::uint8_t>(b), 0, 0, 0}).r);
    }
    std::vector<float> inputs;
    for (int k = -300; k <= 1300; ++k) {
        inputs.push_back(static_cast<float>(k) * 0.001F);
    }
    // Adding the converted bytes also covers the values a byte-to-float-to-byte round trip passes
    // through.
    inputs.insert(inputs.end(), fromBytes.begin(), fromBytes.end());
    // Prints 256 byte results first and then one line per input, which is why input i is found at
    // ref[256 + i]. Masking a negative Python integer acts as two's complement: -0.3 scales to
    // -76.5, truncates to -76 and yields 180.
    const std::string script =
        "import numpy as np, math\n"
        "k = np.float32(1) / np.float32(255)\n"
        "print(' '.join(repr(float(np.float32(b) * k)) for b in range(256)))\n"
        "for x in " +
        kr::test::pythonList(inputs) +
        ":\n"
        "    print(math.trunc(float(np.float32(x)) * 255.0) & 0xff)\n";
    const std::vector<double> ref = kr::test::parseNumbers(kr::test::runPython(script));
    ASSERT_EQ(ref.size(), 256 + inputs.size());
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(fromBytes[b], static_cast<float>(ref[b])) << b;
    }
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_EQ(colorToBytes(gray(inputs[i])).r, ref[256 + i]) << inputs[i];
    }
}

TEST(Color, ToBytesKnownValues) {
    // 0.5 scales to 127.5, and truncation gives 127 where rounding would give 128.
    EXPECT_EQ(colorToBytes({1.0F, 0.5F, 0.0F, 1.0F}), Color<std::uint8_t>(255, 127, 0, 255));
    EXPECT_EQ(colorFromBytes({255, 0, 51, 255}), Color<float>(1.0F, 0.0F, 51.0F * (1.0F / 255.0F), 1.0F));
    struct Case {
        float component;
        int byte;
    };
    // Components outside 0..1 keep the low eight bits of the truncated product; NaN gives 0.
    const std::vector<Case> cases = {
        {2.0F, 254},   // 510
        {-0.5F, 129},  // -127
        {1e10F, static_cast<int>(static_cast<long long>(1e10 * 255.0) & 0xff)},
        {1e30F, 0},
        {std::numeric_limits<float>::infinity(), 0},
        {-std::numeric_limits<float>::infinity(), 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    // 510 is 0x1FE, whose low byte is 254. 1e10 scales to about 2.55e12, too large for 32 bits but
    // not for 64, so its low byte is still expected; 1e30 exceeds both and gives 0.
    for (const Case& c : cases) {
        EXPECT_EQ(colorToBytes(gray(c.component)).g, c.byte) << c.component;
    }
}

}  // namespace
