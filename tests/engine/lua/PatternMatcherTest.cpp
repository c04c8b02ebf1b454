/*
 * Compares the sandbox's Lua pattern functions with a plain VM's string library, and tests the
 * matcher's work limit on its own. For the comparison, subjects and patterns are quoted as Lua
 * literals, put into an expression and run in both VMs, and the two result texts must be equal,
 * errors included. One test goes through a grid of subjects, patterns and arguments, another
 * through random ones. The last test calls PatternMatcher directly and counts how often it asks
 * its callback whether to go on.
 */
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "engine/lua/LuaState.h"
#include "engine/lua/PatternMatcher.h"

namespace {

using engine::lua::PatternMatcher;
using namespace std::string_literals;

// A Lua string literal that holds `text` byte for byte.
std::string luaLiteral(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Plain char may be signed, so byte 0xE9 could read as -23; the cast makes it 233, which
        // Lua accepts as the escape \233.
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u >= 127 || c == '"' || c == '\\') {
            out += "\\" + std::to_string(u);
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// What an expression gives, written out: every result with its type, or the error it raises.
// Both VMs run the same chunk under the same name, so error positions read alike.
std::string outcome(lua_State* L, const std::string& expression) {
    // select('#') counts nil results too, so returning nil ("ok nil:nil") differs from returning
    // nothing ("ok"). A find of 'a' in 'a' reads "ok number:1 number:1".
    const std::string chunk =
        "local function show(ok, ...)\n"
        "  local n = select('#', ...)\n"
        "  local out = ok and 'ok' or 'error'\n"
        "  for i = 1, n do local v = select(i, ...) out = out .. ' ' .. type(v) .. ':' .. "
        "tostring(v) end\n"
        "  return out\n"
        "end\n"
        "return show(pcall(function() return " +
        expression + " end))";
    // Both branches leave a value on the stack; restoring the top keeps thousands of calls from
    // filling it. The text is copied out first, because Lua guarantees the pointer only while the
    // value is on the stack.
    const int top = lua_gettop(L);
    std::string text;
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=cmp") != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        text = std::string("harness: ") + lua_tostring(L, -1);
    } else {
        text = lua_tostring(L, -1);
    }
    lua_settop(L, top);
    return text;
}

// The VM's own string library is the reference the sandbox's pattern functions must agree with.
class PatternMatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_reference = luaL_newstate();
        // Library openers go through lua_call, not a direct C call, because they expect a Lua call
        // frame of their own.
        for (const lua_CFunction opener : {luaopen_base, luaopen_string, luaopen_table}) {
            lua_pushcfunction(m_reference, opener);
            lua_call(m_reference, 0, 0);
        }
        m_state = engine::lua::LuaState::create();
        ASSERT_TRUE(m_state->initialize(false));
        // gmatch results gathered into one text, in both VMs alike.
        const char* const helper =
            "function gm(s, p) local out = {} for a, b in string.gmatch(s, p) do out[#out + 1] = "
            "tostring(a) .. '/' .. tostring(b) end return table.concat(out, ',') end\n"
            "function upper(s) return s:upper() end\n"
            "function none() return nil end\n"
            "function bad() return {} end\n"
            "repl = { a = 'A', b = false, c = 12 }";
        // The helpers must be the same in both VMs, or a difference could come from them. gm joins
        // the pairs as text: 'a' on 'aaa' gives "a/nil,a/nil,a/nil", the nil standing for the
        // absent second capture.
        for (lua_State* L : {m_reference, m_state->state()}) {
            ASSERT_EQ(luaL_dostring(L, helper), 0) << lua_tostring(L, -1);
        }
    }

    void TearDown() override {
        lua_close(m_reference);
        m_state.reset();
    }

    void expectSameAsTheVm(const std::string& expression) {
        const std::string expected = outcome(m_reference, expression);
        EXPECT_EQ(outcome(m_state->state(), expression), expected) << expression;
    }

    lua_State* m_reference = nullptr;
    std::unique_ptr<engine::lua::LuaState> m_state;
};

TEST_F(PatternMatcherTest, AgreesWithTheVmsLibraryOnEveryFeature) {
    // The two VMs run different functions: the VM's built-in ones and the sandbox's.
    for (const char* name : {"find", "match", "gmatch", "gsub"}) {
        // Seventeen characters are exactly "function: builtin", which drops the number LuaJIT
        // appends. Were the sandbox still using the built-in functions, the comparisons below
        // would test the library against itself.
        const std::string expression = "tostring(string." + std::string(name) + "):sub(1, 17)";
        EXPECT_EQ(outcome(m_reference, expression), "ok string:function: builtin") << name;
        EXPECT_NE(outcome(m_state->state(), expression), "ok string:function: builtin") << name;
    }
    const std::vector<std::string> subjects = {
        "",      "hello world", "aaa",          "  key = value  ", "(foo(bar))baz", "THE (quick) fox",
        "a.b.c", "x\0y\0z"s,    "\xe9t\xe9 99", "[x] 10%-20%",     "abcabcabc",     "one two  three",
    };
    const std::vector<std::string> patterns = {
        "o",        "l+",
        "^h",       "d$",
        "(%w+)",    "%s*(%S+)%s*=%s*(%S+)",
        "%b()",     "%f[%w]%w+",
        "()",       "(a)(b)?",
        ".-b",      "[^%s]+",
        "[%a-]+",   "[]]",
        "[^]]+",    "%d+%.?%d*",
        "[a-c-e]+", "%z",
        "%Z+",      "$",
        "^",        "^$",
        "x*$",      "%%",
        "%.",       "[%]]",
        "%g+",      "%p+",
        "%x+",      "%c",
        "%u%l*",    "(%d)%1",
        "()a()",    "(a*(.)%w(%s*))",
        "[%w_]+",   "a-",
        "%",        "[a",
        "(",        ")",
        "%1",       "%b",
        "%bx",      "%fx",
        "(()",      "x\0y"s,
        "[\0-\1]"s, "%A+",
    };
    for (const std::string& s : subjects) {
        for (const std::string& p : patterns) {
            const std::string args = luaLiteral(s) + ", " + luaLiteral(p);
            // The start positions cover the default, zero, counting from the end, both sides out
            // of range, and a fraction that has to be converted to an integer.
            for (const char* init : {"", ", 0", ", 2", ", -3", ", 100", ", -100", ", 2.7"}) {
                expectSameAsTheVm("string.find(" + args + init + ")");
                expectSameAsTheVm("string.match(" + args + init + ")");
            }
            // The plain flag turns off pattern syntax, so "(" becomes an ordinary search here,
            // while the calls above raise an error for it.
            expectSameAsTheVm("string.find(" + args + ", 1, true)");
            expectSameAsTheVm("gm(" + args + ")");
            for (const char* repl :
                 {"'<%0>'", "'%1-%1'", "'%%'", "'x%'", "'%2'", "'%a'", "7", "upper", "none", "bad", "repl"}) {
                // Besides capture references and malformed escapes, these replacements cover a
                // function or table that gives nil or false, which keeps the matched text, and one
                // that gives a table, which is an error.
                expectSameAsTheVm("string.gsub(" + args + ", " + repl + ")");
            }
            for (const char* most : {"0", "1", "-1", "2.5"}) {
                expectSameAsTheVm("string.gsub(" + args + ", '[%0]', " + most + ")");
            }
        }
    }
    // Limits of the pattern's own structure, and arguments of the wrong kind.
    expectSameAsTheVm("string.find('a', " + luaLiteral(std::string(33, '(') + "a" + std::string(33, ')')) +
                      ")");
    // The stock matcher calls itself for each 'a?' it takes, so this goes 300 levels deep.
    // Whatever the reference does at that depth, a result or an error, the sandbox must do as
    // well.
    expectSameAsTheVm("string.find(string.rep('a', 300), string.rep('a?', 300))");
    expectSameAsTheVm("string.find(string.rep('a', 150), string.rep('(a)', 30))");
    expectSameAsTheVm("string.find({}, 'a')");
    expectSameAsTheVm("string.find('a', 'a', {})");
    expectSameAsTheVm("string.gsub('a', 'a', true)");
    expectSameAsTheVm("string.gsub('a', 'a', 'b', {})");
    expectSameAsTheVm("string.gmatch(nil, 'a')");
    expectSameAsTheVm("(' x '):find('x')");
    // Numbers have no string methods, so this raises an indexing error instead of matching; the
    // line above does resolve, through the string metatable.
    expectSameAsTheVm("(12345):match('3(.)')");
}

// Random subjects and patterns of the characters that matter, against the VM's library.
TEST_F(PatternMatcherTest, AgreesWithTheVmsLibraryOnRandomPatterns) {
    // A fixed seed with plain remainders gives the same cases with every standard library, since
    // the output of mt19937 is specified but that of the distributions is not.
    std::mt19937 random(20240611);
    const std::string subjectChars = "ab()[].%-x ";
    const std::vector<std::string> tokens = {"a", "b", ".",     "%a", "%s", "[ab]", "[^a]", "*",
                                             "+", "-", "?",     "(",  ")",  "()",   "%b()", "%1",
                                             "^", "$", "%f[a]", "[",  "]",  "%"};
    for (int i = 0; i < 1500; ++i) {
        std::string subject;
        for (int n = static_cast<int>(random() % 12); n > 0; --n) {
            subject += subjectChars[random() % subjectChars.size()];
        }
        std::string pattern;
        // Zero to six tokens are joined without regard to syntax, so many patterns are malformed
        // and it is the error messages that get compared.
        for (int n = static_cast<int>(random() % 7); n > 0; --n) {
            pattern += tokens[random() % tokens.size()];
        }
        const std::string args = luaLiteral(subject) + ", " + luaLiteral(pattern);
        expectSameAsTheVm("string.find(" + args + ")");
        expectSameAsTheVm("gm(" + args + ")");
        // In a pattern without captures %1 means the whole match, so 'a' on 'ab' gives '<aa>b'.
        expectSameAsTheVm("string.gsub(" + args + ", '<%0%1>')");
    }
}

// Both callbacks receive the counter through the void pointer; returning false ends the match,
// true lets it continue.
bool stopNow(void* calls) {
    ++*static_cast<int*>(calls);
    return false;
}

bool goOn(void* calls) {
    ++*static_cast<int*>(calls);
    return true;
}

// A pattern that backtracks for hours is asked about every few thousand steps, and stops when told.
TEST(PatternMatcherWork, TheCheckStopsABacktrackingPattern) {
    // With no 'b' to find, the matcher would try every way of sharing 40 characters among twenty
    // 'a*', about 4e15 of them.
    const std::string subject(40, 'a');
    std::string pattern;
    for (int i = 0; i < 20; ++i) {
        pattern += "a*";
    }
    pattern += "b";
    int calls = 0;
    PatternMatcher stopped(subject, &stopNow, &calls);
    EXPECT_EQ(stopped.matchAt(0, pattern.c_str()), PatternMatcher::Result::Stopped);
    // The first refusal has to end everything: asking again while backing out of the nested
    // attempts would raise the count.
    EXPECT_EQ(calls, 1);

    // Work that ends by itself asks in proportion to the steps it takes.
    calls = 0;
    const std::string longSubject(100000, 'a');
    PatternMatcher counted(longSubject, &goOn, &calls);
    EXPECT_EQ(counted.matchAt(0, "a*b"), PatternMatcher::Result::NoMatch);
    // 'a*' takes all 100000 characters and gives them back one at a time looking for 'b', so there
    // are at least that many steps, with one call per kCheckInterval of them as the lower bound.
    EXPECT_GE(calls, 100000 / static_cast<int>(PatternMatcher::kCheckInterval));
    // The same matcher is used again, so its end and captures must now describe this match and not
    // the failed one.
    EXPECT_EQ(counted.matchAt(0, "(a*)"), PatternMatcher::Result::Match);
    EXPECT_EQ(counted.end(), longSubject.size());
    ASSERT_EQ(counted.captureCount(), 1);
    EXPECT_EQ(counted.capture(0).length, static_cast<std::ptrdiff_t>(longSubject.size()));
}

}  // namespace
