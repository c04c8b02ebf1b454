#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/localization/lstring.h"
#include "tests/engine/lua/bindings/BindingsFixture.h"
#include "tests/krlb/hostile/HostileValues.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/TempDir.h"

namespace kr::test {
namespace {

using engine::localization::lstring;

class LStringBindingsTest : public BindingsTest {
protected:
    // The text of the lstring that `code` returns, rendered natively; "<error: ...>" when the code
    // fails and "<no lstring>" when it returns something else.
    std::string text(const std::string& code) {
        const int top = lua_gettop(L);
        const std::string chunk = "return (function() " + code + " end)()";
        std::string result;
        if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=test") != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            result = std::string("<error: ") + lua_tostring(L, -1) + ">";
        } else if (!krlb::is<const lstring&>(L, -1)) {
            result = "<no lstring>";
        } else {
            result = krlb::check<const lstring&>(L, -1).toUtf8String();
        }
        lua_settop(L, top);
        return result;
    }
};

TEST_F(LStringBindingsTest, ConstructorsArgumentsAndResizeRenderAsTheirOverloadsSay) {
    const TempDir dir;
    const auto db = FolderArchonDb::mountFolder("lstringbindings", dir.path());
    ASSERT_TRUE(db);
    const std::string greeting = "Hi %1, %2 coins";
    db->addLocalizedString("greeting", std::vector<std::uint32_t>(greeting.begin(), greeting.end()));

    const std::vector<std::pair<std::string, std::string>> cases = {
        {"return lstring()", ""},
        {"return lstring('greeting')", "Hi ,  coins"},
        {"return lstring('no such key')", ""},
        {"return lstring('greeting'):arg(1, 'Ann'):arg(2, 7)", "Hi Ann, 7 coins"},
        // The text overload comes first, so a numeric string stays text; numbers take the defaults
        // (precision 2, fixed) unless they are whole.
        {"return lstring.format('%1'):arg(1, '5')", "5"},
        {"return lstring.format('%1'):arg(1, 5)", "5"},
        {"return lstring.format('%1'):arg(1, 2.5)", "2.50"},
        {"return lstring.format('%1'):arg(1, 2.5, {plus_sign = true, precision = 1})", "+2.5"},
        {"return lstring.format('%1'):arg(1, 2.5, {plus_sign = 1, precision = 'x', scientific = 0})", "2.50"},
        {"return lstring.format('%1'):arg(1, 1500, {scientific = true, precision = 1.9})", "1500"},
        {"return lstring.format('%1'):arg(1, 1500.5, {scientific = true, precision = 1.9})", "1.5e+03"},
        {"return lstring.format('%1'):arg('1', 'x')", "x"},
        {"return lstring.format('[%1]'):arg(1, lstring.format('in'))", "[in]"},
        {"return lstring.format('%2'):arg(1, 'none')", ""},
        // format takes bytes one by one: the two bytes of an e-acute are two Latin-1 characters.
        {"return lstring.format('\\195\\169')", "\xC3\x83\xC2\xA9"},
        {"local s = lstring.format('%1') s:arg(1, '\\195\\169') return s", "\xC3\xA9"},
        {"local s = lstring.format('abcdef') s:resize(3) return s", "abc"},
        {"local s = lstring.format('abcdef') s:resize() return s", ""},
        {"local s = lstring.format('abcdef') s:resize('abc') return s", ""},
        {"local s = lstring.format('abcdef') s:resize(-1) return s", "abcdef"},
        {"local s = lstring.format('abcdef') s:resize(2.9) return s", "ab"},
    };
    for (const auto& [code, expected] : cases) {
        EXPECT_EQ(text(code), expected) << code;
    }
    expectResults({{"return lstring().is_invalid", "false"},
                   {"local s = lstring.format('%1') return s:arg(1, 'x'):_isOwned()", "false"}});
}

TEST_F(LStringBindingsTest, ACopyAndItsSourceAreFilledAndShortenedApart) {
    ASSERT_EQ(run("source = lstring.format('a%1b') copy = lstring(source) "
                  "source:arg(1, 'X') copy:arg(1, 'Y') copy:resize(2)"),
              "");
    EXPECT_EQ(text("return source"), "aXb");
    EXPECT_EQ(text("return copy"), "aY");
    EXPECT_EQ(text("local s = lstring.format('%1') s:arg(1, source) source:arg(1, 'Z') return s"), "aXb");
}

TEST_F(LStringBindingsTest, ArgumentsThatNoOverloadTakesRaise) {
    for (const char* code :
         {"lstring.format('%1'):arg(1, 'x', 3)", "lstring.format('%1'):arg(1)",
          "lstring.format('%1'):arg(1, {})", "lstring(5)", "lstring('a', 'b')", "lstring({})"}) {
        EXPECT_NE(run(code).find("no matching overloaded function"), std::string::npos) << code;
    }
}

// A chained value outlives the temporary it came from: the string stays alive while any value of it
// is held.
TEST_F(LStringBindingsTest, AChainedResultKeepsItsStringAlive) {
    ASSERT_EQ(run("chained = lstring.format('%1!'):arg(1, 'kept')"), "");
    collect();
    collect();
    EXPECT_EQ(text("return chained"), "kept!");
}

TEST_F(LStringBindingsTest, EveryMemberRefusesHostileValuesAndNoneCrashes) {
    const HostileReport report =
        runHostileTable(L, {{"lstring", "function() return lstring.format('%1') end", ""}});
    EXPECT_EQ(report.failures, std::vector<std::string>{});
    EXPECT_GE(report.members, 5);
    EXPECT_GT(report.mustRaise, 0);
}

}  // namespace
}  // namespace kr::test
