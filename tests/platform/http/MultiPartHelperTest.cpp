/*
 * Checks the multipart/form-data bodies that MultiPartHelper builds, first byte for byte against
 * written-out text, then by letting Python's email parser read one back. The short boundary B
 * keeps the written-out cases readable, while the Python test takes its boundary from
 * makeBoundary. buildBody returns the length of the body, or -1 with an empty vector when the
 * fields would break the part structure.
 */
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/http/MultiPartHelper.h"
#include "tests/support/Python.h"

namespace {

using platform::http::detail::FormField;
using platform::http::detail::MultiPartHelper;

[[nodiscard]] std::string text(const std::vector<unsigned char>& bytes) {
    return {bytes.begin(), bytes.end()};
}

[[nodiscard]] std::string hex(const std::vector<unsigned char>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char byte : bytes) {
        out += kDigits[byte >> 4];
        out += kDigits[byte & 15];
    }
    return out;
}

TEST(MultiPartHelperTest, BoundaryIsTheWallClockInSeconds) {
    const std::time_t before = std::time(nullptr);
    const std::string boundary = MultiPartHelper().makeBoundary();
    const std::time_t after = std::time(nullptr);
    ASSERT_TRUE(boundary.starts_with("-----KRPOST"));
    // The prefix is 11 characters long: five dashes and KRPOST.
    const long long seconds = std::stoll(boundary.substr(11));
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    // stoll stops at the first character that is not a digit, so comparing with the number written
    // back rules out anything after it.
    EXPECT_EQ(boundary.substr(11), std::to_string(seconds));
}

TEST(MultiPartHelperTest, ExactBytes) {
    struct Case {
        FormField field;
        const char* body;
    };
    const Case cases[] = {
        {{"a", "", "1", {}}, "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--B--\r\n"},
        {{"", "", "v", {}},
         "--B\r\nContent-Disposition: form-data; name=\"nofieldspecified\"\r\n\r\nv\r\n--B--\r\n"},
        {{"f", "f.txt", "", {'x', 'y'}},
         "--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"f.txt\"\r\n\r\nxy\r\n--B--\r\n"},
        // Without a filename a file field is a plain one and sends its value, which is empty.
        {{"f", "", "", {'x', 'y'}}, "--B\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\n\r\n--B--\r\n"},
    };
    const MultiPartHelper helper;
    for (const Case& c : cases) {
        // Starts with old content to show that buildBody replaces the vector and does not append.
        std::vector<unsigned char> body{'o', 'l', 'd'};
        const std::ptrdiff_t length = helper.buildBody({c.field}, "B", body);
        EXPECT_EQ(text(body), c.body);
        EXPECT_EQ(length, static_cast<std::ptrdiff_t>(body.size()));
    }
    std::vector<unsigned char> two;
    ASSERT_GT(helper.buildBody({{"a", "", "1", {}}, {"b", "", "2", {}}}, "B", two), 0);
    EXPECT_EQ(text(two),
              "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--B\r\n"
              "Content-Disposition: form-data; name=\"b\"\r\n\r\n2\r\n--B--\r\n");
}

TEST(MultiPartHelperTest, PythonReadsEveryPart) {
    std::vector<unsigned char> binary;
    for (int i = 0; i < 256; ++i) {
        binary.push_back(static_cast<unsigned char>(i));
    }
    // After all 256 byte values come a line break and two dashes, the start of a delimiter without
    // its boundary, which has to stay content.
    binary.insert(binary.end(), {'\r', '\n', '-', '-', '\r', '\n'});
    // The last content ends in a carriage return right before the line break of the closing
    // delimiter, so trimming line ends would lose it.
    const std::vector<FormField> fields = {
        {"name",
         "",
         "Gr\xC3\xBC\xC3\x9F"
         "e \"quoted\" text\r\nwith lines",
         {}},
        {"upload", "data.bin", "", binary},
        {"", "", "anonymous", {}},
        {"last", "t.txt", "", {'e', 'n', 'd', '\r'}},
    };
    const MultiPartHelper helper;
    const std::string boundary = helper.makeBoundary();
    std::vector<unsigned char> body;
    ASSERT_GT(helper.buildBody(fields, boundary, body), 0);
    // The body goes into the script as hex digits, since its zero bytes, quotes and line breaks
    // would break a plain Python literal.
    const std::string parsed = kr::test::runPython(
        "import email.parser, email.policy, sys\n"
        "head = b'Content-Type: multipart/form-data; boundary=" +
        boundary +
        "\\r\\n\\r\\n'\n"
        "message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head + bytes.fromhex('" +
        hex(body) +
        "'))\n"
        "print(len(message.defects))\n"
        "for part in message.iter_parts():\n"
        "    print(part.get_param('name', header='content-disposition'), part.get_filename(),\n"
        "          part.get_payload(decode=True).hex())\n");
    // Zero defects, then a line for each part with name, filename and content in hex; Python
    // prints None where a part has no filename.
    std::string expected = "0\n";
    for (const FormField& field : fields) {
        const bool isFile = !field.filename.empty();
        expected +=
            (field.name.empty() ? "nofieldspecified" : field.name) + " " +
            (isFile ? field.filename : "None") + " " +
            hex(isFile ? field.data : std::vector<unsigned char>(field.value.begin(), field.value.end())) +
            "\n";
    }
    // The value with a quote only passes through the text parts; the names here hold none.
    EXPECT_EQ(parsed, expected);
}

TEST(MultiPartHelperTest, RefusesWhatWouldBreakThePartStructure) {
    // "--Bx" at the start of a content is refused too: the blank line before it ends in a line
    // break, so it would read as a delimiter line. In the third set the first field is fine, but
    // its part must not stay in the body either.
    const std::vector<std::vector<FormField>> refused = {
        {{"a\r\nX-Injected: 1", "", "v", {}}},
        {{"a\n", "", "v", {}}},
        {{"ok", "", "v", {}}, {"f", "evil\r.txt", "", {'x'}}},
        {{"f", "a\nb", "", {'x'}}},
        // A content holding the delimiter would end its part early.
        {{"a", "", "x\r\n--B--\r\n", {}}},
        {{"a", "", "--Bx", {}}},
        {{"f", "f.bin", "", {'\r', '\n', '-', '-', 'B'}}},
    };
    const MultiPartHelper helper;
    for (const auto& fields : refused) {
        std::vector<unsigned char> body{'o', 'l', 'd'};
        EXPECT_EQ(helper.buildBody(fields, "B", body), -1) << fields.back().name;
        EXPECT_TRUE(body.empty());
    }
    // Near misses are fine.
    std::vector<unsigned char> body;
    // One dash too few, or another letter after the two dashes, does not match the delimiter --B.
    EXPECT_GT(helper.buildBody({{"a", "", "x\r\n-B", {}}, {"b", "", "-B\n--C", {}}}, "B", body), 0);
}

}  // namespace
