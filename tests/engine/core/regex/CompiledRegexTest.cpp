/*
 * Checks the regex compiler and matcher against hand-written tables, against ReferenceMatcher on
 * generated and slow patterns, against Python's re on patterns without ambiguity, and against
 * worked-out results for very long texts. The two hand-written tables also go through the
 * reference, because the differential tests lean on it. The generators have fixed seeds, so a
 * failure can be repeated. A compiled expression keeps the groups of its last successful search as
 * pointers into the searched text, so groups have to be read before the next search and while that
 * text is alive.
 */
#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/core/regex/CompiledRegex.h"
#include "tests/engine/core/regex/ReferenceMatcher.h"
#include "tests/engine/core/regex/RegexDifferential.h"
#include "tests/support/Python.h"

namespace {

namespace rx = engine::regex;

// EXPECT records a failure but carries on, so the returned pointer can be null; a caller that
// dereferences it needs its own ASSERT to stop first. The compiler's message goes into the failure
// text.
rx::CompiledRegexPtr compileOk(const std::string& pattern) {
    const char* error = nullptr;
    rx::CompiledRegexPtr expression = rx::compile(pattern.c_str(), &error);
    EXPECT_TRUE(expression) << "'" << pattern << "': " << (error != nullptr ? error : "");
    return expression;
}

// Returns nullopt both for a group number out of range and for a group that took no part in the
// match. A group that matched nothing has a non-null begin and gives an empty string, as group 1
// of "x(a*)*" does on "x". The characters are read through pointers into the searched text.
std::optional<std::string> group(const rx::CompiledRegex& expression, int n) {
    rx::SubExp sub;
    if (!rx::getSubExp(expression, n, &sub) || sub.begin == nullptr) {
        return std::nullopt;
    }
    return std::string(sub.begin, static_cast<std::size_t>(sub.length));
}

struct SearchCase {
    const char* pattern;
    std::string text;
    int begin;  // -1: no match
    // Exclusive, as an offset into text; not looked at when begin is -1.
    int end;
    std::vector<std::optional<std::string>> groups = {};  // groups 1.. of the match
};

// The expected results follow the engine's own order of choices, not that of a backtracking
// matcher. For "a*ab" on "aaab", the start at 0 takes one 'a', sees that the next node fits at 1
// and stops; then 'b' fails at 2. The start at 1 goes the same way and finds 'b' at 3, which gives
// 1 to 4. For "(a|ab)c" on "abc" the branch 'a' wins, 'c' fails at 1, and "ab" is not tried.
const std::vector<SearchCase>& searchCases() {
    // A row lists all capturing groups of its pattern, since their number is checked as well. A
    // group inside a repetition keeps the first text it took: "(?:(\d)x)+" on "1x2x" gives "1",
    // and "((a)|b)+" on "ba" gives "b" for the outer group and "a" for the inner one.
    static const std::vector<SearchCase> cases = {
        {"\\.([^.]+)$", "dir/file.tar.gz", 12, 15, {"gz"}},
        {"\\.([^.]+)$", "noext", -1, 0},
        // A repetition stops as soon as the next node fits and is not tried with another count.
        {"a*ab", "aaab", 1, 4},
        {"\\w*\\d", "ab12", 0, 3},
        // The left branch wins whenever it matches, whatever follows.
        {"(a|ab)c", "abc", -1, 0},
        {"(?:a|ab)$", "ab", -1, 0},
        {"a|b|c", "xxc", 2, 3},
        {"^\\s*#version\\s+\\d+", "  #version 100", 0, 14},
        {"^\\s*#version\\s+\\d+", "x #version 100", -1, 0},
        {"billboard[ ]*=[ ]*true", "x billboard = true;", 2, 18},
        {"a{2,3}", "aaaa", 0, 3},
        {"a{0}b", "ab", 1, 2},
        {"a{3,1}", "aaa", -1, 0},
        {"a+", "xaaay", 1, 4},
        {"(?:ab)+", "xababab", 1, 7},
        // Literal bytes in element position.
        {"*a", "x*a", 1, 3},
        {")", "a)", 1, 2},
        {"|", "a|b", 1, 2},
        {"a*?", "aa?", 0, 3},
        {"a^b", "xa^b", 1, 4},
        {"^*a", "*a", 0, 2},
        {"\\(\\)", "f()", 1, 3},
        {"a?{", "x{", 1, 2},
        // '^' at the start of a branch anchors; a match never starts at the end of the text.
        {"^a", "ab", 0, 1},
        {"^b", "ab", -1, 0},
        {"x|^b", "ab", -1, 0},
        {"(x|^a)b", "ab", 0, 2, {"a"}},
        {"$", "abc", -1, 0},
        {"a*", "", -1, 0},
        {"a.", "a", -1, 0},
        {".", "\x80", 0, 1},
        // Classes and ranges.
        {"[a-c-e]+", "-eab", 0, 4},
        {"[-a]+", "b-a-", 1, 4},
        {"[--/]+", "a-./", 1, 4},
        {"[^0-9]+", "12ab3", 2, 4},
        {"[\\b]", "abc", 1, 2},
        {"[\\]x]+", "a]x]", 1, 4},
        {"[\\t-\\r]", "ab\n", 2, 3},
        {"[\\d_]+", "ab1_2c", 2, 5},
        {"[^\\s]+", "  ab ", 2, 4},
        {"\\d+\\.\\d*", "v1.25x", 1, 5},
        {"\\w+", "  foo_1 ", 2, 7},
        {"\\W", "ab c", 2, 3},
        {"\\t", "a\tb", 1, 2},
        {"\\u\\l+", "xHello", 1, 6},
        {"\\x+", "zz0aF9g", 2, 6},
        {"\\X", "0aF9g", 4, 5},
        {"\\p+", "ab!?c", 2, 4},
        {"\\P", "!?c", 2, 3},
        {"\\c", "a\x01", 1, 2},
        {"\\C",
         "\x7f"
         "b",
         1, 2},
        {"\\A+", "ab12", 2, 4},
        {"\\a+", "12ab3", 2, 4},
        {"\\S+", " \t\vab", 3, 5},
        {"\\D", "12a", 2, 3},
        {"\\e\\L", "eL", 0, 2},
        // Word boundaries are between white space and other bytes.
        {"\\bx", "xy", 0, 1},
        {"\\bx", " x", -1, 0},
        {"\\Bb", "ab", 1, 2},
        {"b\\b", "ab", 1, 2},
        {"a\\b", "a b", 0, 1},
        {"\\b ", "a b", 1, 2},
        // Groups: each records the text the successful match took it through.
        {"(a)(b)?(c)", "ac", 0, 2, {"a", std::nullopt, "c"}},
        {"(?:x|(y))(z)", "xz", 0, 2, {std::nullopt, "z"}},
        {"a*(b)", "aab", 0, 3, {"b"}},
        {"(?:(a)x|(a)y)", "ay", 0, 2, {std::nullopt, "a"}},
        {"(?:(a)b)?ac", "ac", 0, 2, {std::nullopt}},
        {"(?:(\\d)x)+", "1x2x", 0, 4, {"1"}},
        {"((a)|b)+", "ba", 0, 2, {"b", "a"}},
        {"(a*)*b", "aab", 0, 3, {"aa"}},
        {"x(a*)*", "x", 0, 1, {""}},
    };
    return cases;
}

TEST(CompiledRegex, SearchFindsTheLeftmostMatchInTheEnginesOrder) {
    const std::vector<SearchCase>& cases = searchCases();
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(std::string("pattern '") + c.pattern + "' text '" + c.text + "'");
        auto expression = compileOk(c.pattern);
        ASSERT_TRUE(expression);
        const char* begin = nullptr;
        const char* end = nullptr;
        const bool found = rx::search(*expression, c.text.c_str(), &begin, &end);
        // An assertion, because the checks below read begin and end, which are still null if a
        // match was expected and none was found.
        ASSERT_EQ(found, c.begin >= 0);
        if (!found) {
            continue;
        }
        EXPECT_EQ(begin - c.text.c_str(), c.begin);
        EXPECT_EQ(end - c.text.c_str(), c.end);
        // Group 0 is the whole match, so its text must be the same piece that begin and end
        // delimit.
        EXPECT_EQ(group(*expression, 0), c.text.substr(static_cast<std::size_t>(c.begin),
                                                       static_cast<std::size_t>(c.end - c.begin)));
        // The count includes group 0, hence the + 1. A row that forgets a group fails here instead
        // of leaving that group unchecked.
        ASSERT_EQ(rx::subExpCount(*expression), static_cast<std::int32_t>(c.groups.size() + 1));
        for (std::size_t g = 0; g < c.groups.size(); ++g) {
            EXPECT_EQ(group(*expression, static_cast<int>(g + 1)), c.groups[g]) << "group " << g + 1;
        }
    }
}

// A whole match starts at the beginning of the text and has to use all of it: "x" fails on "xx"
// although a search would find it. It may also succeed on an empty text, as "a*" does here,
// whereas searchCases() expects a search for "a*" in "" to find nothing, because a search begins
// no match at the end of the text.
TEST(CompiledRegex, WholeMatchMustReachTheEndOfTheText) {
    const struct {
        const char* pattern;
        const char* text;
        bool matches;
    } cases[] = {
        {"a{2,3}", "aa", true},
        {"a{2,3}", "aaa", true},
        {"a{2,3}", "a", false},
        {"a{2,3}", "aaaa", false},
        {"a*", "", true},
        {"$", "", true},
        {"^abc$", "abc", true},
        {"x", "xx", false},
        {"(a|ab)c", "abc", false},
        {"[a-z]+\\d", "abc1", true},
        // The repetition gives the last 'a' away as soon as the next node fits.
        {"a*a", "aaa", false},
        {"a*a", "aa", true},
        {"a*a", "a", false},  // the one 'a' went to the repetition, which is not retried
        {"\\w*", "ab_9", true},
        {"(?:ab|cd)*", "abcdab", true},
        {"(?:ab|cd)*", "abcda", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("pattern '") + c.pattern + "' text '" + c.text + "'");
        auto expression = compileOk(c.pattern);
        ASSERT_TRUE(expression);
        EXPECT_EQ(rx::match(*expression, c.text), c.matches);
    }
}

struct CompileErrorCase {
    const char* pattern;
    const char* error;
};

// The message depends on where parsing stops and on what was open there. In "a**" a complete
// element comes before the second '*', so at top level that character is unexpected; in "(a**)"
// the same '*' stands where the group wants its closing parenthesis. Unclosed or malformed upper
// bounds such as "a{1,x}" report a missing parenthesis as well, while a missing lower bound
// reports that a number was expected.
const std::vector<CompileErrorCase>& compileErrorCases() {
    static const std::vector<CompileErrorCase> cases = {
        {"[a-]", "unfinished range"},
        {"[\\d-]", "unfinished range"},
        {"[z-a]", "invalid range"},
        {"[!-\\t]", "invalid range"},
        {"[\\d-z]", "cannot use character classes in ranges"},
        {"[]", "empty class"},
        {"[^]", "empty class"},
        {"(a", "expected paren"},
        {"()", "expected paren"},
        {"(?x)", "expected paren"},
        {"(a**)", "expected paren"},
        {"a{1,2", "expected paren"},
        {"a{1,", "expected paren"},
        {"a{1,x}", "expected paren"},
        {"a)", "unexpected character"},
        {"a**", "unexpected character"},
        {"a+*", "unexpected character"},
        {"a{2}+", "unexpected character"},
        {"a{x}", "number expected"},
        {"a{,3}", "number expected"},
        {"a{", "number expected"},
        {"a{1x}", ", or } expected"},
        {"a{1234567890}", "overflow in numeric constant"},
        {"a{1,1234567890}", "overflow in numeric constant"},
        {"a{65536}", "overflow in numeric constant"},
        {"a|", "letter expected"},
        {"", "letter expected"},
        {"(", "letter expected"},
        {"[abc", "letter expected"},
        {"[a-", "letter expected"},
        {"[a-\x7f]", "letter expected"},
        {"a\x01", "letter expected"},
        {"caf\xc3\xa9", "letter expected"},
        {"a\\", "letter expected"},
        {"[a\\", "letter expected"},
    };
    return cases;
}

TEST(CompiledRegex, CompileErrorsReportTheirFixedTexts) {
    const std::vector<CompileErrorCase>& cases = compileErrorCases();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("pattern '") + c.pattern + "'");
        // It starts as null, so a compile that fails without setting a message does not pass the
        // comparison below.
        const char* error = nullptr;
        EXPECT_FALSE(rx::compile(c.pattern, &error));
        EXPECT_STREQ(error, c.error);
        EXPECT_FALSE(rx::compile(c.pattern));  // the message is optional
    }
    // The other side of the "a{65536}" row: 65535 is the largest count that braces accept.
    EXPECT_TRUE(compileOk("a{65535}"));
    EXPECT_TRUE(compileOk("caf\\\xc3\\\xa9"));  // an escaped byte stands for itself
}

// The reference that the differential tests trust must itself read the hand-written cases as they
// are written down: its parser and its walk share nothing with the engine's, so a fault of its own
// would otherwise show only as a difference blamed on the engine, or not at all where both agree.
TEST(CompiledRegex, TheReferenceAnswersTheHandWrittenCasesAlike) {
    using kr::test::ReferenceMatcher;
    for (const CompileErrorCase& c : compileErrorCases()) {
        SCOPED_TRACE(std::string("pattern '") + c.pattern + "'");
        const auto parsed = ReferenceMatcher::parse(c.pattern);
        // parse returns either an error text or a matcher. The check comes before std::get, which
        // throws when the variant holds the other alternative.
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
        EXPECT_EQ(std::get<std::string>(parsed), c.error);
    }
    for (const SearchCase& c : searchCases()) {
        SCOPED_TRACE(std::string("pattern '") + c.pattern + "' text '" + c.text + "'");
        const auto parsed = ReferenceMatcher::parse(c.pattern);
        ASSERT_TRUE(std::holds_alternative<ReferenceMatcher>(parsed));
        const ReferenceMatcher& reference = std::get<ReferenceMatcher>(parsed);
        // The reference takes its range as offsets where the engine takes pointers, so its spans
        // compare directly with the numbers in the table.
        const ReferenceMatcher::Answer answer = reference.search(c.text, 0, c.text.size(), 0);
        ASSERT_EQ(answer.kind == ReferenceMatcher::Answer::Kind::Match, c.begin >= 0);
        if (c.begin < 0) {
            continue;
        }
        EXPECT_EQ(answer.groups[0].begin, c.begin);
        EXPECT_EQ(answer.groups[0].end, c.end);
        ASSERT_EQ(reference.groupCount(), static_cast<int>(c.groups.size() + 1));
        for (std::size_t g = 0; g < c.groups.size(); ++g) {
            const ReferenceMatcher::Span span = answer.groups[g + 1];
            // A negative begin marks a group that took no part and becomes nullopt. An empty span
            // becomes an empty string instead, so the two outcomes stay as distinct as they are in
            // the table.
            const std::optional<std::string> taken =
                span.begin < 0 ? std::nullopt
                               : std::optional<std::string>(
                                     c.text.substr(static_cast<std::size_t>(span.begin),
                                                   static_cast<std::size_t>(span.end - span.begin)));
            EXPECT_EQ(taken, c.groups[g]) << "group " << g + 1;
        }
    }
}

TEST(CompiledRegex, GetSubExpChecksTheGroupNumber) {
    auto expression = compileOk("(a)(?:b)(c)");
    ASSERT_TRUE(expression);
    // "(?:b)" gets no number, so the groups are 0, 1 and 2: the count is 3, 3 is the first number
    // refused, and group 2 is the "c".
    EXPECT_EQ(rx::subExpCount(*expression), 3);
    ASSERT_TRUE(rx::search(*expression, "xabc"));
    rx::SubExp sub;
    EXPECT_FALSE(rx::getSubExp(*expression, -1, &sub));
    EXPECT_FALSE(rx::getSubExp(*expression, 3, &sub));
    EXPECT_EQ(group(*expression, 2), "c");
    // A failed search leaves the groups of the last successful one.
    const char* text = "zabc";
    ASSERT_TRUE(rx::search(*expression, text));
    EXPECT_FALSE(rx::search(*expression, "nothing here"));
    ASSERT_TRUE(rx::getSubExp(*expression, 1, &sub));
    // The pointer is compared, not just the character: a group refers to the caller's own text,
    // here to the 'a' at index 1 of "zabc".
    EXPECT_EQ(sub.begin, text + 1);
    EXPECT_EQ(sub.length, 1);
}

// Tries every byte value against every listed class. The cctype functions answer for the locale in
// force, which is the C locale until something calls setlocale.
TEST(CompiledRegex, ShorthandClassesFollowTheCLocaleClassification) {
    const struct {
        // Neither 'L' nor 'e' is listed, because they name no class: searchCases() expects "\e\L"
        // to match the letters "eL" themselves.
        char letter;
        int (*test)(int);
        bool negated;
    } classes[] = {
        {'a', std::isalpha, false},  {'A', std::isalpha, true},  {'c', std::iscntrl, false},
        {'C', std::iscntrl, true},   {'d', std::isdigit, false}, {'D', std::isdigit, true},
        {'l', std::islower, false},  {'p', std::ispunct, false}, {'P', std::ispunct, true},
        {'s', std::isspace, false},  {'S', std::isspace, true},  {'u', std::isupper, false},
        {'x', std::isxdigit, false}, {'X', std::isxdigit, true},
    };
    // No single cctype function describes \w, which is the letters and digits plus the underscore,
    // so it is checked apart from the table.
    const auto isWord = [](int c) { return std::isalnum(c) != 0 || c == '_'; };
    // The loop counts in int because the cctype functions need values from 0 to 255; a plain char
    // may be negative from 128 on.
    for (int c = 0; c < 256; ++c) {
        const char byte = static_cast<char>(c);
        for (const auto& cls : classes) {
            const bool expected = (cls.test(c) != 0) != cls.negated;
            // A class has to mean the same on its own and inside brackets, so "\d" and "[\d]" are
            // both compiled and given the same expectation.
            for (const std::string& pattern :
                 {std::string("\\") + cls.letter, std::string("[\\") + cls.letter + "]"}) {
                auto expression = compileOk(pattern);
                ASSERT_TRUE(expression);
                // The range form gives the length by its end pointer, so byte 0 is tested like the
                // others; a terminated string would end before it.
                EXPECT_EQ(rx::searchRange(*expression, &byte, &byte + 1), expected)
                    << pattern << " byte " << c;
            }
        }
        auto word = compileOk("\\w");
        auto nonWord = compileOk("\\W");
        EXPECT_EQ(rx::searchRange(*word, &byte, &byte + 1), isWord(c)) << "byte " << c;
        EXPECT_EQ(rx::searchRange(*nonWord, &byte, &byte + 1), !isWord(c)) << "byte " << c;
    }
}

TEST(CompiledRegex, SearchRangeReadsNothingOutsideItsRange) {
    // The text sits in a buffer of exactly its length, so a read past the range is caught.
    const std::string text = "ab x";
    // The array gets no terminator: the 'x' at index 3 is the last byte that may be read. "x$" has
    // to see the end from the pointer alone, and "x." must fail at index 4 instead of looking
    // there.
    const auto buffer = std::make_unique<char[]>(text.size());
    text.copy(buffer.get(), text.size());
    const char* begin = buffer.get();
    const char* end = begin + text.size();
    const struct {
        const char* pattern;
        int begin;  // -1: no match
        int end;
    } cases[] = {
        {"x$", 3, 4},  {"x\\b", 3, 4},    {"x\\B", -1, 0},  {"x.", -1, 0},   {"[a-z]+", 0, 2},
        {"xy", -1, 0}, {"\\s\\S*", 2, 4}, {"x[^a]", -1, 0}, {"x\\d", -1, 0}, {"(?:x|y)z*", 3, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        auto expression = compileOk(c.pattern);
        ASSERT_TRUE(expression);
        const char* matchBegin = nullptr;
        const char* matchEnd = nullptr;
        ASSERT_EQ(rx::searchRange(*expression, begin, end, &matchBegin, &matchEnd), c.begin >= 0);
        if (c.begin >= 0) {
            EXPECT_EQ(matchBegin - begin, c.begin);
            EXPECT_EQ(matchEnd - begin, c.end);
        }
        // '^' and the boundaries measure from the range's own start.
        auto anchored = compileOk("^b");
        // begin + 1 points at the 'b' of "ab x". The anchor fits because the range starts there,
        // although an 'a' stands in front of it in the buffer.
        EXPECT_TRUE(rx::searchRange(*anchored, begin + 1, end));
        // An empty range offers no position at which a search could start a match.
        EXPECT_FALSE(rx::searchRange(*expression, begin, begin));
    }
}

TEST(CompiledRegex, LargePatternsAndTextsStayWithinBounds) {
    // Long alternative lists and sequences cost no stack depth.
    std::string alternatives = "w0";
    for (int i = 1; i < 20000; ++i) {
        alternatives += "|w" + std::to_string(i);
    }
    auto list = compileOk(alternatives);
    ASSERT_TRUE(list);
    const char* begin = nullptr;
    const char* text = "...w19999";
    ASSERT_TRUE(rx::search(*list, text, &begin));
    // The end is not checked, because "w1" stands early in the list and wins before "w19999" is
    // reached: the match covers just the first two of those characters.
    EXPECT_EQ(begin, text + 3);

    const std::string letters(100000, 'q');
    auto sequence = compileOk(letters);
    ASSERT_TRUE(sequence);
    EXPECT_TRUE(rx::match(*sequence, letters.c_str()));

    // Parentheses are bounded in depth.
    auto nested = [](int depth) {
        return std::string(static_cast<std::size_t>(depth), '(') + "a" +
               std::string(static_cast<std::size_t>(depth), ')');
    };
    auto deep = compileOk(nested(256));
    ASSERT_TRUE(deep);
    EXPECT_TRUE(rx::match(*deep, "a"));
    // Groups are numbered by their opening parentheses, so the innermost of 256 has number 256.
    // One level more is refused, as the next check shows.
    EXPECT_EQ(group(*deep, 256), "a");
    const char* error = nullptr;
    EXPECT_FALSE(rx::compile(nested(257).c_str(), &error));
    EXPECT_STREQ(error, "groups nested too deeply");

    // Each repetition tries the node after it, which tries the one after that: a long chain is
    // matched without running out of stack (each 'a+' takes one 'a', the last one the rest).
    std::string chain;
    for (int i = 0; i < 100; ++i) {
        chain += "a+";
    }
    auto shortChain = compileOk(chain);
    // The first 99 repetitions take one 'a' each and the hundredth takes the remaining 51.
    EXPECT_TRUE(rx::match(*shortChain, std::string(150, 'a').c_str()));
    for (int i = 100; i < 20000; ++i) {
        chain += "a+";
    }
    auto longChain = compileOk(chain);
    const std::string manyA(20010, 'a');
    const char* chainEnd = nullptr;
    // Of the 20010 letters, 19999 go to the repetitions before the last, which takes the other 11;
    // the match therefore reaches the end of the text.
    EXPECT_TRUE(rx::search(*longChain, manyA.c_str(), &begin, &chainEnd));
    EXPECT_EQ(begin, manyA.c_str());
    EXPECT_EQ(chainEnd, manyA.c_str() + manyA.size());
    EXPECT_TRUE(rx::match(*longChain, manyA.c_str()));
    // One letter fewer than there are repetitions, and each needs at least one, so this has to
    // fail.
    EXPECT_FALSE(rx::match(*longChain, std::string(19999, 'a').c_str()));

    // An unbounded repetition gives up after 65536 repetitions.
    const std::string many(70000, 'a');
    auto star = compileOk("a*");
    const char* end = nullptr;
    ASSERT_TRUE(rx::search(*star, many.c_str(), &begin, &end));
    // The search succeeds with the part that the cap allows. The whole match then fails, because
    // 70000 - 65536 = 4464 bytes are left over.
    EXPECT_EQ(end - begin, 65536);
    EXPECT_FALSE(rx::match(*star, many.c_str()));

    // Repetitions of what matches nothing end at once instead of spinning to their limit.
    const std::string as(3000, 'a');
    // The inner repetitions can match nothing, so an outer one could go round without moving
    // forward. There is no 'b' in the text, which means that each start must come to an end for
    // the search to answer.
    auto empty = compileOk("((a*)*)*b");
    EXPECT_FALSE(rx::search(*empty, as.c_str()));
    auto emptyUntilEnd = compileOk("(?:x*)*$");
    EXPECT_TRUE(rx::match(*emptyUntilEnd, ""));
    EXPECT_FALSE(rx::match(*emptyUntilEnd, "y"));
    // "x*" takes nothing in front of the 'y', and such empty rounds must still satisfy the minimum
    // of 3 for this to match.
    auto bounded = compileOk("(?:x*){3,5}y");
    ASSERT_TRUE(rx::search(*bounded, "y", &begin, &end));
}

// ---------------------------------------------------------------------------------------------
// Agreement with the reference matcher (the engine's matcher before its search became linear) on
// generated patterns of every construct and on texts that make the old walk slow, under both
// strategies.

class PatternSource {
public:
    explicit PatternSource(std::uint32_t seed) : m_random(seed) {}

    // Gives 0 to n - 1; n must be positive, as 0 would divide by zero. Taking the remainder of the
    // generator's output directly keeps the numbers independent of how a library implements its
    // distributions.
    int below(int n) { return static_cast<int>(m_random() % static_cast<std::uint32_t>(n)); }

    // Each further alternative is added with a chance of one in four. The depth is only passed on;
    // element() raises it when it opens a group, and that is what ends the recursion.
    std::string alternatives(int depth) {
        std::string out = sequence(depth);
        while (below(4) == 0) {
            out += "|" + sequence(depth);
        }
        return out;
    }

    // One text in four is a run of 'a', one in four repeats "ab", and the rest are drawn from an
    // alphabet in which 'a' fills three of eight places. Long uniform runs give repetitions much
    // to walk over. With the optional last byte the text can be maxLength + 1 long.
    std::string text(int maxLength) {
        static const std::string alphabet = "aaab c1.";
        std::string out;
        switch (below(4)) {
            case 0:
                out.assign(static_cast<std::size_t>(below(maxLength + 1)), 'a');
                break;
            case 1:
                for (int i = below(maxLength / 2 + 1); i > 0; --i) {
                    out += "ab";
                }
                break;
            default:
                for (int i = below(maxLength + 1); i > 0; --i) {
                    out += alphabet[static_cast<std::size_t>(below(static_cast<int>(alphabet.size())))];
                }
                break;
        }
        // One text in three gets a final 'a', 'b' or 'c', which can decide a match only after a
        // whole run has been read.
        if (below(3) == 0) {
            out += "abc"[below(3)];
        }
        return out;
    }

private:
    std::string sequence(int depth) {
        std::string out;
        for (int i = 1 + below(4); i > 0; --i) {
            out += element(depth);
            if (below(5) < 2) {
                // The list includes bounds that take nothing, such as "{0}", and "{3,1}", whose
                // maximum lies below its minimum; searchCases() expects that one to find no match
                // even in "aaa".
                static const char* const quantifiers[] = {"*",     "+",     "?",     "{0}",  "{1}",
                                                          "{2}",   "{0,1}", "{1,3}", "{2,}", "{0,}",
                                                          "{3,1}", "{2,2}", "{0,0}", "*"};
                // The 14 is the length of the array above and has to change with it: too large
                // reads past its end, too small leaves the last entries unused.
                out += quantifiers[below(14)];
            }
        }
        return out;
    }

    // Groups open with a chance of one in four at depths 0 to 2, so nesting ends at three levels.
    // One group in three does not capture, which makes group numbers differ from the count of
    // parentheses.
    std::string element(int depth) {
        if (depth < 3 && below(4) == 0) {
            return (below(3) == 0 ? "(?:" : "(") + alternatives(depth + 1) + ")";
        }
        static const char* const atoms[] = {"a",   "a",   "b",   "c",   ".",   "[ab]", "[^a]", "[a-c]", "\\d",
                                            "\\s", "\\w", "\\W", "\\b", "\\B", "^",    "$",    " ",     "1"};
        // 18 is the number of atoms. '^' is among them: it anchors at the start of a branch and is
        // a literal byte after another element, so both readings turn up.
        return atoms[below(18)];
    }

    std::mt19937 m_random;
};

TEST(CompiledRegex, AgreesWithTheReferenceOnGeneratedPatterns) {
    PatternSource source(20250117);
    int compared = 0;
    int matched = 0;
    for (int p = 0; p < 2500; ++p) {
        const std::string pattern = source.alternatives(0);
        for (int t = 0; t < 6; ++t) {
            // Four texts of up to 12 bytes and two of up to 60, before the optional extra byte.
            // The short ones often fit a small pattern, the longer ones give nested repetitions
            // more to do.
            const std::string text = source.text(t < 4 ? 12 : 60);
            const kr::test::RegexComparison comparison =
                kr::test::compareWithReference(pattern, text, 2000000);
            ASSERT_EQ(comparison.difference, "");
            compared += comparison.compared ? 1 : 0;
            auto expression = rx::compile(pattern.c_str());
            // A pattern that does not compile yields a null pointer, and the test of it in front
            // keeps the search from being called; it counts as not matched.
            matched +=
                expression && rx::searchRange(*expression, text.data(), text.data() + text.size()) ? 1 : 0;
        }
    }
    // The corpus is not dominated by trivial outcomes.
    EXPECT_GT(compared, 14000);
    // 2500 patterns with 6 texts make 15000 pairs, of which more than 14000 must really have been
    // compared. Between a quarter and three quarters of the compared number must match, so neither
    // constant failure nor constant success could pass for agreement.
    EXPECT_GT(matched, compared / 4);
    EXPECT_LT(matched, compared * 3 / 4);
}

// Patterns on which the old walk cost the square of the text or more. Each result is known for every
// length n of its text (a match's begin, counted back from n when negative, and its end as n plus
// endFromN); the reference
// confirms it on short texts, and the engine must keep it at 32 KB.
struct Pathological {
    const char* pattern;
    std::string (*text)(std::size_t n);
    bool found;
    // For "(a|b)*c" on repeatAbThenXc with n = 16 the text is seven times "ab", then "xc". The 'x'
    // blocks each earlier start, so the match is the 'c' alone: -1 stands for 16 - 1 = 15, and the
    // end is 16 + 0.
    std::ptrdiff_t begin;
    std::ptrdiff_t endFromN;
};

// Returns exactly n bytes by cutting the last unit: "word " with n = 8 gives "word wor". The unit
// must not be empty, or the loop would not end.
std::string repeated(const std::string& unit, std::size_t n) {
    std::string text;
    while (text.size() < n) {
        text += unit;
    }
    text.resize(n);
    return text;
}
std::string repeatA(std::size_t n) {
    return repeated("a", n);
}
// n must be at least 1, because n - 1 is unsigned and would wrap around at 0. repeatAbThenXc needs
// at least 2 for the same reason.
std::string repeatAThenB(std::size_t n) {
    return repeated("a", n - 1) + "b";
}
std::string repeatAb(std::size_t n) {
    return repeated("ab", n);
}
std::string repeatAbThenXc(std::size_t n) {
    return repeated("ab", n - 2) + "xc";
}
std::string repeatWordSpace(std::size_t n) {
    return repeated("word ", n);
}

// Many rows fail only after reading to the end from each start. For "(a|b)*c" on 32768 letters
// without a 'c', walking again from each start would take 32768 + 32767 + ... + 1 steps, about 537
// million, while a walk that remembers its results stays close to the length of the text.
const std::vector<Pathological>& pathologicalTable() {
    static const std::vector<Pathological> table = {
        {"(a|b)*c", repeatAb, false, 0, 0},
        {"(a+)+$", repeatAThenB, false, 0, 0},
        {"(a+)+$", repeatA, true, 0, 0},
        {"(a*)*b", repeatA, false, 0, 0},
        {"(?:a|aa)*c", repeatA, false, 0, 0},
        {"a*a*a*a*a*b", repeatA, false, 0, 0},
        {"(?:a*b|a)*c", repeatA, false, 0, 0},
        {"a*(?:a*b)", repeatA, false, 0, 0},
        {"(.*)*x", repeatAb, false, 0, 0},
        {"(x+x+)+y", repeatA, false, 0, 0},
        {"a{1,1000}b", repeatA, false, 0, 0},
        {"(?:a{2,5}){3,}$", repeatAThenB, false, 0, 0},
        {"(\\w+\\s?)+$", repeatWordSpace, true, 0, 0},
        {"(\\w+\\s?)+\\d", repeatWordSpace, false, 0, 0},
        {"\\b\\w+\\b\\.", repeatWordSpace, false, 0, 0},
        {"(a|b)*c", repeatAbThenXc, true, -1, 0},
        {"((a)|b)*(c)", repeatAbThenXc, true, -1, 0},
        {"(?:a|b)*(b)?(x)c", repeatAbThenXc, true, 0, 0},
    };
    return table;
}

TEST(CompiledRegex, PathologicalPatternsKeepTheirResultsOnLongTexts) {
    for (const Pathological& row : pathologicalTable()) {
        for (const std::size_t n : {16U, 65U, 200U}) {
            const kr::test::RegexComparison comparison =
                kr::test::compareWithReference(row.pattern, row.text(n));
            EXPECT_EQ(comparison.difference, "");
        }
        // The lengths that the reference has confirmed come again, followed by one that only the
        // engine is asked about. 32768 is half of the 65536 repetitions allowed to an unbounded
        // repetition, so the cap does not alter the result known from the short texts.
        for (const std::size_t n : {16U, 65U, 200U, 32768U}) {
            SCOPED_TRACE(std::string(row.pattern) + " on " + std::to_string(n) + " bytes");
            const std::string text = row.text(n);
            auto expression = compileOk(row.pattern);
            const char* begin = nullptr;
            const char* end = nullptr;
            ASSERT_EQ(rx::searchRange(*expression, text.data(), text.data() + n, &begin, &end), row.found);
            const auto length = static_cast<std::ptrdiff_t>(n);
            if (row.found) {
                // A negative begin is turned into an offset from the end here, which lets one row
                // serve all four lengths.
                EXPECT_EQ(begin - text.data(), row.begin >= 0 ? row.begin : length + row.begin);
                EXPECT_EQ(end - text.data(), length + row.endFromN);
            }
        }
    }
}

TEST(CompiledRegex, RememberingKeepsTheCountsOfLongWalks) {
    // Walks longer than a repetition's bound (65536 when unbounded): the remembered walk must stop at
    // the same count, for elements of one byte and of several, below the minimum and at the maximum.
    const struct {
        const char* pattern;
        // 140000 bytes hold 70000 pairs, so "(?:ab)*" must stop after 65536 of them, at byte
        // 131072. In the 1000 letters "(?:a|b){700,800}$" can reach the end only from index 200
        // on, where exactly the maximum of 800 is left.
        std::string text;
    } cases[] = {
        {"(?:ab)*", repeated("ab", 140000)},          {"(?:ab)*x|(a)(?:b|a)*", repeated("ab", 140000)},
        {"(?:ab|b){2,300}(c)", repeated("ab", 1000)}, {"(?:ab|b){2,300}", repeated("ab", 1000)},
        {"(a|b){5,}c", repeated("ab", 1000) + "c"},   {"((?:ab){3}){100,}", repeated("ab", 1000)},
        {"(?:a|b){700,800}$", repeated("ab", 1000)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kr::test::compareWithReference(c.pattern, c.text).difference, "");
    }
}

TEST(CompiledRegex, OneExpressionKeepsNoRunsFromTheTextsBefore) {
    // The direct walk keeps the runs of bytes that it has read; a search over another text, or another
    // range of the same buffer, must not take them for its own. One expression per pattern searches
    // texts written into one buffer in turn (the same addresses, other bytes), compared with the
    // reference after every call. The bounded repetitions inside repetitions count whole runs at once,
    // up to the next byte that their tests or their scans stop at.
    const char* const patterns[] = {
        "a*a*b",
        "(a|b)*c",
        "(a+)+$",
        "(a*)*b",
        "[ab]*(c)",
        "(?:a{2}){3,}$",
        "(?:(a){1,3})*b",
        "(\\w+)\\s*x",
        "(?:a{2,4})+$",
        "(?:a{1,2}a{1,3})*b",
        "(x+x{1,4})+y",
        "(.{2})*x",
        "([ab]{1,3})*b",
        "((a)|b){2,}(c)",
        "(?:a{1,2}a+)+$",
        // Attempts that reach the positions of iterations followed before, at other counts.
        "(\\w+\\s?)+$",
        "(\\w+\\s?){2,7}x",
        "(?:a|bb)*c",
        "(?:a|aa){3,25}$",
        "(?:a?b?)*c",
        "(?:ab|a){1,18}b$",
        "(?:a|aa){3,20}b",
    };
    const std::vector<std::string> texts = {
        std::string(40, 'a') + "b",
        std::string(41, 'a'),
        std::string(12, 'a') + "c" + std::string(27, 'a'),
        "ab" + std::string(39, 'b'),
        std::string(20, 'a') + " x",
        std::string(6, 'a') + "b" + std::string(33, 'a'),
        std::string(7, 'a'),
        std::string(8, 'a') + "b",
        std::string(23, 'x') + "y",
        std::string(17, 'x') + "a" + std::string(9, 'x') + "y",
        "abababababaxabababababababxab",
        std::string(5, 'a') + "x" + std::string(20, 'a') + "x",
        "ababababaabababababbbabc",
        "word wo word word w word word word x",
        "ab aab aaab ab ab ab ab abab ab b",
        std::string(30, 'a') + "bbabbc",
        "",
    };
    // One expression per pattern serves all texts, so whatever it remembers from one call is
    // present in the next. Compiling inside the inner loop would hide what this test looks for.
    for (const char* pattern : patterns) {
        SCOPED_TRACE(pattern);
        auto expression = compileOk(pattern);
        auto parsed = kr::test::ReferenceMatcher::parse(pattern);
        ASSERT_TRUE(std::holds_alternative<kr::test::ReferenceMatcher>(parsed));
        const auto& reference = std::get<kr::test::ReferenceMatcher>(parsed);
        // The texts are all shorter than 64 bytes, so assign() can reuse this allocation and the
        // addresses stay the same while the bytes change.
        std::string buffer(64, '\0');
        for (const std::string& text : texts) {
            buffer.assign(text);
            const auto n = static_cast<std::ptrdiff_t>(buffer.size());
            // The whole text, the text without its first byte, and the text without its last
            // three. The offsets are signed because n - 3 is negative for the empty text; such
            // empty or reversed ranges are skipped.
            for (const auto& [from, to] :
                 {std::pair<std::ptrdiff_t, std::ptrdiff_t>{0, n}, {1, n}, {0, n - 3}}) {
                if (from >= to) {
                    continue;
                }
                SCOPED_TRACE("text '" + text + "' [" + std::to_string(from) + ", " + std::to_string(to) +
                             ")");
                const auto expected =
                    reference.search(buffer, static_cast<std::size_t>(from), static_cast<std::size_t>(to), 0);
                const char* begin = nullptr;
                const char* end = nullptr;
                const rx::Result found =
                    rx::searchRange(*expression, buffer.data() + from, buffer.data() + to, &begin, &end);
                ASSERT_EQ(found.matched(), expected.kind == kr::test::ReferenceMatcher::Answer::Kind::Match);
                if (found) {
                    // Both sides count from the start of the buffer, not of the range, because the
                    // reference was given the whole buffer with offsets into it.
                    EXPECT_EQ(begin - buffer.data(), expected.groups[0].begin);
                    EXPECT_EQ(end - buffer.data(), expected.groups[0].end);
                    for (std::size_t g = 1; g < expected.groups.size(); ++g) {
                        rx::SubExp sub;
                        ASSERT_TRUE(rx::getSubExp(*expression, static_cast<std::int32_t>(g), &sub));
                        // A null begin becomes -1, the mark by which the reference shows that a
                        // group took no part; subtracting from a null pointer would have no
                        // meaning.
                        EXPECT_EQ(sub.begin == nullptr ? -1 : sub.begin - buffer.data(),
                                  expected.groups[g].begin);
                    }
                }
            }
            const auto whole = reference.wholeMatch(buffer, 0);
            // The whole match runs on the same expression right after the range searches, so it
            // must not use anything they remembered about a shorter range.
            EXPECT_EQ(rx::match(*expression, buffer.c_str()).matched(),
                      whole.kind == kr::test::ReferenceMatcher::Answer::Kind::Match);
        }
    }
}

TEST(CompiledRegex, TextsPastTheCapKeepTheirResults) {
    // Past 64 KB an unbounded repetition reaches its cap of 65536 repetitions, and where each start's
    // attempt ends follows from that: '(a|b)*c' matches only from where at most 65536 letters stand
    // before the 'c'; '(a+)+$' goes on in pieces of 65536; nothing ends a run of 'a' for 'b'.
    const struct {
        // For 200000 letters and a 'c', a start s needs 200000 - s <= 65536, so the first that
        // fits is 134464. With 65537 letters the start at 0 has one too many and 1 is the first.
        // In the last row, 196610 bytes are 39322 whole words; the 327678 bytes after them are
        // 65535 words and "wor", which makes exactly 65536 repetitions.
        const char* pattern;
        std::string text;
        std::ptrdiff_t begin;  // -1: no match
        std::ptrdiff_t end;
    } cases[] = {
        {"(a|b)*c", repeated("ab", 200000) + "c", 200000 - 65536, 200001},
        {"(a|b)*c", repeated("ab", 65536) + "c", 0, 65537},
        {"(a|b)*c", repeated("ab", 65537) + "c", 1, 65538},
        {"(a+)+$", repeated("a", 300000), 0, 300000},
        {"a*a*a*a*a*b", repeated("a", 400000), -1, 0},
        {"(?:a{2,5}){3,}$", repeated("a", 200000) + "b", -1, 0},
        {"(\\w+\\s?)+\\d", repeated("word ", 400000), -1, 0},
        // 65536 repetitions of a word reach the end from 196610 on (the text ends in "wor"): the first
        // start after a word's beginning that has at most 65536 words and pieces of words ahead.
        {"(\\w+\\s?)+$", repeated("word ", 524288), 196610, 524288},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + std::to_string(c.text.size()) + " bytes");
        auto expression = compileOk(c.pattern);
        const char* begin = nullptr;
        const char* end = nullptr;
        const rx::Result found =
            rx::searchRange(*expression, c.text.data(), c.text.data() + c.text.size(), &begin, &end);
        // This comes first because a result that gave up also converts to false, and in the rows
        // without a match it would pass for a real answer.
        ASSERT_FALSE(found.gaveUp());
        ASSERT_EQ(found.matched(), c.begin >= 0);
        if (c.begin >= 0) {
            EXPECT_EQ(begin - c.text.data(), c.begin);
            EXPECT_EQ(end - c.text.data(), c.end);
        }
    }
}

TEST(CompiledRegex, SearchesPastTheirBoundsSayThatTheyGaveUp) {
    // A repetition whose test of the node after it stays open over the whole run: every position of
    // a long text holds an open look-ahead, past what a search may keep, and the text is too long for
    // tables. The search gives up, says so, and is not taken for one that found nothing.
    auto expression = compileOk("a*(?:a*b)");
    const char* kept = "aab";
    // This match is what the end of the test looks for again: a search that gives up must leave
    // the groups as they were, just as a failed one does.
    ASSERT_TRUE(rx::search(*expression, kept));
    // 2 shifted left by 20 is 2097152, the length that the expected warnings name.
    const std::string text(std::size_t{2} << 20, 'a');
    dbg::PrintCapture capture;
    const rx::Result searched = rx::searchRange(*expression, text.data(), text.data() + text.size());
    EXPECT_TRUE(searched.gaveUp());
    EXPECT_FALSE(searched);
    // As a bool, giving up looks the same as finding nothing; only gaveUp() and code() tell the
    // two apart.
    EXPECT_EQ(searched.code(), rx::Result::Code::GaveUp);
    EXPECT_TRUE(capture.contains("CompiledRegex::search - WARNING - gave up on a text of 2097152 bytes"));
    // A whole match tries one start, whose look-aheads read the run once between them: it is answered
    // (the text has no 'b'). One more level of look-ahead makes that one attempt cost the square of the
    // cap, and then the whole match gives up too.
    EXPECT_EQ(rx::match(*expression, text.c_str()).code(), rx::Result::Code::NoMatch);
    auto deeper = compileOk("a*(?:a*(?:a*b))");
    ASSERT_TRUE(rx::match(*deeper, "aab"));
    const rx::Result matched = rx::match(*deeper, text.c_str());
    EXPECT_TRUE(matched.gaveUp());
    EXPECT_TRUE(capture.contains("CompiledRegex::match - WARNING - gave up on a text of 2097152 bytes"));
    // The groups are still those of the last match found.
    EXPECT_EQ(group(*expression, 0), "aab");
    // Both texts are string literals, which live as long as the program, so the groups can still
    // be read after the long searches.
    EXPECT_EQ(group(*deeper, 0), "aab");

    // A shorter text fits the tables and is answered.
    capture.clear();
    const std::string shorter(100000, 'a');
    const rx::Result answered = rx::searchRange(*expression, shorter.data(), shorter.data() + shorter.size());
    EXPECT_EQ(answered.code(), rx::Result::Code::NoMatch);
    // The searched text is a temporary that ends with this statement, so the groups of this match
    // point at nothing afterwards and are not read again.
    EXPECT_TRUE(rx::search(*expression, (shorter + "b").c_str()));
    EXPECT_TRUE(capture.messages().empty());

    // Patterns of many nodes keep their results too, the nesting of the walks aside.
    std::string many;
    // 1100 repetitions outnumber the letters of the short texts below, so many of them have to
    // take nothing before the final 'b' is tried.
    for (int i = 0; i < 1100; ++i) {
        many += "a*";
    }
    many += "b";
    auto wide = compileOk(many);
    const std::string as(40000, 'a');
    EXPECT_EQ(rx::searchRange(*wide, as.data(), as.data() + as.size()).code(), rx::Result::Code::NoMatch);
    EXPECT_TRUE(rx::search(*wide, (as + "b").c_str()));
    for (const std::string& shortText :
         {std::string("aab"), std::string(300, 'a') + "b", std::string(40, 'a')}) {
        EXPECT_EQ(kr::test::compareWithReference(many, shortText).difference, "");
    }
    // The capture was cleared before the shorter text, so an empty list shows that none of the
    // searches since then printed a warning.
    EXPECT_TRUE(capture.messages().empty());
}

// ---------------------------------------------------------------------------------------------
// Agreement with Python's re on generated patterns whose matching involves no choice that a
// backtracking engine could make differently: each repetition's element and each alternative starts
// with bytes that cannot start what may follow. On such patterns both engines must find the same
// leftmost match, the same whole-text result and the same groups (outside repetitions).

using ByteSet = std::vector<bool>;  // 256 entries

// Takes a plain function pointer and asks it about the values 0 to 255. Lambdas without captures
// are passed with a leading '+', which turns them into such a pointer.
ByteSet bytesWhere(bool (*test)(int)) {
    ByteSet set(256);
    for (int c = 0; c < 256; ++c) {
        set[static_cast<std::size_t>(c)] = test(c);
    }
    return set;
}

// Tells whether one byte could belong to both sets, and so whether one byte of look-ahead would
// fail to choose between them. Both sets need their 256 entries.
bool intersects(const ByteSet& a, const ByteSet& b) {
    for (std::size_t c = 0; c < 256; ++c) {
        if (a[c] && b[c]) {
            return true;
        }
    }
    return false;
}

void unite(ByteSet& into, const ByteSet& from) {
    for (std::size_t c = 0; c < 256; ++c) {
        into[c] = into[c] || from[c];
    }
}

// Spelling and bytes have to describe the same set. The engines see only the spelling, while
// deterministic() and sample() go by the bytes; a byte missing from the set could let an ambiguous
// pattern into the corpus.
struct Atom {
    std::string spelling;
    ByteSet bytes;
};

const std::vector<Atom>& atoms() {
    static const std::vector<Atom> list = [] {
        const auto of = [](const std::string& members) {
            ByteSet set(256);
            for (const char c : members) {
                // Without the cast a negative char would become a huge index.
                set[static_cast<unsigned char>(c)] = true;
            }
            return set;
        };
        const auto digit = [](int c) { return c >= '0' && c <= '9'; };
        const auto space = [](int c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
        const auto word = [](int c) { return std::isalnum(c) != 0 || c == '_'; };
        ByteSet notAtoC = of("abc");
        notAtoC.flip();
        // The set includes the line feed, which Python's '.' does not match by default. This
        // causes no difference, because the texts contain none.
        ByteSet any(256, true);
        return std::vector<Atom>{
            {"a", of("a")},
            {"b", of("b")},
            {"[cd]", of("cd")},
            {"[c-d]", of("cd")},
            {"\\d", bytesWhere(+digit)},
            {"[0-9]", bytesWhere(+digit)},
            {"[2-5]", of("2345")},
            {"[x-z]", of("xyz")},
            {"[xyz]", of("xyz")},
            {"\\s", bytesWhere(+space)},
            {"[ \\t]", of(" \t")},
            {"\\.", of(".")},
            {"-", of("-")},
            {"[A-F]", of("ABCDEF")},
            {"\\w", bytesWhere(+word)},
            {"\\W",
             [&] {
                 ByteSet s = bytesWhere(+word);
                 s.flip();
                 return s;
             }()},
            {"\\D",
             [&] {
                 ByteSet s = bytesWhere(+digit);
                 s.flip();
                 return s;
             }()},
            {"\\S",
             [&] {
                 ByteSet s = bytesWhere(+space);
                 s.flip();
                 return s;
             }()},
            {"[^a-c]", notAtoC},
            {".", any},
            {"q", of("q")},
        };
    }();
    return list;
}

// Bytes the texts are made of (no line feed: Python's '$' also matches before a final one).
const std::string kAlphabet = "abcdqxyz02359 \t.-AF_!#";

// Item and Sequence contain each other: a group holds branches, and each branch is a vector of
// items. The declaration in advance lets the alias be used inside the struct.
struct Item;
using Sequence = std::vector<Item>;

// An item is either an atom or a group with branches. Its bounds and its quantifier text must say
// the same thing, because the analysis and the samples use the numbers while spell() writes the
// text.
struct Item {
    int atom = -1;  // index into atoms(), or -1 for a group
    bool capturing = false;
    int number = 0;  // group number when capturing
    std::vector<Sequence> branches;
    int minimum = 1;
    int maximum = 1;  // -1: unbounded
    std::string quantifier;
};

class PatternGenerator {
public:
    explicit PatternGenerator(std::uint32_t seed) : m_random(seed) {}

    int below(int n) { return static_cast<int>(m_random() % static_cast<std::uint32_t>(n)); }

    // Makes 1 to 4 items. One in four becomes a group while the depth is below 2, with 1 to 3
    // branches and three chances in five of capturing; at depth 2 only atoms are left, which ends
    // the recursion.
    Sequence sequence(int depth) {
        Sequence items(static_cast<std::size_t>(1 + below(4)));
        for (Item& item : items) {
            if (depth < 2 && below(4) == 0) {
                item.capturing = below(5) < 3;
                item.branches.resize(static_cast<std::size_t>(1 + below(3)));
                for (Sequence& branch : item.branches) {
                    branch = sequence(depth + 1);
                }
            } else {
                item.atom = below(static_cast<int>(atoms().size()));
            }
            if (below(5) < 2) {
                quantify(item);
            }
        }
        return items;
    }

    void quantify(Item& item) {
        const int n = below(3);
        // m is 1 to 3 above n, so the form with two bounds always leaves a real choice: n = 1 and
        // a draw of 2 give m = 4 and "{1,4}". The exact form uses n + 1, so "{0}" does not occur.
        const int m = n + 1 + below(3);
        switch (below(6)) {
            case 0:
                item.minimum = 0, item.maximum = -1, item.quantifier = "*";
                break;
            case 1:
                item.minimum = 1, item.maximum = -1, item.quantifier = "+";
                break;
            case 2:
                item.minimum = 0, item.maximum = 1, item.quantifier = "?";
                break;
            case 3:
                item.minimum = n + 1, item.maximum = n + 1,
                item.quantifier = "{" + std::to_string(n + 1) + "}";
                break;
            case 4:
                item.minimum = n, item.maximum = -1, item.quantifier = "{" + std::to_string(n) + ",}";
                break;
            default:
                item.minimum = n, item.maximum = m;
                item.quantifier = "{" + std::to_string(n) + "," + std::to_string(m) + "}";
                break;
        }
    }

    // Builds a text by walking the pattern: it picks a count within the bounds, then a branch or a
    // byte for each round. An unbounded item gets at most three rounds above its minimum, which
    // keeps the texts short.
    std::string sample(const Sequence& items) {
        std::string text;
        for (const Item& item : items) {
            const int extra = item.maximum < 0 ? 3 : item.maximum - item.minimum;
            const int count = item.minimum + (extra > 0 ? below(extra + 1) : 0);
            for (int i = 0; i < count; ++i) {
                if (item.atom >= 0) {
                    // Only bytes from kAlphabet are candidates, which also holds for negated
                    // classes and '.', so samples contain no line feed. If an atom shared no byte
                    // with the alphabet it would add nothing, since below(0) would divide by zero.
                    std::string members;
                    for (const char c : kAlphabet) {
                        if (atoms()[static_cast<std::size_t>(item.atom)]
                                .bytes[static_cast<unsigned char>(c)]) {
                            members += c;
                        }
                    }
                    if (!members.empty()) {
                        text += members[static_cast<std::size_t>(below(static_cast<int>(members.size())))];
                    }
                } else {
                    text += sample(item.branches[static_cast<std::size_t>(
                        below(static_cast<int>(item.branches.size())))]);
                }
            }
        }
        return text;
    }

    std::string noise(int maxLength) {
        std::string text;
        for (int i = below(maxLength + 1); i > 0; --i) {
            text += kAlphabet[static_cast<std::size_t>(below(static_cast<int>(kAlphabet.size())))];
        }
        return text;
    }

    // Deletes or replaces one byte, which often turns a text that matches into one that just
    // fails. The replacement can happen to be the same byte. An empty text has nothing to change,
    // so it becomes up to three bytes of noise.
    std::string mutate(std::string text) {
        if (text.empty()) {
            return noise(3);
        }
        const auto at = static_cast<std::size_t>(below(static_cast<int>(text.size())));
        if (below(2) == 0) {
            text.erase(at, 1);
        } else {
            text[at] = kAlphabet[static_cast<std::size_t>(below(static_cast<int>(kAlphabet.size())))];
        }
        return text;
    }

private:
    std::mt19937 m_random;
};

// What the analysis needs to know about a piece of pattern: the bytes it can begin with, and
// whether it can match without taking one.
struct Facts {
    ByteSet first = ByteSet(256);
    bool nullable = false;
};

// The two overloads call each other, groups asking about branches and branches about items, so one
// has to be declared in advance.
Facts factsOf(const Sequence& items);

Facts factsOf(const Item& item) {
    Facts facts;
    if (item.atom >= 0) {
        facts.first = atoms()[static_cast<std::size_t>(item.atom)].bytes;
    } else {
        for (const Sequence& branch : item.branches) {
            const Facts b = factsOf(branch);
            unite(facts.first, b.first);
            facts.nullable = facts.nullable || b.nullable;
        }
    }
    // A minimum of 0 makes any item skippable: "[cd]?" can begin with 'c' or 'd' and may take
    // nothing. A group is skippable as well when one of its branches is.
    facts.nullable = facts.nullable || item.minimum == 0;
    return facts;
}

Facts factsOf(const Sequence& items) {
    Facts facts;
    facts.nullable = true;
    // Collects first bytes up to and including the first item that cannot be skipped. "a?b" can
    // begin with 'a' or 'b', and whatever comes after the 'b' no longer matters. An empty sequence
    // stays nullable.
    for (const Item& item : items) {
        const Facts f = factsOf(item);
        unite(facts.first, f.first);
        if (!f.nullable) {
            facts.nullable = false;
            break;
        }
    }
    return facts;
}

// The set is passed by value, because the function changes its copy while it walks from the last
// item to the first.
bool deterministic(const Sequence& items, ByteSet follow);

// Also numbers the capturing groups and notes which of them lie outside every repetition.
bool deterministic(const Item& item, const ByteSet& follow) {
    // The copy has a count of exactly one, so that nullable below speaks about the element itself.
    // With the item's own bounds, each "?" or "*" would look nullable and be rejected.
    Item element = item;
    element.minimum = element.maximum = 1;
    const Facts inner = factsOf(element);
    if (inner.nullable) {
        return false;  // also keeps empty groups away from the node after a repetition
    }
    ByteSet innerFollow = follow;
    // With a variable count, the next byte has to decide between another round and going on. "\w+"
    // followed by "\d" is rejected, because a digit could mean either. A fixed count such as "{2}"
    // leaves no such decision and needs no check.
    if (item.minimum != item.maximum && intersects(inner.first, follow)) {
        return false;
    }
    // When the element can come round again, the end of a branch may be followed by the element's
    // own first bytes too. In "(?:ab*)+q" the 'b*' must therefore be told apart from both 'a' and
    // 'q'.
    if (item.maximum != 1) {
        unite(innerFollow, inner.first);
    }
    if (item.atom >= 0) {
        return true;
    }
    // Compares each pair of branches once. If two share a first byte, as "[cd]" and "[c-d]" do,
    // the engine would stay with the left one while Python could return to the right one.
    for (std::size_t i = 0; i < item.branches.size(); ++i) {
        const Facts fi = factsOf(item.branches[i]);
        for (std::size_t j = i + 1; j < item.branches.size(); ++j) {
            if (intersects(fi.first, factsOf(item.branches[j]).first)) {
                return false;
            }
        }
        if (!deterministic(item.branches[i], innerFollow)) {
            return false;
        }
    }
    return true;
}

bool deterministic(const Sequence& items, ByteSet follow) {
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (!deterministic(*it, follow)) {
            return false;
        }
        // The item becomes part of what follows its left neighbour. In "ab?q" the set is 'q' after
        // the last item, then 'b' and 'q' after the optional one, and 'a' is checked against both.
        // An item that cannot be skipped hides everything behind it, so the set is emptied first.
        const Facts f = factsOf(*it);
        if (!f.nullable) {
            follow.assign(256, false);
        }
        unite(follow, f.first);
    }
    return true;
}

// Writes the pattern text and numbers the capturing groups on the way. Only groups outside
// repetitions go into comparable: the engine keeps the first round's text, as "(?:(\d)x)+" shows
// in searchCases(), while Python keeps the last.
void spell(Sequence& items, std::string& out, int& groups, bool repeated, std::vector<int>& comparable) {
    for (Item& item : items) {
        // An item with the maximum 1 is not a repetition here, so a group under "?" is still
        // compared; it either took part once or not at all. Once true, the flag is handed down to
        // all nested items.
        const bool inside = repeated || item.maximum != 1;
        if (item.atom >= 0) {
            out += atoms()[static_cast<std::size_t>(item.atom)].spelling;
        } else {
            if (item.capturing) {
                // The number is given before the branches are spelled, so an outer group comes
                // before the groups inside it, in the order of the opening parentheses that both
                // engines count by.
                item.number = ++groups;
                if (!inside) {
                    comparable.push_back(item.number);
                }
            }
            out += item.capturing ? "(" : "(?:";
            for (std::size_t b = 0; b < item.branches.size(); ++b) {
                out += b == 0 ? "" : "|";
                spell(item.branches[b], out, groups, inside, comparable);
            }
            out += ")";
        }
        out += item.quantifier;
    }
}

// Patterns and texts contain backslashes and tabs; as hex digits they need no escaping in the
// Python script. 'a' becomes "61". The casts keep a negative char from giving a negative index.
std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

// One pattern with its texts. groups counts all capturing groups, and comparable holds the numbers
// of those whose spans may be compared.
struct CorpusPattern {
    std::string pattern;
    int groups = 0;
    std::vector<int> comparable;
    std::vector<std::string> texts;
};

TEST(CompiledRegex, AgreesWithPythonOnDeterministicPatterns) {
    PatternGenerator generator(20240611);
    std::vector<CorpusPattern> corpus;
    // Ambiguous patterns are thrown away, so many attempts may be needed for 500 entries. The
    // limit on attempts ends the loop even if the generator stops producing usable ones, and the
    // size check after it then fails.
    for (int attempts = 0; corpus.size() < 500 && attempts < 200000; ++attempts) {
        Sequence items = generator.sequence(0);
        // Nothing follows the last item of a pattern, hence the empty set.
        if (!deterministic(items, ByteSet(256))) {
            continue;
        }
        CorpusPattern entry;
        const bool anchorStart = generator.below(5) == 0;
        const bool anchorEnd = generator.below(5) == 0;
        // The anchors can be added as plain text because the top level is a single sequence: there
        // is no '|' outside a group that would limit '^' to the first alternative.
        entry.pattern = anchorStart ? "^" : "";
        spell(items, entry.pattern, entry.groups, false, entry.comparable);
        entry.pattern += anchorEnd ? "$" : "";
        // Each round adds a sample, the same sample within noise, and a damaged one. With the
        // final piece of pure noise that makes 13 texts per pattern, 6500 in all.
        for (int t = 0; t < 4; ++t) {
            const std::string sample = generator.sample(items);
            entry.texts.push_back(sample);
            entry.texts.push_back(generator.noise(3) + sample + generator.noise(3));
            entry.texts.push_back(generator.mutate(generator.noise(2) + sample));
        }
        entry.texts.push_back(generator.noise(8));
        corpus.push_back(std::move(entry));
    }
    ASSERT_EQ(corpus.size(), 500U);

    std::ostringstream script;
    script << "import re\ncases = [\n";
    for (const CorpusPattern& entry : corpus) {
        script << "  ('" << hex(entry.pattern) << "', [";
        for (const std::string& text : entry.texts) {
            script << "'" << hex(text) << "',";
        }
        script << "]),\n";
    }
    // One line per text: whole match (0/1), the search span (or '-'), then the span of every group of
    // the search match (-1 -1 when it took no part).
    script << "]\n"
              "out = []\n"
              "for p, texts in cases:\n"
              "    rx = re.compile(bytes.fromhex(p))\n"
              "    for t in texts:\n"
              "        t = bytes.fromhex(t)\n"
              "        m = rx.search(t)\n"
              "        line = ['1' if rx.fullmatch(t) else '0']\n"
              "        if m is None or m.start() >= len(t):\n"
              "            line.append('-')\n"
              "        else:\n"
              "            line += ['%d %d' % m.span()] + ['%d %d' % m.span(g) for g in range(1, rx.groups + "
              "1)]\n"
              "        out.append(' '.join(line))\n"
              "print('\\n'.join(out))\n";
    // Python runs once for the whole corpus and its output is read back line by line, so the loops
    // below have to visit patterns and texts in the order in which they were written to the
    // script.
    std::istringstream results(kr::test::runPython(script.str()));

    int compared = 0;
    int found = 0;
    int whole = 0;
    for (const CorpusPattern& entry : corpus) {
        auto expression = compileOk(entry.pattern);
        ASSERT_TRUE(expression);
        ASSERT_EQ(rx::subExpCount(*expression), entry.groups + 1) << entry.pattern;
        for (const std::string& text : entry.texts) {
            std::string line;
            ASSERT_TRUE(std::getline(results, line)) << "python gave fewer results";
            std::istringstream fields(line);
            // Read as a string because it is either '-' or the start of the span.
            std::string first;
            int full = 0;
            fields >> full >> first;
            const auto where = [&] {
                return "pattern '" + entry.pattern + "' text '" + text + "' python: " + line;
            };

            EXPECT_EQ(rx::match(*expression, text.c_str()), full == 1) << where();
            whole += full;

            const char* begin = nullptr;
            const char* end = nullptr;
            const bool ours =
                rx::searchRange(*expression, text.data(), text.data() + text.size(), &begin, &end);
            ++compared;
            // The script also writes '-' for a match that starts at the end of the text, such as
            // an empty one there, because the engine's search begins no match at that position.
            if (first == "-") {
                EXPECT_FALSE(ours) << where();
                continue;
            }
            ++found;
            ASSERT_TRUE(ours) << where();
            int pyEnd = 0;
            fields >> pyEnd;
            EXPECT_EQ(begin - text.data(), std::stoi(first)) << where();
            EXPECT_EQ(end - text.data(), pyEnd) << where();
            // The line holds the spans of all groups in order, so all are read first; group g is
            // then found at index g - 1.
            std::vector<std::pair<int, int>> spans;
            for (int g = 1; g <= entry.groups; ++g) {
                int gb = 0;
                int ge = 0;
                fields >> gb >> ge;
                spans.emplace_back(gb, ge);
            }
            for (const int g : entry.comparable) {
                const auto [gb, ge] = spans[static_cast<std::size_t>(g - 1)];
                rx::SubExp sub;
                ASSERT_TRUE(rx::getSubExp(*expression, g, &sub));
                // Python reports -1 for a group that took no part, where the engine leaves begin
                // null. The length is compared only for groups that did.
                if (gb < 0) {
                    EXPECT_EQ(sub.begin, nullptr) << "group " << g << " " << where();
                } else {
                    EXPECT_EQ(sub.begin - text.data(), gb) << "group " << g << " " << where();
                    EXPECT_EQ(sub.length, ge - gb) << "group " << g << " " << where();
                }
            }
        }
    }
    // The corpus exercises both outcomes in earnest.
    EXPECT_GT(found, compared / 3);
    EXPECT_GT(whole, compared / 10);
    EXPECT_LT(found, compared);
}

}  // namespace
