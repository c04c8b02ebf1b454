/*
 * Pins down how a number and its options become text for a region, and how a script's float is
 * sorted into an integer or a float. A table of hand-written cases covers integer widths, signs,
 * zeros and non-finite values, and a sweep over many floating values takes its expected text from
 * Python. That sweep writes one row per call and reads the answers back in the same order, so the
 * rows and the collected results must grow together. The remaining tests cover very large
 * precisions and the script conversion that feeds the formatter.
 */
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/localization/NumberFormat.h"
#include "tests/support/Python.h"

namespace {

using engine::Archon;
using engine::localization::ArgumentValue;
using engine::localization::formatNumber;
using engine::localization::FormatOptions;
using engine::localization::fromScriptNumber;

// Arguments go by position: options(true, 5, true) asks for a plus sign, five decimals and
// scientific notation.
FormatOptions options(bool plusSign, std::int32_t precision, bool scientific) {
    FormatOptions o;
    o.plus_sign = plusSign;
    o.precision = precision;
    o.scientific = scientific;
    return o;
}

TEST(NumberFormatTest, WritesTheExamplesAndIntegersOfEveryWidth) {
    struct Case {
        ArgumentValue value;
        FormatOptions options;
        Archon::Region region;
        std::string text;
    };
    const FormatOptions plain;
    const FormatOptions plus = options(true, 2, false);
    const FormatOptions scientific = options(false, 2, true);
    // The type of each literal picks the alternative held by ArgumentValue, so the casts and the F
    // suffix are part of the case. Some results follow C's rules: 0.5 with no decimals is a tie
    // and goes to the even "0", negative zero keeps its minus even when a plus is asked for, and a
    // precision of -3 counts as none given, which means six decimals.
    const std::vector<Case> cases = {
        {std::int32_t{3}, plain, Archon::Region::US, "3"},
        {2.5F, plain, Archon::Region::US, "2.50"},
        {2.5F, plus, Archon::Region::US, "+2.50"},
        {std::int32_t{0}, plus, Archon::Region::US, "+0"},
        {1234.5F, plain, Archon::Region::FR, "1234,50"},
        {2.5F, scientific, Archon::Region::US, "2.50e+00"},
        {2.5F, scientific, Archon::Region::DE, "2.50e+00"},
        {2.5F, scientific, Archon::Region::ES, "2.50e+00"},
        // Integers ignore precision and notation; unsigned types never show a sign, zero always does
        // with the plus sign.
        {std::int32_t{-7}, plus, Archon::Region::US, "-7"},
        {std::int32_t{7}, options(true, 5, true), Archon::Region::DE, "+7"},
        {std::uint32_t{7}, plus, Archon::Region::US, "7"},
        {std::uint16_t{0}, plus, Archon::Region::US, "+0"},
        {std::uint64_t{0}, plain, Archon::Region::US, "0"},
        {std::uint16_t{65535}, plain, Archon::Region::US, "65535"},
        {std::int16_t{-32768}, plus, Archon::Region::US, "-32768"},
        {std::int16_t{12}, plus, Archon::Region::US, "+12"},
        {std::numeric_limits<std::uint64_t>::max(), plus, Archon::Region::DE, "18446744073709551615"},
        {std::numeric_limits<std::int64_t>::min(), plain, Archon::Region::US, "-9223372036854775808"},
        {std::int64_t{1} << 40U, plus, Archon::Region::FR, "+1099511627776"},
        // No digit grouping, no comma for the other regions.
        {1234567.25, plain, Archon::Region::JP, "1234567.25"},
        {1234567.25, plain, Archon::Region::ES, "1234567,25"},
        {0.5, options(false, 0, false), Archon::Region::DE, "0"},
        {-0.0, plus, Archon::Region::US, "-0.00"},
        {0.0F, plus, Archon::Region::US, "+0.00"},
        {1.0, options(false, -3, false), Archon::Region::US, "1.000000"},
        {std::numeric_limits<double>::infinity(), plus, Archon::Region::DE, "+inf"},
        {std::nan(""), plain, Archon::Region::US, "nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatNumber(c.value, c.options, c.region), c.text);
    }
}

// Floating values against Python's printf-style formatting, which follows C's, in every region.
TEST(NumberFormatTest, FloatingValuesMatchPythonInEveryRegion) {
    // Several values sit on or beside a rounding edge: 0.125 at two decimals is an exact tie and
    // gives 0.12, 2.675 is stored slightly low and gives 2.67, and 99.5 at none grows a digit to
    // 100.
    const std::vector<double> values = {0.0,  1.0,   -1.0, 0.125,     2.675,   1e-7,     -123456.789,
                                        1e21, 0.995, 99.5, 1.0 / 3.0, 6.02e23, -2.5e-300};
    // The literal -16777217 has no float of its own and becomes -16777216; 0.1F differs from the
    // double 0.1 once 17 decimals are shown.
    const std::vector<float> floats = {0.1F, 3.14159F, -16777217.0F, 1e-3F};
    std::vector<ArgumentValue> arguments(values.begin(), values.end());
    arguments.insert(arguments.end(), floats.begin(), floats.end());
    const std::vector<int> precisions = {0, 1, 2, 6, 17};
    const std::vector<Archon::Region> regions = {Archon::Region::DE, Archon::Region::ES, Archon::Region::FR,
                                                 Archon::Region::JP, Archon::Region::US, Archon::Region::BR};
    std::ostringstream rows;
    // Seventeen significant digits let Python read back exactly the same double. The stream's
    // default of six would turn 1.0 / 3.0 into 0.333333 and spoil the longer precisions.
    rows.precision(17);
    std::vector<std::string> actual;
    for (const ArgumentValue& argument : arguments) {
        // Widening a float is exact, so Python can format the double and still be expected to give
        // the same digits.
        const double widened = std::holds_alternative<float>(argument) ? double{std::get<float>(argument)}
                                                                       : std::get<double>(argument);
        for (int precision : precisions) {
            // Bit 0 is the plus sign and bit 1 the notation, so flags 2 means scientific without a
            // plus and is written to the row as "0 1".
            for (int flags = 0; flags < 4; ++flags) {
                const FormatOptions o = options((flags & 1) != 0, precision, (flags & 2) != 0);
                for (Archon::Region region : regions) {
                    rows << widened << " " << precision << " " << (flags & 1) << " " << (flags >> 1) << " "
                         << static_cast<int>(region) << "\n";
                    actual.push_back(formatNumber(argument, o, region));
                }
            }
        }
    }
    // The comma replaces the point only in fixed notation and only for regions numbered 0, 1 and
    // 2, so this list depends on the numeric values of Archon::Region. With no decimals there is
    // no point to replace.
    const std::string script = "rows = '''" + rows.str() +
                               "'''\n"
                               "for row in rows.split('\\n'):\n"
                               "    if not row: continue\n"
                               "    v, p, plus, sci, region = row.split()\n"
                               "    t = ('%' + ('+' if plus == '1' else '') + '.*' + ('e' if sci == '1' else "
                               "'f')) % (int(p), float(v))\n"
                               "    if sci == '0' and int(region) in (0, 1, 2) and '.' in t:\n"
                               "        i = t.rindex('.'); t = t[:i] + ',' + t[i + 1:]\n"
                               "    print(t)\n";
    std::istringstream expected(kr::test::runPython(script));
    // Replays the input rows beside the answers, so that a mismatch names the value, precision,
    // flags and region behind it.
    std::istringstream described(rows.str());
    for (const std::string& text : actual) {
        std::string line;
        std::string row;
        // Stops the test if Python printed fewer lines than there are results, for instance
        // because the script failed.
        ASSERT_TRUE(std::getline(expected, line));
        std::getline(described, row);
        EXPECT_EQ(text, line) << row;
    }
}

// Requests above kMaxPrecision are cut to exactly that many decimals. The second case checks only
// the length, "-1." plus the decimals plus the five characters of "e+300", because 1e300 is not
// exact in binary and its later digits are not all zero.
TEST(NumberFormatTest, PrecisionIsBoundedSoThatNoRequestIsUnbounded) {
    const std::string text = formatNumber(
        1.5, options(false, std::numeric_limits<std::int32_t>::max(), false), Archon::Region::US);
    EXPECT_EQ(text, "1." + std::string("5") + std::string(engine::localization::kMaxPrecision - 1, '0'));
    const std::string scientific = formatNumber(-1e300, options(true, 1 << 30, true), Archon::Region::DE);
    EXPECT_EQ(scientific.size(), std::string("-1.").size() + engine::localization::kMaxPrecision + 5);
}

TEST(NumberFormatTest, ScriptNumbersBecomeIntegersOnlyWhenTheyAreOnes) {
    struct Case {
        float number;
        bool integer;
    };
    // The limits are those of a signed 32-bit integer: 2147483520 is the largest float below 2^31,
    // 2^31 itself no longer fits, and -2^31 still does. Negative zero counts as an integer and
    // compares equal to 0 afterwards.
    const std::vector<Case> cases = {
        {3.0F, true},
        {-3.0F, true},
        {0.0F, true},
        {-0.0F, true},
        {2.5F, false},
        {-2.5F, false},
        {16777216.0F, true},
        {2147483520.0F, true},
        {2147483648.0F, false},
        {-2147483648.0F, true},
        {1e20F, false},
        {-1e20F, false},
        {std::numeric_limits<float>::infinity(), false},
        {std::numeric_limits<float>::quiet_NaN(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const ArgumentValue value = fromScriptNumber(c.number);
        EXPECT_EQ(std::holds_alternative<std::int32_t>(value), c.integer);
        EXPECT_EQ(std::holds_alternative<float>(value), !c.integer);
        if (c.integer) {
            EXPECT_EQ(static_cast<float>(std::get<std::int32_t>(value)), c.number);
        }
    }
    // The conversion decides the look of the text: as an integer 3.0F loses its decimals, while
    // 2.5F keeps the default two.
    EXPECT_EQ(formatNumber(fromScriptNumber(3.0F), FormatOptions(), Archon::Region::US), "3");
    EXPECT_EQ(formatNumber(fromScriptNumber(2.5F), FormatOptions(), Archon::Region::US), "2.50");
}

}  // namespace
