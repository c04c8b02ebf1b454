/*
 * Exercises localized strings from parsing to output: text is split into a list of text, argument
 * and nested-string nodes, arguments fill the placeholders, and the list is flattened into code
 * points or UTF-8. Small helpers turn a string into its rendered text or a readable sketch of its
 * nodes, and the tests compare against those. Much of the attention goes to sharing, since
 * copying, assigning and shortening treat the nodes differently. Number output depends on a region
 * that the process takes once, so those checks run in forked children that send their text back
 * through a pipe.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/files/Archon.h"
#include "engine/localization/ArgumentNode.h"
#include "engine/localization/LStringNode.h"
#include "engine/localization/TextNode.h"
#include "engine/localization/lstring.h"
#include "platform/str/EncodedString.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/TempDir.h"

namespace {

using engine::Archon;
using engine::localization::ArgumentNode;
using engine::localization::ArgumentValue;
using engine::localization::FormatOptions;
using engine::localization::LocaleNode;
using engine::localization::lstring;
using engine::localization::LStringNode;
using engine::localization::TextNode;

// Meant for ASCII, since each char is widened as it stands. The braces select the iterator-range
// constructor, because iterators do not convert to std::uint32_t.
std::vector<std::uint32_t> codePoints(const std::string& ascii) {
    return {ascii.begin(), ascii.end()};
}

// Gives one character per code point, with '?' for anything above 0x7F, so the size of the result
// can be compared with getLength().
std::string asciiOf(const std::vector<std::uint32_t>& text) {
    std::string out;
    for (std::uint32_t c : text) {
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return out;
}

std::string rendered(const lstring& s) {
    std::vector<std::uint32_t> out;
    s.appendTo(out);
    return asciiOf(out);
}

// The node list as text: T[...] for a text node, A<index> (with =value when set), L{...} for a
// nested string.
std::string structure(const lstring& s) {
    std::string out;
    for (const auto& node : s.getNodes()) {
        // Each node is tested for its exact class, so the order of the branches does not matter.
        if (const auto* text = TextNode::exact_cast(node.get())) {
            out += "T[" + asciiOf(text->getText()) + "]";
        } else if (const auto* argument = ArgumentNode::exact_cast(node.get())) {
            out += "A" + std::to_string(argument->getIndex());
            // An unset placeholder prints as "A1" and one set to empty text as "A1=", which keeps
            // the two states apart although both render as nothing.
            if (argument->getValue()) {
                std::vector<std::uint32_t> value;
                argument->getValue()->appendTo(value);
                out += "=" + asciiOf(value);
            }
        } else if (const auto* nested = LStringNode::exact_cast(node.get())) {
            out += "L{" + structure(nested->getString()) + "}";
        }
    }
    return out;
}

TEST(lstringTest, ParsesPlaceholdersAndEscapes) {
    struct Case {
        std::string text;
        std::string nodes;
    };
    // A placeholder is "%" with all the digits after it, so "%12" is number 12 and "%007" is
    // number 7; a "%" without a digit stays text. Adjacent placeholders get an empty text node
    // between them. A backslash disappears only directly before "%".
    const std::vector<Case> cases = {
        {"", ""},
        {"plain", "T[plain]"},
        {"%", "T[%]"},
        {"50% off", "T[50% off]"},
        {"%a and %", "T[%a and %]"},
        {"end%", "T[end%]"},
        {"%1", "A1"},
        {"\\%1", "T[%1]"},
        {"a\\b\\", "T[a\\b\\]"},
        {"\\\\%1", "T[\\%1]"},  // of two backslashes before "%" only the second goes
        {"%1%2", "A1T[]A2"},
        {"%12", "A12"},
        {"%007 and %0", "A7T[ and ]A0"},
        {"%%1", "T[%]A1"},
        {"Score: %1 of %2 (100\\%)", "T[Score: ]A1T[ of ]A2T[ (100%)]"},
        {"%4294967297!", "A1T[!]"},  // the low 32 bits of a larger number
        {"%4294967295", "A-1"},      // read as unsigned, kept as a signed index
        {"x%3\\%4y", "T[x]A3T[%4y]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const lstring s = lstring::fromUtf8(c.text);
        EXPECT_EQ(structure(s), c.nodes);
        // Placeholders without a value count as zero, so the length matches what is rendered, not
        // the source text.
        EXPECT_EQ(s.getLength(), rendered(s).size());
    }
}

TEST(lstringTest, ArgumentsFillTheFirstPlaceholderOfTheirNumber) {
    lstring s = lstring::fromUtf8("%1 and %1, %2");
    // Only the first "%1" is filled; the second stays empty however often argument 1 is set, since
    // a new value replaces the old one.
    s.setArgument(1, "x");
    EXPECT_EQ(rendered(s), "x and , ");
    s.setArgument(1, "y");
    s.setArgument(2, std::int32_t{5});
    // A number with no placeholder is ignored. The nine code points below are "y", " and ", ", "
    // and "5": 1 + 5 + 2 + 1.
    s.setArgument(3, "nowhere");
    EXPECT_EQ(rendered(s), "y and , 5");
    EXPECT_EQ(s.getLength(), 9U);

    lstring pair = lstring::fromUtf8("%1%2");
    pair.setArgument(1, "a");
    pair.setArgument(2, "b");
    EXPECT_EQ(rendered(pair), "ab");

    // Placeholders inside a nested string belong to it alone.
    lstring inner = lstring::fromUtf8("<%1>");
    lstring outer = lstring::fromUtf8("[%1]");
    outer.setArgument(1, inner);
    // Replaces the whole nested string. Had the search gone into it, the result would be "[<z>]".
    outer.setArgument(1, "z");
    EXPECT_EQ(rendered(outer), "[z]");
    outer.setArgument(1, inner);
    inner.setArgument(1, "later");
    EXPECT_EQ(rendered(outer), "[<>]") << "the argument holds a copy";

    // UTF-8 arguments are decoded up to their first ill-formed sequence.
    lstring utf8 = lstring::fromUtf8("%1");
    // 0xC0 cannot start a well-formed sequence, so decoding ends there and the "!" after it is
    // lost too. The code points are compared directly because rendered() would show the accented
    // letter as '?'.
    utf8.setArgument(1, "caf\xC3\xA9\xC0!");
    std::vector<std::uint32_t> out;
    utf8.appendTo(out);
    EXPECT_EQ(out, (std::vector<std::uint32_t>{'c', 'a', 'f', 0xE9}));
    EXPECT_EQ(utf8.toUtf8String(), "caf\xC3\xA9");
}

TEST(lstringTest, CopiesKeepArgumentsApartAndAssignmentSharesThem) {
    lstring source = lstring::fromUtf8("Hi %1!");
    source.setArgument(1, "Ann");
    const lstring copy(source);
    // Filling one copy must not reach the source or the other copy, so each needs its own argument
    // node, already carrying "Ann".
    lstring filled(source);
    filled.setArgument(1, "Bob");
    EXPECT_EQ(rendered(source), "Hi Ann!");
    EXPECT_EQ(rendered(copy), "Hi Ann!");
    EXPECT_EQ(rendered(filled), "Hi Bob!");
    // Text nodes are shared, argument nodes cloned.
    EXPECT_EQ(copy.getNodes()[0], source.getNodes()[0]);
    EXPECT_NE(copy.getNodes()[1], source.getNodes()[1]);

    lstring assigned;
    // Unlike the copy constructor, assignment leaves both strings pointing at the same argument
    // nodes, so a value set through one shows in the other.
    assigned = source;
    assigned.setArgument(1, "Cy");
    EXPECT_EQ(rendered(source), "Hi Cy!") << "assignment shares argument nodes too";
    EXPECT_FALSE(assigned.isInvalid());
}

TEST(lstringTest, ResizeKeepsTheFirstCodePoints) {
    struct Case {
        std::size_t count;
        std::string text;
    };
    // "ab" + argument "cde" + empty argument + "fg" + nested "h" + "<i>"
    const std::vector<Case> cases = {
        {0, ""},
        {1, "a"},
        {2, "ab"},
        {4, "abcd"},
        {5, "abcde"},
        {6, "abcdef"},
        {8, "abcdefgh"},
        {9, "abcdefgh<"},
        {11, "abcdefgh<i>"},
        {12, "abcdefgh<i>"},
        {static_cast<unsigned int>(-1), "abcdefgh<i>"},
    };
    // A new string is built for every count, since resize() cuts in place. The pieces end at 2, 5,
    // 7, 8 and 11 code points: a count of 4 keeps two characters of the argument "cde", and 9
    // reaches the first character of the argument inside the nested string. Counts beyond 11
    // change nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        lstring s = lstring::fromUtf8("ab%1%2fg%3");
        s.setArgument(1, "cde");
        lstring nested = lstring::fromUtf8("h%1");
        nested.setArgument(1, "<i>");
        s.setArgument(3, nested);
        s.resize(c.count);
        EXPECT_EQ(rendered(s), c.text);
        EXPECT_EQ(s.getLength(), c.text.size());
    }
    // Removed placeholders can no longer be set.
    lstring s = lstring::fromUtf8("a%1b%2");
    s.resize(2);
    EXPECT_EQ(structure(s), "T[a]A1T[b]A2") << "the total never passed the count";
    // "a" uses up the count, so "b" is emptied and the placeholder after it removed, while the
    // empty placeholder before it survives. Argument 2 then has nowhere to go, but argument 1 can
    // still be set, and the text grows to two characters because the count is no lasting limit.
    s.resize(1);
    s.setArgument(2, "x");
    s.setArgument(1, "y");
    EXPECT_EQ(rendered(s), "ay");
    EXPECT_EQ(structure(s), "T[a]A1=yT[]");
}

// Text nodes are shared by copies, and every node by assignment: shortening one string must leave
// the text of the others whole.
TEST(lstringTest, ResizeNeverShortensTextSharedWithAnotherString) {
    lstring source = lstring::fromUtf8("Hello %1 world");
    source.setArgument(1, "big");
    const lstring copy(source);
    lstring assigned;
    assigned = source;
    lstring outer = lstring::fromUtf8("<%1>");
    outer.setArgument(1, source);
    const lstring outerCopy(outer);

    lstring shortened(source);
    shortened.resize(3);
    EXPECT_EQ(rendered(shortened), "Hel");
    EXPECT_EQ(rendered(source), "Hello big world");
    EXPECT_EQ(rendered(copy), "Hello big world");

    // Eight code points are "Hello " and two of "big", so the cut falls inside the argument node
    // that source also holds. It has to be replaced in this string and not changed in place.
    assigned.resize(8);
    EXPECT_EQ(rendered(assigned), "Hello bi");
    EXPECT_EQ(rendered(source), "Hello big world") << "the argument node was shared by assignment";

    // The same in the other direction: cutting the original must leave its earlier copies whole.
    source.resize(1);
    EXPECT_EQ(rendered(source), "H");
    EXPECT_EQ(rendered(copy), "Hello big world");
    EXPECT_EQ(rendered(shortened), "Hel");

    lstring outerAssigned;
    outerAssigned = outer;
    // One code point goes to "<" and three to the nested string, so the cut happens one level
    // down, in nodes that outer still uses. outer also keeps the full text after source was cut,
    // having taken its own copy before.
    outerAssigned.resize(4);
    EXPECT_EQ(rendered(outerAssigned), "<Hel");
    EXPECT_EQ(rendered(outer), "<Hello big world>");
    EXPECT_EQ(rendered(outerCopy), "<Hello big world>");
}

TEST(lstringTest, ConvertsFromAndToEncodedText) {
    // The three bytes after the placeholder are U+20AC, which the sketch shows as '?'. The unset
    // placeholder adds nothing to the UTF-8 output.
    const lstring fromEncoded(platform::str::EncodedString(
        std::vector<std::uint8_t>{'%', '1', 0xE2, 0x82, 0xAC}, platform::str::encodingUtf8));
    EXPECT_EQ(structure(fromEncoded), "A1T[?]");
    EXPECT_EQ(fromEncoded.toUtf8String(), "\xE2\x82\xAC");
    EXPECT_TRUE(lstring(platform::str::EncodedString()).getNodes().empty());
    EXPECT_EQ(lstring().toUtf8String(), "");
    EXPECT_EQ(lstring().getLength(), 0U);

    // Bytes above 0x7F read as the Latin-1 characters of their numbers.
    const lstring bytes = lstring::fromBytes("a\xE9%1");
    std::vector<std::uint32_t> out;
    bytes.appendTo(out);
    EXPECT_EQ(out, (std::vector<std::uint32_t>{'a', 0xE9}));
    EXPECT_EQ(bytes.toUtf8String(), "a\xC3\xA9");

    // Text beyond UTF-8's reach (a surrogate code point) has no UTF-8 form.
    const std::vector<std::uint32_t> surrogate = {'a', 0xD800};
    // One code point that cannot be encoded empties the whole result, including the valid "a"
    // before it.
    EXPECT_EQ(lstring::fromCodePoints(surrogate).toUtf8String(), "");
}

TEST(lstringTest, KeysReadTheLocalizationTable) {
    const kr::test::TempDir dir;
    const auto db = kr::test::FolderArchonDb::mountFolder("lstringkeys", dir.path());
    ASSERT_TRUE(db);
    db->addLocalizedString("greeting", codePoints("Hello, %1!"));
    // A std::string given to the constructor is a key to look up, whereas fromUtf8() takes the
    // text itself. The placeholder comes from the table's entry, and an unknown key gives a string
    // without nodes.
    lstring s(std::string("greeting"));
    s.setArgument(1, "you");
    EXPECT_EQ(rendered(s), "Hello, you!");
    EXPECT_TRUE(lstring(std::string("no such key")).getNodes().empty());
}

// A table of strings with placeholders and numbers, formatted in a child process whose registry is
// initialised with the region, since the process-wide registry takes its region once.
std::string formattedInRegion(Archon::Region region, const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "pipe";
        return {};
    }
    // The child gets its own copy of the process, so initialising the registry there leaves this
    // one untouched and the next region can start afresh. The parent must not have initialised it
    // earlier; the child checks for that and sends a message in place of the table. Expectations
    // failing inside body would be lost with the child, so body returns text for the parent to
    // compare.
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        Archon::instance().initialize(Archon::Language::English, Archon::Language::English, region, "");
        const std::string text =
            Archon::instance().getRegion() == region ? body() : "registry initialised before";
        const char* at = text.data();
        std::size_t left = text.size();
        // write() may accept only part of the text, so the rest is sent again from where it
        // stopped.
        while (left > 0) {
            const ssize_t written = write(fds[1], at, left);
            if (written <= 0) {
                _exit(2);
            }
            at += written;
            left -= static_cast<std::size_t>(written);
        }
        // _exit() skips exit handlers and does not flush buffers inherited from the parent, which
        // could otherwise print test output twice.
        _exit(0);
    }
    // The parent has to give up its own write end, or read() would never report the end of the
    // data.
    close(fds[1]);
    std::string text;
    char buffer[256];
    // The pipe is drained before waiting for the child: with a full pipe the child would block in
    // write() while the parent blocked in waitpid().
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Catches a child that crashed or left with 2 after a failed write, even if some text arrived.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return text;
}

TEST(lstringTest, NumbersFollowTheRegionOfTheRegistry) {
    // Runs inside the child after the registry has its region, so both setting the arguments and
    // writing them out see that region.
    const auto table = [] {
        std::string out;
        const auto line = [&out](lstring s) { out += s.toUtf8String() + "\n"; };
        lstring score = lstring::fromUtf8("Score: %1 of %2 (100\\%)");
        score.setArgument(1, std::int32_t{3});
        score.setArgument(2, 1234.5F);
        line(score);
        lstring signs = lstring::fromUtf8("%1 / %2 / %3");
        FormatOptions plus;
        plus.plus_sign = true;
        signs.setArgument(1, 2.5F, plus);
        signs.setArgument(2, std::int32_t{0}, plus);
        FormatOptions precise;
        precise.precision = 3;
        // -0.0625 at three decimals is an exact tie and rounds to the even digit, giving -0.062.
        signs.setArgument(3, -0.0625, precise);
        line(signs);
        lstring scientific = lstring::fromUtf8("%1 m");
        FormatOptions sci;
        sci.scientific = true;
        scientific.setArgument(1, 2.5F, sci);
        line(scientific);
        lstring nested = lstring::fromUtf8("[%1]");
        lstring price = lstring::fromUtf8("%1 EUR");
        // The number sits one level down, which shows that the region's decimal mark reaches
        // nested strings too.
        price.setArgument(1, ArgumentValue{9.99});
        nested.setArgument(1, price);
        line(nested);
        // The point here belongs to the text, not to a number, so it stays a point even where
        // decimals take a comma.
        lstring integers = lstring::fromUtf8("%1.%2");
        integers.setArgument(1, std::uint64_t{12});
        integers.setArgument(2, std::int16_t{-4});
        line(integers);
        return out;
    };
    // Between the regions only the decimal mark of fixed numbers differs: a comma for FR and DE, a
    // point for US and JP. Integers and the scientific number read the same in all four.
    EXPECT_EQ(formattedInRegion(Archon::Region::FR, table),
              "Score: 3 of 1234,50 (100%)\n+2,50 / +0 / -0,062\n2.50e+00 m\n[9,99 EUR]\n12.-4\n");
    EXPECT_EQ(formattedInRegion(Archon::Region::DE, table),
              "Score: 3 of 1234,50 (100%)\n+2,50 / +0 / -0,062\n2.50e+00 m\n[9,99 EUR]\n12.-4\n");
    EXPECT_EQ(formattedInRegion(Archon::Region::US, table),
              "Score: 3 of 1234.50 (100%)\n+2.50 / +0 / -0.062\n2.50e+00 m\n[9.99 EUR]\n12.-4\n");
    EXPECT_EQ(formattedInRegion(Archon::Region::JP, table),
              "Score: 3 of 1234.50 (100%)\n+2.50 / +0 / -0.062\n2.50e+00 m\n[9.99 EUR]\n12.-4\n");
}

TEST(lstringTest, ClassInformationHangsAsTheTreeSays) {
    using engine::class_base;
    EXPECT_STREQ(lstring::staticClassInfo().m_name, "engine::localization::lstring");
    // Bases are compared by address, which requires each class to hand out one and the same
    // class_info object. lstring hangs directly under class_base and is not itself a LocaleNode.
    EXPECT_EQ(lstring::staticClassInfo().m_base, &class_base::staticClassInfo());
    EXPECT_EQ(LocaleNode::staticClassInfo().m_base, &class_base::staticClassInfo());
    for (const engine::casting::class_info* node :
         {&TextNode::staticClassInfo(), &ArgumentNode::staticClassInfo(), &LStringNode::staticClassInfo()}) {
        EXPECT_EQ(node->m_base, &LocaleNode::staticClassInfo());
    }
    const lstring s = lstring::fromUtf8("a%1");
    // Node 1 is the argument "%1": fast_cast accepts it as its base LocaleNode but gives null for
    // the sibling class TextNode.
    EXPECT_NE(LocaleNode::fast_cast(s.getNodes()[1].get()), nullptr);
    EXPECT_EQ(TextNode::fast_cast(s.getNodes()[1].get()), nullptr);
}

}  // namespace
