/*
 * Checks how JSON text becomes a tree of JsonObject nodes, using Jansson for what may load and
 * Python for what the values should be. Loading hands out an id, the id leads to the root node,
 * and releasing the id ends the document; the Document class ties that sequence to a scope. Two
 * recursive writers turn a tree into text, one exact to the byte and bit for comparison with
 * Python, one short for the selector tables. The remaining tests fix the rules for missing
 * members, typed reads and the numbering of documents, whose counter is shared by the whole
 * process.
 */
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <sstream>

#include <gtest/gtest.h>
#include <jansson.h>
#include <unistd.h>

#include "platform/serialization/JsonObject.h"
#include "tests/support/Python.h"

namespace {

using platform::serialization::JsonObject;

// A loaded document, released when the test ends.
class Document {
public:
    // A text that does not load is not reported here: the id becomes 0 and root() returns null.
    // Tests therefore check root() before they walk the tree.
    explicit Document(const std::string& text, const std::vector<std::string>& selectors = {}) {
        platform::serialization::loadJsonDocument(text, selectors, m_id);
    }
    // Two copies would hold one id, and the first to be destroyed would release the document under
    // the other.
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    ~Document() { platform::serialization::releaseJsonDocument(m_id); }

    [[nodiscard]] unsigned id() const { return m_id; }
    // The node belongs to the loaded document, so the pointer must not be used after this object
    // is gone.
    [[nodiscard]] const JsonObject* root() const { return platform::serialization::getJsonDocument(m_id); }

private:
    unsigned m_id = 0;
};

// Gives Jansson's own verdict for comparison. c_str() hands over a C string, so reading ends at
// the first NUL byte. json_decref() accepts the null pointer of a failed load.
[[nodiscard]] bool janssonAccepts(const std::string& text, std::size_t flags) {
    json_error_t error;
    json_t* value = json_loads(text.c_str(), flags, &error);
    json_decref(value);
    return value != nullptr;
}

// Where the two verdicts differ, a flag decides: a repeated key loads only without flags, trailing
// text only with them.
struct VerdictCase {
    const char* what;
    std::string text;
    bool loads;
    bool loadsWithoutFlags;  // Jansson's verdict with no flags, to show which flag decides
};

TEST(JsonObject, LoadsExactlyWhatJanssonAcceptsWithItsDocumentedFlags) {
    // Jansson limits how deeply arrays may nest; the two texts lie well to either side of that
    // limit.
    const std::string deep = std::string(500, '[') + std::string(500, ']');
    const std::string tooDeep = std::string(100000, '[') + std::string(100000, ']');
    // The texts with a NUL byte give their length because a string built from a bare literal would
    // end at that byte. "[1]" followed by a NUL is complete and loads; in "[1", NUL, "]" the
    // reader sees only "[1" and fails.
    const std::vector<VerdictCase> cases = {
        {"object", R"({"a": 1})", true, true},
        {"array", "[1, 2]", true, true},
        {"repeated key", R"({"a": 1, "a": 2})", false, true},
        {"repeated key in a nested object", R"([{"k": 1, "k": 1}])", false, true},
        {"same key in two objects", R"({"a": {"a": 1}, "b": {"a": 2}})", true, true},
        {"trailing text", "[1, 2] trailing", true, false},
        {"a second value", "{} {}", true, false},
        {"text after a NUL", std::string("[1]\0garbage", 11), true, true},
        {"a NUL inside the value", std::string("[1\0]", 4), false, false},
        {"lone number", "5", false, false},
        {"lone string", "\"x\"", false, false},
        {"lone null", "null", false, false},
        {"empty text", "", false, false},
        {"only white space", "  \n", false, false},
        {"truncated", "[1, 2", false, false},
        {"trailing comma", "[1,]", false, false},
        {"single quotes", "['a']", false, false},
        {"largest 64-bit integer", "[9223372036854775807]", true, true},
        {"integer above 64 bits", "[9223372036854775808]", false, false},
        {"integer below 64 bits", "[-9223372036854775809]", false, false},
        {"real out of range", "[1e400]", false, false},
        {"invalid UTF-8", "[\"\xff\"]", false, false},
        {"escaped NUL in a string", R"(["a\u0000b"])", false, false},
        {"500 levels deep", deep, true, true},
        {"100000 levels deep", tooDeep, false, false},
    };
    const std::size_t flags = JSON_REJECT_DUPLICATES | JSON_DISABLE_EOF_CHECK;
    // The table holds for just these two flags, 1 and 2 together, so the test stops if the
    // combination has another value.
    ASSERT_EQ(flags, 3U);
    for (const VerdictCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(janssonAccepts(c.text, flags), c.loads);
        EXPECT_EQ(janssonAccepts(c.text, 0), c.loadsWithoutFlags);
        const Document document(c.text);
        EXPECT_EQ(document.id() != 0, c.loads);
        EXPECT_EQ(document.root() != nullptr, c.loads);
    }
}

// Integers are cut to 32 bits and not clamped: 4294967297 is 2^32 + 1 and reads as 1, 2147483648
// reads as -2147483648, and the largest 64-bit integer reads as -1.
TEST(JsonObject, IntegersKeepTheirLow32Bits) {
    const std::string values =
        "[4294967297, -1, 2147483647, 2147483648, -2147483649, 9223372036854775807, "
        "-9223372036854775808, 0, 123456789012]";
    // Shifting up by 2^31, taking the remainder by 2^32 and shifting back gives the signed low 32
    // bits. Python's remainder is not negative for a negative number, so -2147483649 correctly
    // becomes 2147483647.
    const std::string expected = kr::test::runPython(
        "import json\n"
        "print(' '.join(str((v + 2**31) % 2**32 - 2**31) for v in json.loads('" +
        values + "')))\n");
    const Document document(values);
    ASSERT_NE(document.root(), nullptr);
    std::ostringstream got;
    for (const auto& item : document.root()->getChildren()) {
        int value = 99;
        EXPECT_TRUE(item->asInt(value));
        // Nothing has been written before the first value, so only later ones get a space in
        // front.
        got << (got.tellp() > 0 ? " " : "") << value;
    }
    EXPECT_EQ(got.str() + "\n", expected);
    // One value is checked without Python, so the test does not rest on the formula alone.
    int first = 0;
    ASSERT_TRUE(document.root()->getItem(0)->asInt(first));
    EXPECT_EQ(first, 1);
}

// One line per node, depth-first: the name and the value as bytes, so that Python can write the same.
void describe(const JsonObject& node, std::ostringstream& out) {
    const auto hex = [](const std::string& bytes) {
        std::string text;
        // The bytes are taken as unsigned because a negative char would be widened to eight hex
        // digits. "é" in UTF-8 becomes "c3a9".
        for (const unsigned char c : bytes) {
            std::array<char, 3> digits{};
            std::snprintf(digits.data(), digits.size(), "%02x", c);
            text += digits.data();
        }
        return text;
    };
    out << hex(node.getName()) << ' ';
    int i = 0;
    double d = 0;
    bool b = false;
    std::string s;
    if (node.isObject() || node.isArray()) {
        out << (node.isObject() ? "object " : "array ") << node.getArraySize() << '\n';
        for (const auto& child : node.getChildren()) {
            describe(*child, out);
        }
    } else if (!node.isValue()) {
        out << "null\n";
    } else if (node.asDouble(d)) {
        std::array<char, 17> bits{};
        // The bit pattern is compared instead of a decimal form, so rounding cannot hide a
        // difference and -0.0 stays apart from 0.0, as 8000000000000000. The buffer holds sixteen
        // digits and the terminator.
        std::snprintf(bits.data(), bits.size(), "%016llx",
                      static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(d)));
        out << "real " << bits.data() << '\n';
    } else if (node.asBool(b)) {
        out << (b ? "true\n" : "false\n");
    } else if (node.asString(s)) {
        out << "string " << hex(s) << '\n';
    } else if (node.asInt(i)) {
        out << "int " << i << '\n';
    }
}

TEST(JsonObject, TreeMatchesPythonsReadingOfTheSameText) {
    // In a raw string the escapes reach the parser undecoded, including the surrogate pair that
    // must become one character. 12345678901 does not fit into 32 bits and is expected as
    // -539222987 on both sides.
    const std::string text = R"({
        "name": "caf\u00e9 \ud83d\ude00 tab\t",
        "zeta": [1, -2.5, 1e-300, true, false, null, "", [], {}],
        "alpha": {"nested": {"deeper": [0.1, 12345678901, -0.0]}, "empty": ""},
        "mid": 3
    })";
    // The hook delivers members as pairs in the order of the text. The order of the type tests
    // counts here too: Obj is a list and Python's bool is an int, so the narrower type is asked
    // for first.
    const std::string script = R"PY(
import json, struct, sys
def hexs(s): return s.encode('utf-8').hex()
out = []
def walk(name, v):
    if isinstance(v, Obj):
        out.append('%s object %d' % (hexs(name), len(v)))
        for k, item in v: walk(k, item)
    elif isinstance(v, list):
        out.append('%s array %d' % (hexs(name), len(v)))
        for item in v: walk('_array_entry_', item)
    elif v is None: out.append(' null')
    elif isinstance(v, bool): out.append('%s %s' % (hexs(name), 'true' if v else 'false'))
    elif isinstance(v, int): out.append('%s int %d' % (hexs(name), (v + 2**31) % 2**32 - 2**31))
    elif isinstance(v, float): out.append('%s real %016x' % (hexs(name), struct.unpack('<Q', struct.pack('<d', v))[0]))
    else: out.append('%s string %s' % (hexs(name), hexs(v)))
class Obj(list): pass
walk('_root_', json.loads(sys.stdin.read(), object_pairs_hook=Obj))
print('\n'.join(out))
)PY";
    // printf with '%s' passes the backslashes on unchanged, where a text used as the format would
    // have them interpreted. The JSON arrives on standard input and the script as an argument.
    const std::string expected =
        kr::test::runCommand("printf '%s' " + kr::test::shellQuote(text) + " | " + kr::test::pythonPath() +
                             " -c " + kr::test::shellQuote(script))
            .output;
    // A Python run that failed would leave no output, and this stops the test before a misleading
    // comparison.
    ASSERT_FALSE(expected.empty());
    const Document document(text);
    ASSERT_NE(document.root(), nullptr);
    std::ostringstream got;
    describe(*document.root(), got);
    EXPECT_EQ(got.str(), expected);
}

struct SelectorCase {
    const char* what;
    const char* text;
    std::vector<std::string> selectors;
    const char* expected;  // the tree as describeShort writes it
};

// Writes a tree on one line, for example _root_:{x:3,y:[_array_entry_:1]}. Reals have no branch
// and would show only their name, so the selector table does without them.
std::string describeShort(const JsonObject& node) {
    std::string text = node.getName() + ":";
    int i = 0;
    bool b = false;
    std::string s;
    if (node.isObject() || node.isArray()) {
        text += node.isObject() ? "{" : "[";
        for (const auto& child : node.getChildren()) {
            // A comma is needed unless the text still ends with the bracket just opened.
            text += (text.back() == '{' || text.back() == '[' ? "" : ",") + describeShort(*child);
        }
        text += node.isObject() ? "}" : "]";
    } else if (!node.isValue()) {
        text += "null";
    } else if (node.asBool(b)) {
        text += b ? "true" : "false";
    } else if (node.asString(s)) {
        text += "\"" + s + "\"";
    } else if (node.asInt(i)) {
        text += std::to_string(i);
    }
    return text;
}

// An object that has a member named by a selector is replaced by that member's value but keeps its
// own name, and the result is treated the same way again. In {"x": {"t1": {"s1": "deep", "o": 1}}}
// x first becomes the inner object and then "deep"; the member o is lost.
TEST(JsonObject, SelectorsCollapseObjectsToTheSelectedValue) {
    // The order of this list carries no rank. With s1 before t1 in the text, s1 is taken although
    // t1 is listed first.
    const std::vector<std::string> ts = {"t1", "s1"};
    const std::vector<SelectorCase> cases = {
        {"a member object collapses to its selected value", R"({"x": {"t1": 3, "t2": 4}})", ts,
         "_root_:{x:3}"},
        {"the root collapses and keeps its name", R"({"t1": {"y": true}})", ts, "_root_:{y:true}"},
        {"the root collapses to a scalar", R"({"t1": 7, "z": 1})", ts, "_root_:7"},
        {"a selected object collapses again", R"({"x": {"t1": {"s1": "deep", "o": 1}}})", ts,
         "_root_:{x:\"deep\"}"},
        {"the first selector key in the text wins", R"({"x": {"s1": 1, "t1": 2}})", ts, "_root_:{x:1}"},
        {"array items collapse under their own name", R"([{"t1": 5}, {"t2": 6}])", ts,
         "_root_:[_array_entry_:5,_array_entry_:{t2:6}]"},
        {"keys compare case-sensitively", R"({"x": {"T1": 3}})", ts, "_root_:{x:{T1:3}}"},
        {"without selectors objects keep every member",
         R"({"x": {"t1": 3, "t2": 4}})",
         {},
         "_root_:{x:{t1:3,t2:4}}"},
        {"members keep the order of the text", R"({"b": 1, "a": 2, "c": 3})", ts, "_root_:{b:1,a:2,c:3}"},
        {"a selected null is a nameless null node", R"({"x": {"t1": null}})", ts, "_root_:{:null}"},
    };
    for (const SelectorCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Document document(c.text, c.selectors);
        ASSERT_NE(document.root(), nullptr);
        EXPECT_EQ(describeShort(*document.root()), c.expected);
    }
    // The node that replaces x has no name, yet getChild("x") still finds it, so lookup cannot go
    // by the name stored in the node.
    const Document collapsedNull(R"({"x": {"t1": null}})", ts);
    const JsonObject* x = collapsedNull.root()->getChild("x");
    ASSERT_NE(x, nullptr);
    // isNull() is false for a null written in the document, so the type is what shows that the
    // node has no value.
    EXPECT_FALSE(x->isNull());
    EXPECT_EQ(x->getType(), JsonObject::TypeNone);
}

TEST(JsonObject, MissingMembersAndItemsAnswerWithTheSharedNullNode) {
    const Document document(
        R"({"list": [1, 2], "gone": null, "n": 5, "s": "text", "b": false, "o": {"k": 1}})");
    const JsonObject* root = document.root();
    ASSERT_NE(root, nullptr);
    const JsonObject* list = root->getChild("list");
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isArray());
    EXPECT_EQ(list->getArraySize(), 2U);
    EXPECT_TRUE(list->getItem(5)->isNull());
    // Two items have the indexes 0 and 1, so 2 is the first one out of range. The answer is the
    // shared node itself, which makes comparing pointers valid.
    EXPECT_EQ(list->getItem(2), JsonObject::getNull());
    // A missing member gives the shared node from getChildOrNull() but a null pointer from
    // getChild(), so only the first result can be used without a check.
    EXPECT_EQ(root->getChildOrNull("missing"), JsonObject::getNull());
    EXPECT_EQ(root->getChild("missing"), nullptr);
    // The member whose value is null counts like the others.
    EXPECT_EQ(root->getArraySize(), 6U);

    // A null in the text gets a node of its own, which is how a caller can tell it from a missing
    // member. It loses its key as name.
    const JsonObject* gone = root->getChild("gone");
    ASSERT_NE(gone, nullptr);
    EXPECT_FALSE(gone->isNull());
    EXPECT_EQ(gone->getType(), JsonObject::TypeNone);
    EXPECT_EQ(gone->getName(), "");
}

TEST(JsonObject, TypedReadsSeeOnlyTheValueTheyAskFor) {
    // 1.0 is written with a fraction and stays a real, so it must not be readable as an int.
    const Document document(R"({"i": 7, "d": 1.0, "b": true, "s": "x", "z": null, "o": {}, "a": []})");
    const JsonObject* root = document.root();
    ASSERT_NE(root, nullptr);
    struct Row {
        const char* key;
        bool isInt, isDouble, isBool, isString;
    };
    // Nodes without a value hold the int 0, so asInt succeeds on them.
    const std::vector<Row> rows = {
        {"i", true, false, false, false}, {"d", false, true, false, false}, {"b", false, false, true, false},
        {"s", false, false, false, true}, {"z", true, false, false, false}, {"o", true, false, false, false},
        {"a", true, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        const JsonObject* node = root->getChildOrNull(row.key);
        int i = -1;
        double d = -1;
        bool b = false;
        // A value that no row contains, so a failed read that wrote to its output would be
        // noticed. The -1 for the double serves the same purpose.
        std::string s = "untouched";
        EXPECT_EQ(node->asInt(i), row.isInt);
        EXPECT_EQ(node->asDouble(d), row.isDouble);
        EXPECT_EQ(node->asBool(b), row.isBool);
        EXPECT_EQ(node->asString(s), row.isString);
        if (!row.isString) {
            EXPECT_EQ(s, "untouched");
        }
        if (!row.isDouble) {
            EXPECT_EQ(d, -1);
        }
    }
    // The shared node reads as the int 0 with success. After getChildOrNull() a missing number
    // therefore looks like 0; getInt() on the parent returns false instead.
    int zero = -1;
    EXPECT_TRUE(JsonObject::getNull()->asInt(zero));
    EXPECT_EQ(zero, 0);

    int i = 0;
    bool b = false;
    std::string s;
    EXPECT_TRUE(root->getInt("i", i));
    EXPECT_EQ(i, 7);
    EXPECT_TRUE(root->getBool("b", b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(root->getString("s", s));
    EXPECT_EQ(s, "x");
    EXPECT_FALSE(root->getString("i", s));
    EXPECT_FALSE(root->getInt("d", i));
    EXPECT_FALSE(root->getInt("missing", i));
    // The two failed reads above must have left the 7 from the successful one.
    EXPECT_EQ(i, 7);
}

TEST(JsonObject, DocumentIdsRiseAndAreNeverReused) {
    unsigned first = 0;
    platform::serialization::loadJsonDocument("[1]", {}, first);
    ASSERT_NE(first, 0U);
    EXPECT_NE(platform::serialization::getJsonDocument(first), nullptr);
    platform::serialization::releaseJsonDocument(first);
    EXPECT_EQ(platform::serialization::getJsonDocument(first), nullptr);
    platform::serialization::releaseJsonDocument(first);  // already gone: ignored

    // Starting from 77 shows that a failed load writes 0 and does not just leave the variable
    // alone.
    unsigned failed = 77;
    platform::serialization::loadJsonDocument("{", {}, failed);
    EXPECT_EQ(failed, 0U);

    const Document second("[2]");
    // The failed load in between used up no number. The id is compared with the first one and not
    // with a constant, because earlier tests in the same process may have loaded documents.
    EXPECT_EQ(second.id(), first + 1);
    EXPECT_EQ(platform::serialization::getJsonDocument(0), nullptr);
}

// Run alone in a fresh process by the test below.
TEST(JsonObjectFreshProcess, DISABLED_FirstDocumentIsOne) {
    const Document document("{}");
    EXPECT_EQ(document.id(), 1U);
}

// Other tests in this process may already have taken ids, so the program starts itself again and
// runs only the test above, where the counter is still untouched.
TEST(JsonObject, FirstDocumentOfAProcessIsOne) {
    std::array<char, 4096> self{};
    // readlink() writes no terminator. The array starts out zeroed and its last byte is held back,
    // so the path ends properly even when it fills the rest.
    ASSERT_GT(readlink("/proc/self/exe", self.data(), self.size() - 1), 0);
    // The filter alone would still skip the test because of its DISABLED_ prefix, so the flag that
    // admits disabled tests is needed as well.
    const auto result =
        kr::test::runCommand(kr::test::shellQuote(self.data()) +
                             " --gtest_also_run_disabled_tests"
                             " --gtest_filter=JsonObjectFreshProcess.DISABLED_FirstDocumentIsOne");
    EXPECT_EQ(result.exit_code, 0) << result.output;
}

}  // namespace
