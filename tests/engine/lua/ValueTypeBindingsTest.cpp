/*
 * Runs short Lua snippets against the bound vector and colour classes, the scalar helpers, the
 * timer and the debug print, and compares what comes back as text. The tables hold pairs: a Lua
 * expression with the text its result must convert to, or a chunk with the error it must raise.
 * The checks therefore cover the whole way from Lua arguments through overload choice and C++
 * arithmetic to string conversion. The later tests go further than text: they steer a manual
 * clock, capture printed messages, measure the VM heap and run the shared hostile-value table.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Timer.h"
#include "engine/core/dbg/Print.h"
#include "engine/lua/ValueTypeBindings.h"
#include "tests/engine/lua/LuaStateFixture.h"
#include "tests/krlb/hostile/HostileValues.h"

namespace {

// Adds nothing to the fixture but a suite name of its own. GoogleTest builds a fresh fixture
// object for each TEST_F, so a test must not count on what another one set up.
class ValueTypeBindingsTest : public kr::test::LuaStateFixture {};

// Integer fields cut towards zero, so v2i(3.9, -3.9) is (3, -3), and 1e20 saturates at 2147483647
// instead of wrapping as v2i sums do. Fields that the source lacks are filled in: v3f(1, 2) gets z
// = 0 and colorf(1, 0, 0) gets alpha 1. Turning an offset into a colour clamps each channel, so
// (-1, 2, 0.5, 1) becomes (0, 1, 0.5, 1), while the opposite direction copies the channels.
TEST_F(ValueTypeBindingsTest, ConstructorsTryTheirFormsInOrder) {
    expectResults({
        {"v2i()", "v2i(0, 0)"},
        {"v2i(7)", "v2i(7, 7)"},
        {"v2i(3.9, -3.9)", "v2i(3, -3)"},
        {"v2i(v2i(1, 2))", "v2i(1, 2)"},
        {"v2i('4', '5')", "v2i(4, 5)"},
        {"v2f()", "v2f(0, 0)"},
        {"v2f(1.5)", "v2f(1.5, 1.5)"},
        {"v2f(1.5, 2)", "v2f(1.5, 2)"},
        {"v2f(v2i(3, 4))", "v2f(3, 4)"},
        {"v2f(v2f(5, 6))", "v2f(5, 6)"},
        {"v2f(v3f(7, 8, 9))", "v2f(7, 8)"},
        {"v3f()", "v3f(0, 0, 0)"},
        {"v3f(2)", "v3f(2, 2, 2)"},
        {"v3f(1, 2)", "v3f(1, 2, 0)"},
        {"v3f(1, 2, 3)", "v3f(1, 2, 3)"},
        {"v3f(v2f(4, 5))", "v3f(4, 5, 0)"},
        {"v3f(v3f(6, 7, 8))", "v3f(6, 7, 8)"},
        {"coloroffsetf(0.5, -1, 2, 0)", "coloroffsetf(0.5, -1, 2, 0)"},
        {"coloroffsetf(coloroffsetf(1, 2, 3, 4))", "coloroffsetf(1, 2, 3, 4)"},
        {"coloroffsetf(colorf(0.25, 0.5, 0.75, 1))", "coloroffsetf(0.25, 0.5, 0.75, 1)"},
        {"colorf(colorf(0.25, 0.5, 0.75, 0))", "colorf(0.25, 0.5, 0.75, 0)"},
        {"colorf(1, 0.5, 0.25, 0)", "colorf(1, 0.5, 0.25, 0)"},
        {"colorf(1, 0, 0)", "colorf(1, 0, 0, 1)"},
        {"colorf(coloroffsetf(-1, 2, 0.5, 1))", "colorf(0, 1, 0.5, 1)"},
        {"v2f(0.1).x == 0.1", "false"},  // fields are single precision
        {"string.format('%.9g', v2f(0.1).x)", "0.100000001"},
        {"v2i(1e20).x", "2147483647"},
    });
}

// The constructors are called through the class table, and Lua's __call passes the called object
// as the first argument. That is why each list of types starts with an extra "table", even for
// colorf() with no arguments.
TEST_F(ValueTypeBindingsTest, CallsThatMatchNoFormListEveryArgument) {
    expectErrors({
        {"v2f(1, 2, 3)", "no matching overloaded function for 'v2f(table, number, number, number)'"},
        {"v2i({})", "no matching overloaded function for 'v2i(table, table)'"},
        {"v2i(v2f(1, 2))", "no matching overloaded function for 'v2i(table, v2f)'"},
        {"colorf()", "no matching overloaded function for 'colorf(table)'"},
        {"colorf(1)", "no matching overloaded function for 'colorf(table, number)'"},
        {"coloroffsetf()", "no matching overloaded function for 'coloroffsetf(table)'"},
        {"coloroffsetf(1, 2, 3)",
         "no matching overloaded function for 'coloroffsetf(table, number, number, number)'"},
    });
}

// Writes convert like a lenient number read: 9.7 is stored as 9 in a v2i, the string '2.5' counts
// as 2.5, and 'abc' becomes 0 without an error. Colour channels are not clamped on a write, so r =
// 2 and a = -1 stay, unlike the results of colour arithmetic.
TEST_F(ValueTypeBindingsTest, PropertiesReadAndWriteNumbers) {
    expectResults({
        {"(function() local v = v2i(1, 2) v.x = 9.7 v.y = -2.5 return v end)()", "v2i(9, -2)"},
        {"(function() local v = v2f() v.y = 'abc' v.x = '2.5' return v end)()", "v2f(2.5, 0)"},
        {"(function() local v = v3f() v.z = 4 return v.z + v.x end)()", "4"},
        {"(function() local c = colorf(0, 0, 0) c.r = 2 c.a = -1 return c end)()", "colorf(2, 0, 0, -1)"},
        {"(function() local o = coloroffsetf(0, 0, 0, 0) o.g = 3 return o.g end)()", "3"},
    });
}

// Scalars and angles are cut to integers before use, not after. v2i(7, 9) / 2.5 divides by 2 and
// gives (3, 4), where dividing by 2.5 and cutting would give (2, 3); rotated(1.9) turns by 1
// radian, so 10 * cos 1 = 5.4 and 10 * sin 1 = 8.4 become (5, 8). Normalising (3, 4) gives (0, 0),
// since 3 / 5 and 4 / 5 are both 0. getEuler() of (3, 4) is 1 although the exact angle is about
// 0.93, so cutting the exact angle would not pass.
TEST_F(ValueTypeBindingsTest, IntegerVectorsUseIntegerArithmetic) {
    expectResults({
        {"v2i(3, 4):length()", "5"},
        {"v2i(2, 2):length()", "2"},
        {"v2i(3, 4):lengthSqrd()", "25"},
        {"v2i(1, 0):normalized()", "v2i(1, 0)"},
        {"v2i(0, -1):normalized()", "v2i(0, -1)"},
        {"v2i(3, 4):normalized()", "v2i(0, 0)"},
        {"v2i(0, 0):normalized()", "v2i(0, 0)"},
        {"(function() local v = v2i(0, 1) v:toLength(5.9) return v end)()", "v2i(0, 5)"},
        {"(function() local v = v2i(3, 4) v:normalize() return v end)()", "v2i(0, 0)"},
        {"v2i(10, 0):rotated(1.9)", "v2i(5, 8)"},
        {"v2i(10, 0):rotated(0.9)", "v2i(10, 0)"},
        {"v2i(0, -5):getEuler()", "-1"},
        {"v2i(-1, 0):getEuler()", "3"},
        {"v2i(1, 0):getEuler()", "0"},
        {"v2i(3, 4):getEuler()", "1"},
        {"v2i.dot(v2i(1, 2), v2i(3, 4))", "11"},
        {"v2i.angle(v2i(1, 0), v2i(0, 1))", "1"},
        {"v2i.angle(v2i(1, 0), v2i(-1, 0))", "3"},
        {"-v2i(1, -2)", "v2i(-1, 2)"},
        {"v2i(1, 2) + v2i(10, 20)", "v2i(11, 22)"},
        {"v2i(1, 2) - v2i(10, 20)", "v2i(-9, -18)"},
        {"v2i(3, 4) * v2i(2, 3)", "v2i(6, 12)"},
        {"v2i(3, 4) * 2.9", "v2i(6, 8)"},
        {"v2i(7, -7) / v2i(2, 2)", "v2i(3, -3)"},
        {"v2i(7, 9) / 2.5", "v2i(3, 4)"},
        {"v2i(1, 2) == v2i(1, 2)", "true"},
        {"v2i(1, 2) == v2i(2, 1)", "false"},
        // 32-bit results wrap around
        {"v2i(2147483647, 0) + v2i(1, 0)", "v2i(-2147483648, 0)"},
        {"v2i(-2147483648, 0) / -1", "v2i(-2147483648, 0)"},
    });
}

// A zero vector normalises to itself, not to NaN from 0 / 0. Angles and rotations are compared at
// five decimals because they are inexact. The minus in "-0.00000" is expected: pi / 2 rounded to
// single precision lies slightly above the true value, so its cosine is a tiny negative number.
TEST_F(ValueTypeBindingsTest, FloatVectors) {
    expectResults({
        {"v2f(3, 4):length()", "5"},
        {"v2f(3, 4):lengthSqrd()", "25"},
        {"v2f(0, 0):normalized()", "v2f(0, 0)"},
        {"v2f(0, -2):normalized()", "v2f(0, -1)"},
        {"(function() local v = v2f(3, 4) v:toLength(10) return v end)()", "v2f(6, 8)"},
        {"(function() local v = v2f(0, 5) v:normalize() return v end)()", "v2f(0, 1)"},
        {"string.format('%.5f %.5f', v2f(1, 0):rotated(math.pi / 2).x, v2f(1, 0):rotated(math.pi / 2).y)",
         "-0.00000 1.00000"},
        {"string.format('%.5f', v2f(0, -3):getEuler())", "-1.57080"},
        {"string.format('%.5f', v2f(-1, 1):getEuler())", "2.35619"},
        {"v2f.dot(v2f(1, 2), v2f(3, 4))", "11"},
        {"string.format('%.5f', v2f.angle(v2f(2, 0), v2f(0, 3)))", "1.57080"},
        {"v3f(1, 2, 2):length()", "3"},
        {"v3f(1, 2, 2):lengthSqrd()", "9"},
        {"v3f(0, 0, 0):normalized()", "v3f(0, 0, 0)"},
        {"v3f(0, 0, -4):normalized()", "v3f(0, 0, -1)"},
        {"(function() local v = v3f(0, 3, 0) v:toLength(2) return v end)()", "v3f(0, 2, 0)"},
        {"v3f.dot(v3f(1, 2, 3), v3f(4, 5, 6))", "32"},
        {"v3f.cross(v3f(1, 0, 0), v3f(0, 1, 0))", "v3f(0, 0, 1)"},
        {"v3f.cross(v3f(1, 2, 3), v3f(4, 5, 6))", "v3f(-3, 6, -3)"},
    });
}

// The left operand decides the class of the result. A v2f on the left ignores the other z, so
// dividing by v3f(2, 4, 0) is harmless; a v3f on the left takes the missing z as 0, which leaves z
// alone in sums but makes 3 * 0 = 0 and 3 / 0 = inf.
TEST_F(ValueTypeBindingsTest, FloatOperatorsMixTwoAndThreeDimensions) {
    expectResults({
        {"-v2f(1, -2)", "v2f(-1, 2)"},
        {"v2f(1, 2) + v2f(0.5, 0.5)", "v2f(1.5, 2.5)"},
        {"v2f(1, 2) + v3f(1, 1, 1)", "v2f(2, 3)"},
        {"v2f(1, 2) - v3f(1, 1, 1)", "v2f(0, 1)"},
        {"v2f(1, 2) * v2f(3, 4)", "v2f(3, 8)"},
        {"v2f(1, 2) * v3f(3, 4, 5)", "v2f(3, 8)"},
        {"v2f(1, 2) * 2", "v2f(2, 4)"},
        {"v2f(1, 2) / v3f(2, 4, 0)", "v2f(0.5, 0.5)"},
        {"v2f(1, 2) / 4", "v2f(0.25, 0.5)"},
        {"v2f(1, 2) == v2f(1, 2)", "true"},
        {"v2f(1, 2) == v2f(1, 3)", "false"},
        {"-v3f(1, -2, 3)", "v3f(-1, 2, -3)"},
        {"v3f(1, 2, 3) + v2f(1, 1)", "v3f(2, 3, 3)"},
        {"v3f(1, 2, 3) - v2f(1, 1)", "v3f(0, 1, 3)"},
        {"v3f(1, 2, 3) * v2f(2, 2)", "v3f(2, 4, 0)"},
        {"v3f(1, 2, 3) * v3f(2, 2, 2)", "v3f(2, 4, 6)"},
        {"v3f(1, 2, 3) * 3", "v3f(3, 6, 9)"},
        {"v3f(1, 2, 3) / v2f(1, 1)", "v3f(1, 2, inf)"},
        {"v3f(1, 2, 3) / 2", "v3f(0.5, 1, 1.5)"},
        {"v3f(1, 2, 3) == v3f(1, 2, 3)", "true"},
        {"v3f(1, 2, 3) == v3f(1, 2, 4)", "false"},
        {"v2f(1, 2) == v3f(1, 2, 0)", "false"},  // different classes are never equal
    });
}

TEST_F(ValueTypeBindingsTest, ColourArithmeticClampsAndOffsetArithmeticDoesNot) {
    expectResults({
        {"colorf(0.8, 0.8, 0.8, 1) + colorf(0.5, 0, 0, 0)", "colorf(1, 0.8, 0.8, 1)"},
        {"colorf(0.5, 0.5, 0.5, 0.5) - colorf(1, 0.25, 0, 0)", "colorf(0, 0.25, 0.5, 0.5)"},
        {"colorf(0.5, 1, 1, 1) * colorf(0.5, 0.5, 0, 1)", "colorf(0.25, 0.5, 0, 1)"},
        {"colorf(0.5, 1, 0.2, 1) / colorf(0.25, 4, 1, 1)", "colorf(1, 0.25, 0.2, 1)"},
        {"colorf(0.5, 0.5, 0.5, 1) == colorf(0.5, 0.5, 0.5, 1)", "true"},
        {"colorf(0.5, 0.5, 0.5, 1) == colorf(0.5, 0.5, 0.5, 0)", "false"},
        {"coloroffsetf(0.8, 0, 0, 0) + 0.5", "coloroffsetf(1.3, 0.5, 0.5, 0.5)"},
        {"coloroffsetf(1, 2, 3, 4) + coloroffsetf(1, 1, 1, 1)", "coloroffsetf(2, 3, 4, 5)"},
        {"coloroffsetf(1, 2, 3, 4) - 2", "coloroffsetf(-1, 0, 1, 2)"},
        {"coloroffsetf(1, 2, 3, 4) - coloroffsetf(4, 3, 2, 1)", "coloroffsetf(-3, -1, 1, 3)"},
        {"coloroffsetf(1, 2, 3, 4) * coloroffsetf(2, 2, 2, 2)", "coloroffsetf(2, 4, 6, 8)"},
        {"coloroffsetf(1, 2, 3, 4) * 2", "coloroffsetf(2, 4, 6, 8)"},
        {"coloroffsetf(1, 2, 3, 4) / coloroffsetf(2, 2, 2, 2)", "coloroffsetf(0.5, 1, 1.5, 2)"},
        {"coloroffsetf(1, 2, 3, 4) / 4", "coloroffsetf(0.25, 0.5, 0.75, 1)"},
    });
}

// Lua takes the metamethod from the right operand when the left has none, so 2 * v2f(1, 2) reaches
// v2f::__mul with the number in first place. The left operand is checked before a form is chosen,
// hence "bad argument" there even for operators with several forms. On the right, an operator with
// one form names the bad argument, and one with several reports that no overload matches.
TEST_F(ValueTypeBindingsTest, OperandsOfTheWrongKindAreBadArguments) {
    // The operator cases need "local r =" because a bare expression is not a Lua statement.
    expectErrors({
        // The left operand must be the class whose operator runs.
        {"local r = 2 * v2f(1, 2)", "bad argument 1.000000 to 'v2f::__mul' (v2f expected, got number)"},
        {"local r = 2 * v2i(1, 2)", "bad argument 1.000000 to 'v2i::__mul' (v2i expected, got number)"},
        {"local r = 1 + v2i(1, 2)", "bad argument 1.000000 to 'v2i::__add' (v2i expected, got number)"},
        {"local r = 1 - v3f(1, 2, 3)", "bad argument 1.000000 to 'v3f::__sub' (v3f expected, got number)"},
        {"local r = 1 / coloroffsetf(1, 2, 3, 4)",
         "bad argument 1.000000 to 'coloroffsetf::__div' (coloroffsetf expected, got number)"},
        {"local r = 1 + colorf(1, 1, 1)",
         "bad argument 1.000000 to 'colorf::__add' (colorf expected, got number)"},
        {"local r = {} + v2f(1, 2)", "bad argument 1.000000 to 'v2f::__add' (v2f expected, got table)"},
        // Right operands that no form takes.
        {"local r = v2i(1, 2) + 1", "bad argument 2.000000 to 'v2i::__add' (v2i expected, got number)"},
        {"local r = colorf(1, 1, 1) * 2",
         "bad argument 2.000000 to 'colorf::__mul' (colorf expected, got number)"},
        {"local r = v2i(1, 2) * v2f(1, 2)", "no matching overloaded function for 'v2i::__mul(v2i, v2f)'"},
        {"local r = v2f(1, 2) + 1", "no matching overloaded function for 'v2f::__add(v2f, number)'"},
        {"local r = v3f(1, 2, 3) * 'x'", "no matching overloaded function for 'v3f::__mul(v3f, string)'"},
        {"local r = coloroffsetf(1, 2, 3, 4) + colorf(1, 1, 1)",
         "no matching overloaded function for 'coloroffsetf::__add(coloroffsetf, colorf)'"},
        {"local r = v2f.dot(v2f(), 3)", "bad argument 2.000000 to 'v2f.dot' (v2f expected, got number)"},
        {"local r = v2f(1, 2).length(5)",
         "bad argument 1.000000 to 'v2f::length' (v2f expected, got number)"},
    });
}

// In C++ an integer division by zero is undefined and may kill the process, so it has to be caught
// before dividing.
TEST_F(ValueTypeBindingsTest, IntegerDivisionByZeroIsAScriptError) {
    expectErrors({
        {"local r = v2i(1, 2) / v2i(1, 0)", "v2i division by zero"},
        {"local r = v2i(1, 2) / 0", "v2i division by zero"},
        {"local r = v2i(1, 2) / 0.5", "v2i division by zero"},  // truncated to 0
    });
    // Float division follows IEEE rules instead: 1 / 0 and 2 / 0 are infinities, not errors.
    EXPECT_EQ(eval("v2f(1, 2) / 0"), "v2f(inf, inf)");
}

// smoothf eases with t * t * (3 - 2t): for t = 0.25 that is 0.15625, times 16 is 2.5. lerpf does
// not clamp t, so 2 runs on to 30. With reversed bounds clampf(0.5, 1, 0) returns the first bound,
// so the order of its comparisons matters. Missing arguments count as 0.
TEST_F(ValueTypeBindingsTest, ScalarFunctions) {
    expectResults({
        {"reprojectf(5, 0, 10, 100, 200)", "150"},
        {"reprojectf(0, 0, 10, 100, 200)", "100"},
        {"lerpf(0.5, 10, 20)", "15"},
        {"lerpf(2, 10, 20)", "30"},
        {"smoothf(0.5, 0, 1)", "0.5"},
        {"smoothf(0.25, 0, 16)", "2.5"},
        {"clampf(-1, 0, 1)", "0"},
        {"clampf(0.5, 1, 0)", "1"},
        {"clampf(0.25, 0, 1)", "0.25"},
        {"clampi(5.7, 0, 3)", "3"},
        {"clampi(-2.9, -2, 3)", "-2"},
        {"clampi(1.9, 0, 3)", "1"},
        {"lerpf()", "0"},
    });
}

TEST_F(ValueTypeBindingsTest, TheClockAndTheDebugPrint) {
    // Constructing the clock is enough for timer.getTime() to read it; nothing hands it to the Lua
    // state. 12.5 and 0.25 are exact in binary, so the texts can be compared exactly.
    timer::ManualClock clock(12.5);
    EXPECT_EQ(eval("timer.getTime()"), "12.5");
    clock.advance(0.25);
    EXPECT_EQ(eval("timer.getTime()"), "12.75");

    // The capture must exist before the script prints.
    dbg::PrintCapture capture;
    ASSERT_TRUE(
        m_state->executeString("dbg.print('hello') dbg.print(42) dbg.print(v2i(1, 2)) dbg.print(nil)", 0));
    // Comparing the whole list also fails on an extra, missing or reordered message.
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{"hello", "42", "v2i(1, 2)", "nil"}));
}

TEST_F(ValueTypeBindingsTest, ValuesAreOwnedAndCollected) {
    expectResults({
        {"v2f(1, 2):_isOwned()", "true"},
        {"(v2f(1, 2) + v2f(1, 1)):_isOwned()", "true"},
        {"v2i(1, 2):normalized():_isConst()", "false"},
    });
    // Clears the garbage of the checks above first, as it would otherwise raise the baseline and
    // hide growth.
    lua_gc(L, LUA_GCCOLLECT, 0);
    // LUA_GCCOUNT is in kilobytes, so the margin of 200 below is 200 KB.
    const int before = lua_gc(L, LUA_GCCOUNT, 0);
    // Each pass makes a v3f and its product and keeps neither, so a full collection can free them
    // all.
    ASSERT_TRUE(m_state->executeString("for i = 1, 20000 do local v = v3f(i, i, i) * 2 end", 0));
    lua_gc(L, LUA_GCCOLLECT, 0);
    // 20000 values kept would be over 600 KB; what the VM keeps of its own (tables grown on the way)
    // varies by a few KB from run to run. ASan reports any native leak.
    EXPECT_LT(lua_gc(L, LUA_GCCOUNT, 0), before + 200);
}

// The hostile-value table over the value types.
TEST_F(ValueTypeBindingsTest, EveryMemberRefusesHostileValues) {
    // Each entry pairs a class name with the Lua source of a function that builds a valid value of
    // that class.
    const kr::test::HostileReport report = kr::test::runHostileTable(
        L, {
               {"v2i", "function() return v2i(1, 2) end", ""},
               {"v2f", "function() return v2f(1, 2) end", ""},
               {"v3f", "function() return v3f(1, 2, 3) end", ""},
               {"colorf", "function() return colorf(1, 1, 1, 1) end", ""},
               {"coloroffsetf", "function() return coloroffsetf(0, 0, 0, 0) end", ""},
           });
    // Comparing with an empty list, rather than testing empty(), makes a failing run print the
    // entries.
    EXPECT_EQ(report.failures, std::vector<std::string>{});
    // Guards against a pass without substance: a table that ran few checks would have no failures
    // either.
    EXPECT_GT(report.mustRaise, 1000);
}

}  // namespace
