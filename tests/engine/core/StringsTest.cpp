/*
 * Runs one table of string cases through the engine's functions and through Python's bytes
 * methods, then compares the printed answers. Each row is turned into a call on our side and into
 * a tuple of one generated script, which prints one line per row in table order, so answers are
 * matched by index alone. Both sides have their own printer, and the two must format results
 * identically. Separate tests cover what the table cannot: the cleared output of split, an empty
 * sub in count and replace, and the single string that all format calls share.
 */
#include <cstdint>
#include <cwchar>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Strings.h"
#include "tests/support/Python.h"

namespace {

using namespace std::string_literals;
namespace strings = engine::strings;

// The extreme values probe index arithmetic: adding a length to kMax or negating kMin would
// overflow a 32-bit integer. kMax is also the default end, meaning up to the end of the text.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// A new operation needs a case in both pythonName and run, and a branch in the script if its
// arguments are not (arg, start, end).
enum class Op { Split, Find, Rfind, Endswith, Count, Replace, Lower };

// The names are spelled as Python spells its methods, because the script looks find, rfind,
// endswith and count up by name with getattr and compares the others as text.
const char* pythonName(Op op) {
    switch (op) {
        case Op::Split:
            return "split";
        case Op::Find:
            return "find";
        case Op::Rfind:
            return "rfind";
        case Op::Endswith:
            return "endswith";
        case Op::Count:
            return "count";
        case Op::Replace:
            return "replace";
        case Op::Lower:
            return "lower";
    }
    return "";
}

// One call with its arguments. Rows use designated initializers, which must follow the order of
// declaration, and leave out whatever the defaults already say; fields the operation does not use
// are ignored by run.
struct Case {
    Op op;
    std::string text;
    std::string arg{};          // separator, sub, suffix or the text replaced
    std::string replacement{};  // replace only
    // A negative start or end counts back from the end of the text, as in Python. In "abcabc" a
    // start of -3 means index 3, so "bc" is found at 4 and not at 1.
    std::int32_t start = 0;
    std::int32_t end = kMax;
    // A negative limit means no limit, while 0 allows no split or replacement at all.
    std::int32_t limit = -1;  // maxsplit or replace count
    // Where our rule deliberately differs from Python's: our answer, which Python must not give.
    const char* ours = nullptr;
};

// Python's bytes methods are the reference rather than str's: they share the algorithms but, like
// ours, treat every byte on its own (str would split on \x1c or \x85 and lower non-ASCII letters).
const std::vector<Case>& cases() {
    // The table is built once, at the first call, and lives until the program ends, so the
    // returned reference stays valid. Texts with zero bytes need the s suffix; a plain literal
    // would be cut at the first zero when converted to std::string.
    static const std::vector<Case> table = {
        {.op = Op::Split, .text = "a,b,", .arg = ","},
        {.op = Op::Split, .text = "", .arg = "|"},
        {.op = Op::Split, .text = "a|b", .arg = "|", .limit = 0},
        {.op = Op::Split, .text = "a|b|c|d", .arg = "|", .limit = 2},
        {.op = Op::Split, .text = "a|b|c|d", .arg = "|", .limit = -7},
        {.op = Op::Split, .text = "aaa", .arg = "aa"},
        {.op = Op::Split, .text = "ab", .arg = "abc"},
        {.op = Op::Split, .text = "<>a<>b<>", .arg = "<>"},
        {.op = Op::Split, .text = "a\0b\0\0c"s, .arg = "\0"s},
        // An empty separator splits on white space, as Python's None does (an empty separator is an
        // error in Python); the script below passes None for it.
        {.op = Op::Split, .text = "x y  z  ", .limit = 1},
        {.op = Op::Split, .text = "   "},
        {.op = Op::Split, .text = ""},
        {.op = Op::Split, .text = " \t\na\v\fb\r c \r\n"},
        {.op = Op::Split, .text = "  a  b  ", .limit = 0},
        {.op = Op::Split, .text = "  a b c  ", .limit = 2},
        {.op = Op::Split,
         .text = "a\x1c"
                 "b\xa0"
                 "c\x85"
                 "d e"},

        // Only the start of an occurrence has to lie before end.
        {.op = Op::Find, .text = "abcdef", .arg = "cde", .end = 3, .ours = "2"},
        {.op = Op::Find, .text = "abc", .arg = "bc", .end = -1, .ours = "1"},
        {.op = Op::Find, .text = "abc", .arg = "c", .end = -1},
        {.op = Op::Find, .text = "abc", .arg = "c", .start = -1, .end = 3},
        {.op = Op::Find, .text = "abc", .arg = "a", .start = -10, .end = 3},
        {.op = Op::Find, .text = "abcabc", .arg = "bc", .start = 2},
        {.op = Op::Find, .text = "abcabc", .arg = "bc", .start = -3},
        {.op = Op::Find, .text = "abcabc", .arg = "bc", .start = 5},
        {.op = Op::Find, .text = "abc", .arg = "d"},
        {.op = Op::Find, .text = "abc", .arg = "b", .start = 2, .end = 1},
        {.op = Op::Find, .text = "abc", .arg = "a", .start = kMin, .end = kMax},
        {.op = Op::Find, .text = "abc", .arg = "c", .start = kMax},
        {.op = Op::Find, .text = "a\0b"s, .arg = "b"},
        {.op = Op::Find, .text = "abc", .arg = ""},
        {.op = Op::Find, .text = "abc", .arg = "", .start = 1, .end = 2},
        {.op = Op::Find, .text = "abc", .arg = "", .start = 5},
        // An empty sub "begins" at end too, but end is not below end.
        {.op = Op::Find, .text = "abc", .arg = "", .start = 3, .ours = "-1"},
        {.op = Op::Find, .text = "", .arg = "", .ours = "-1"},

        // The search goes back from end, so an occurrence that starts at end (or runs past it) counts.
        {.op = Op::Rfind, .text = "abab", .arg = "ab", .end = 2, .ours = "2"},
        {.op = Op::Rfind, .text = "abab", .arg = "ab", .end = -1, .ours = "2"},
        {.op = Op::Rfind, .text = "abab", .arg = "ab", .start = kMin, .end = -10, .ours = "0"},
        {.op = Op::Rfind, .text = "abab", .arg = "ab"},
        {.op = Op::Rfind, .text = "abab", .arg = "ab", .start = 1},
        {.op = Op::Rfind, .text = "abab", .arg = "ab", .start = 3},
        {.op = Op::Rfind, .text = "abab", .arg = "b", .end = 2},
        {.op = Op::Rfind, .text = "abab", .arg = "ab", .start = -2},
        {.op = Op::Rfind, .text = "abc", .arg = "x"},
        {.op = Op::Rfind, .text = "abcb", .arg = "b", .start = 3, .end = 1},
        {.op = Op::Rfind, .text = "abc", .arg = ""},
        {.op = Op::Rfind, .text = "abc", .arg = "", .end = 1},

        {.op = Op::Endswith, .text = "ab", .arg = "abc", .end = 2},
        {.op = Op::Endswith, .text = "abc", .arg = "c", .start = 5, .end = 3},
        {.op = Op::Endswith, .text = "abc", .arg = "", .start = 3},
        {.op = Op::Endswith, .text = "abc", .arg = "", .start = 4},
        {.op = Op::Endswith, .text = "abc", .arg = "", .start = 2, .end = 1},
        {.op = Op::Endswith, .text = "abcdef", .arg = "cd", .end = 4},
        {.op = Op::Endswith, .text = "abcdef", .arg = "cd", .end = -2},
        {.op = Op::Endswith, .text = "abcdef", .arg = "ef", .end = -1},
        {.op = Op::Endswith, .text = "abcdef", .arg = "ef", .start = 5},
        {.op = Op::Endswith, .text = "abc", .arg = "abc", .start = -3},
        {.op = Op::Endswith, .text = "abc", .arg = "abc", .start = -2},
        {.op = Op::Endswith, .text = "abc", .arg = "bc", .start = kMin},
        {.op = Op::Endswith, .text = "abc", .arg = "bc", .end = kMin},
        {.op = Op::Endswith, .text = "a.lua", .arg = ".lua"},
        {.op = Op::Endswith, .text = "a.luc", .arg = ".lua"},

        // Counting uses find, so an occurrence that starts before end counts even if it runs past it.
        {.op = Op::Count, .text = "abcabc", .arg = "bc", .end = 5, .ours = "2"},
        {.op = Op::Count, .text = "aaaa", .arg = "aa"},
        {.op = Op::Count, .text = "aaaaa", .arg = "aa"},
        {.op = Op::Count, .text = "a.b.c", .arg = "."},
        {.op = Op::Count, .text = "abcabc", .arg = "bc", .start = 2},
        {.op = Op::Count, .text = "abcabc", .arg = "bc", .start = -2},
        {.op = Op::Count, .text = "abcabc", .arg = "bc", .end = 2, .ours = "1"},
        {.op = Op::Count, .text = "abc", .arg = "x"},
        {.op = Op::Count, .text = "abc", .arg = "bc", .start = 5},
        {.op = Op::Count, .text = "\0\0\0"s, .arg = "\0"s},

        {.op = Op::Replace, .text = "a.b.c", .arg = ".", .replacement = "/"},
        {.op = Op::Replace, .text = "a.b.c", .arg = ".", .replacement = "/", .limit = 1},
        {.op = Op::Replace, .text = "a.b.c", .arg = ".", .replacement = "/", .limit = 0},
        {.op = Op::Replace, .text = "ui.menu.main", .arg = ".", .replacement = "/", .limit = -5},
        {.op = Op::Replace, .text = "aaa", .arg = "a", .replacement = "aa"},
        {.op = Op::Replace, .text = "aaaa", .arg = "aa", .replacement = "a"},
        {.op = Op::Replace, .text = "abab", .arg = "ab", .replacement = ""},
        {.op = Op::Replace, .text = "x", .arg = "xyz", .replacement = "q"},
        {.op = Op::Replace, .text = "", .arg = "x", .replacement = "q"},
        {.op = Op::Replace, .text = "a\0b"s, .arg = "\0"s, .replacement = "<nul>"},

        {.op = Op::Lower, .text = "AbC@[`{Z"},
        {.op = Op::Lower, .text = "\xc0\xdd\x80 \xc3\x9cNICODE"},
        {.op = Op::Lower, .text = ""},
    };
    return table;
}

// Bytes as Python's repr would show them, but with every non-printable byte, quote and backslash as
// \xNN, so that both sides print the same text and each result fits on one line.
std::string show(const std::string& bytes) {
    std::string shown = "'";
    for (const char c : bytes) {
        // char may be signed, in which case a byte such as \xc0 would be negative; the cast gives
        // 192, which the range test rejects and the format prints as c0.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 32 && u < 127 && c != '\'' && c != '\\') {
            shown += c;
        } else {
            // An escape takes five bytes with its terminator: backslash, x, two digits and the
            // zero.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", u);
            shown += escaped;
        }
    }
    return shown + "'";
}

// Quoting each piece keeps results apart that would otherwise look alike: splitting "" on "|"
// gives [''], one empty piece, while splitting it on white space gives [], no piece at all.
std::string show(const std::vector<std::string>& pieces) {
    std::string shown = "[";
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        shown += (i == 0 ? "" : ", ") + show(pieces[i]);
    }
    return shown + "]";
}

// Returns the answer as text in the format of the script's show function. A change to either
// printer has to be made in the other as well, or equal answers will compare as different.
std::string run(const Case& c) {
    switch (c.op) {
        case Op::Split: {
            std::vector<std::string> out;
            // The limit counts splits, not pieces: "a|b|c|d" with limit 2 gives ['a', 'b', 'c|d'],
            // the rest staying whole in the last piece.
            strings::split(c.text, out, c.arg, c.limit);
            return show(out);
        }
        case Op::Find:
            // With end -1, "abc" is searched below index 2. "bc" starts at 1, so the answer is 1
            // although the occurrence runs past end; Python wants all of it inside and gives -1.
            return std::to_string(strings::find(c.text, c.arg, c.start, c.end));
        case Op::Rfind:
            // The backward search begins at end itself: in "abab" with end 2, the "ab" at index 2
            // is the answer, where Python gives 0. An end of -10 lies before the text and is taken
            // as 0, which still finds the "ab" there.
            return std::to_string(strings::rfind(c.text, c.arg, c.start, c.end));
        case Op::Endswith:
            // Here the whole suffix has to lie inside the range, as in Python: "abcdef" with end
            // -2 is looked at as "abcd", which ends with "cd".
            return strings::endswith(c.text, c.arg, c.start, c.end) ? "true" : "false";
        case Op::Count:
            // Occurrences do not overlap, so "aaaaa" holds "aa" twice. In "abcabc" with end 5, the
            // "bc" at 4 starts below end and is counted, giving 2 where Python gives 1.
            return std::to_string(strings::count(c.text, c.arg, c.start, c.end));
        case Op::Replace:
            // Text that was put in is not searched again; otherwise replacing "a" by "aa" in "aaa"
            // would never finish instead of giving six letters.
            return show(strings::replace(c.text, c.arg, c.replacement, c.limit));
        case Op::Lower:
            return show(strings::lower(c.text));
    }
    // Reached only if op holds a value outside the enumerators.
    return {};
}

// Texts travel to Python as hex digits, so zero bytes, quotes and line breaks need no escaping in
// the script: "a\0b" becomes 610062, which bytes.fromhex turns back into the same three bytes.
std::string hex(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
        out += digits;
    }
    return out;
}

// Puts the whole table into one script, so the interpreter starts once and not once per row. The
// result holds one answer per row, in table order.
std::vector<std::string> pythonAnswers(const std::vector<Case>& table) {
    // The script's show tests for bool before int, because a Python bool is also an int and would
    // otherwise be printed as True or False, not in the lower case that run uses.
    std::string script = R"(
def show(r):
    if isinstance(r, bool):
        return 'true' if r else 'false'
    if isinstance(r, int):
        return str(r)
    if isinstance(r, bytes):
        return "'" + ''.join(chr(c) if 32 <= c < 127 and c not in (39, 92) else '\\x%02x' % c for c in r) + "'"
    return '[' + ', '.join(show(x) for x in r) + ']'

def run(op, text, arg, new, start, end, limit):
    if op == 'split':
        return text.split(arg or None, limit)
    if op == 'replace':
        return text.replace(arg, new, limit)
    if op == 'lower':
        return text.lower()
    return getattr(text, op)(arg, start, end)

h = bytes.fromhex
cases = [
)";
    for (const Case& c : table) {
        std::ostringstream line;
        // A find of "b" in "abc" becomes ('find', h('616263'), h('62'), h(''), 0, 2147483647, -1),
        // with the unused replacement and limit present, since the script's run takes seven
        // arguments for each operation.
        line << "    ('" << pythonName(c.op) << "', h('" << hex(c.text) << "'), h('" << hex(c.arg)
             << "'), h('" << hex(c.replacement) << "'), " << c.start << ", " << c.end << ", " << c.limit
             << "),\n";
        script += line.str();
    }
    script += "]\nfor c in cases:\n    print(show(run(*c)))\n";

    std::vector<std::string> answers;
    std::istringstream lines(kr::test::runPython(script));
    // One line is one answer because show escapes line breaks inside a result. Even an empty
    // result prints its quotes or brackets, so no row yields a blank line.
    for (std::string line; std::getline(lines, line);) {
        answers.push_back(line);
    }
    return answers;
}

// Names a failing row in the test output, with the range or limit shown only for operations that
// use it, for example find('abc', 'c', 0, -1).
std::string describe(const Case& c) {
    std::ostringstream text;
    text << pythonName(c.op) << "(" << show(c.text) << ", " << show(c.arg);
    if (c.op == Op::Replace) {
        text << ", " << show(c.replacement) << ", " << c.limit;
    } else if (c.op == Op::Split) {
        text << ", " << c.limit;
    } else if (c.op != Op::Lower) {
        text << ", " << c.start << ", " << c.end;
    }
    return text.str() + ")";
}

TEST(Strings, AgreeWithPythonBytesMethods) {
    const std::vector<Case>& table = cases();
    const std::vector<std::string> python = pythonAnswers(table);
    // If the script stops early there are fewer answers than rows, and indexing python below would
    // run past its end, so the test ends here.
    ASSERT_EQ(python.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Case& c = table[i];
        SCOPED_TRACE(describe(c));
        const std::string answer = run(c);
        // A row with its own answer is checked twice: we must give that answer, and Python must
        // give another. The second check fails when a row marked as a difference no longer is one.
        if (c.ours != nullptr) {
            EXPECT_EQ(answer, c.ours);
            EXPECT_NE(python[i], c.ours) << "no longer a difference from Python";
        } else {
            EXPECT_EQ(answer, python[i]);
        }
    }
}

TEST(Strings, SplitClearsTheOutput) {
    std::vector<std::string> out = {"stale", "pieces"};
    strings::split("a b", out);
    EXPECT_EQ(out, (std::vector<std::string>{"a", "b"}));
    // A text of white space alone yields no piece, so this shows that the old contents go even
    // when nothing is added.
    strings::split(" ", out);
    EXPECT_TRUE(out.empty());
}

// Python counts and replaces an empty sub at every position; ours finds nothing, since find would
// return the same place again for ever.
TEST(Strings, EmptySubCountsAndReplacesNothing) {
    EXPECT_EQ(strings::count("abc", ""), 0);
    EXPECT_EQ(strings::count("", ""), 0);
    EXPECT_EQ(strings::replace("abc", "", "-"), "abc");
    EXPECT_EQ(strings::replace("", "", "-", 3), "");
}

// format returns a reference to a string that the next call overwrites. After the second call,
// first reads as the pears text too, so a caller who needs a result for longer has to copy it. The
// width 5 in %05.1f counts the point, which turns 2.5 into 002.5.
TEST(Format, EveryCallSharesOneString) {
    const std::string& first = strings::format("%d apples", 3);
    EXPECT_EQ(first, "3 apples");
    const std::string& second = strings::format("%s and %05.1f", "pears", 2.5);
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first, "pears and 002.5");
    EXPECT_EQ(strings::format("%s", ""), "");
    EXPECT_EQ(&strings::format("%s", ""), &first);
}

TEST(Format, ErrorLeavesTheStringAsItWas) {
    const std::string& text = strings::format("kept %d", 7);
    // vsnprintf fails on a wide character that the "C" locale cannot convert.
    EXPECT_EQ(strings::format("%ls", L"\x100"), "kept 7");
    // The bracket comes before the failing conversion and may already have been written when the
    // error shows, so this also checks that no partial output reaches the string.
    EXPECT_EQ(strings::format("[%lc]", static_cast<wint_t>(0x20AC)), "kept 7");
    EXPECT_EQ(&strings::format("%ls", L"\x100"), &text);
}

TEST(Format, LongResultGrowsTheStringAndShorterOnesReuseIt) {
    const std::string big(100000, 'z');
    const std::string& text = strings::format("<%s>", big.c_str());
    EXPECT_EQ(text, "<" + big + ">");
    // The first result has 100002 characters, so the later one of 100000 fits in the same storage.
    // An equal address at the end shows that neither the short result in between nor the long one
    // caused a new allocation.
    const char* storage = text.data();
    EXPECT_EQ(strings::format("%d", 42), "42");
    EXPECT_EQ(strings::format("%s", big.c_str()), big);
    EXPECT_EQ(text.data(), storage);
}

}  // namespace
