#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os/plist/PropertyListSerialization.h"
#include "tests/support/Python.h"

namespace {

using os::plist::Array;
using os::plist::Data;
using os::plist::Date;
using os::plist::Dictionary;
using os::plist::PropertyListSerialization;
using os::plist::Value;

// One of every kind, nested, with text that needs escaping and a string beyond the BMP.
const char* const kPythonValue =
    "{'name': 'caf\\u00e9 <&> \\U0001F600', 'count': -42, 'big': 2**62, 'ratio': 0.1, 'whole': 3.0,"
    " 'on': True, 'off': False, 'blob': bytes(range(200)), 'empty': b'',"
    " 'when': datetime.datetime(2013, 5, 17, 8, 30, 15),"
    " 'list': [1, 'two', [3.5, {}], {'deep': {'deeper': []}}], 'nothing': {}, '': 'empty key'}";

Value expectedValue() {
    Data blob;
    for (int i = 0; i < 200; ++i) {
        blob.push_back(static_cast<std::uint8_t>(i));
    }
    // 2013-05-17 08:30:15 UTC is 1368779415 s after 1970, 390472215 s after 2001.
    Dictionary deep{{"deeper", Array{}}};
    return Dictionary{
        {"name", "caf\xC3\xA9 <&> \xF0\x9F\x98\x80"},
        {"count", std::int64_t{-42}},
        {"big", std::int64_t{1} << 62},
        {"ratio", 0.1},
        {"whole", 3.0},
        {"on", true},
        {"off", false},
        {"blob", blob},
        {"empty", Data{}},
        {"when", Date{390472215.0}},
        {"list", Array{std::int64_t{1}, "two", Array{3.5, Dictionary{}}, Dictionary{{"deep", deep}}}},
        {"nothing", Dictionary{}},
        {"", "empty key"},
    };
}

std::optional<Value> readHex(const std::string& hex, std::string& error) {
    const std::string bytes = kr::test::fromHex(hex);
    return PropertyListSerialization::read(bytes.data(), bytes.size(), error);
}

// Python's plistlib writes both formats; each reads back as the same tree.
TEST(PropertyListSerialization, ReadsWhatPythonsPlistlibWritesInBothFormats) {
    for (const char* format : {"FMT_XML", "FMT_BINARY"}) {
        const std::string hex =
            kr::test::runPython(std::string("import plistlib, datetime\n") + "print(plistlib.dumps(" +
                                kPythonValue + ", fmt=plistlib." + format + ").hex(), end='')\n");
        std::string error;
        const auto value = readHex(hex, error);
        ASSERT_TRUE(value) << format << ": " << error;
        EXPECT_EQ(*value, expectedValue()) << format;
    }
}

// What the writer makes is a document plistlib reads as the same tree (reals, dates and data too).
TEST(PropertyListSerialization, WritesXMLThatPlistlibReadsBack) {
    const std::string xml = PropertyListSerialization::writeXML(expectedValue());
    const std::string verdict = kr::test::runPython(
        std::string("import plistlib, datetime, sys\n") + "got = plistlib.loads(bytes.fromhex('" +
        kr::test::toHex(xml.data(), xml.size()) + "'))\n" + "want = " + kPythonValue + "\n" +
        "print('same' if got == want else repr(got), end='')\n");
    EXPECT_EQ(verdict, "same") << xml;

    // Reals that have no decimal form, and the writer's own output read back.
    const Value odd = Dictionary{{"nan", std::numeric_limits<double>::quiet_NaN()},
                                 {"up", std::numeric_limits<double>::infinity()},
                                 {"down", -std::numeric_limits<double>::infinity()},
                                 {"tiny", 5e-324}};
    const std::string oddXml = PropertyListSerialization::writeXML(odd);
    std::string error;
    const auto back = PropertyListSerialization::read(oddXml.data(), oddXml.size(), error);
    ASSERT_TRUE(back) << error;
    const auto& entries = *back->get<Dictionary>();
    EXPECT_TRUE(std::isnan(*entries.at("nan").get<double>()));
    EXPECT_EQ(*entries.at("up").get<double>(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(*entries.at("down").get<double>(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(*entries.at("tiny").get<double>(), 5e-324);
    const auto again = PropertyListSerialization::read(xml.data(), xml.size(), error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(*again, expectedValue());
}

TEST(PropertyListSerialization, ReadsTheFormsXMLAllows) {
    struct Case {
        const char* xml;
        Value value;
    };
    const std::vector<Case> cases = {
        {"<plist><string>a&#x41;&#66;&quot;&apos;<![CDATA[<x>&]]><!-- no --></string></plist>", "aAB\"'<x>&"},
        {"\xEF\xBB\xBF<?xml version='1.0'?><!DOCTYPE plist [ <!ENTITY x 'y'> ]><!-- c -->"
         "<plist version='1.0'><integer> 0x1F </integer></plist>  ",
         std::int64_t{31}},
        {"<plist><integer>-9223372036854775808</integer></plist>", std::numeric_limits<std::int64_t>::min()},
        {"<plist><real>+1.5e3</real></plist>", 1500.0},
        {"<plist><real>-Infinity</real></plist>", -std::numeric_limits<double>::infinity()},
        {"<plist><data> AAEC\n Aw== </data></plist>", Data{0, 1, 2, 3}},
        {"<plist><data>AAECAw</data></plist>", Data{0, 1, 2, 3}},
        {"<plist><dict/></plist>", Dictionary{}},
        {"<plist><array><true/><false></false><string/></array></plist>", Array{true, false, ""}},
        {"<plist><date>2001-01-01T00:00:00Z</date></plist>", Date{0.0}},
        {"<plist><date>1970-01-01T00:00:00Z</date></plist>", Date{-978307200.0}},
        {"<plist><dict><key>k</key> <!-- between --> <integer>1</integer></dict></plist>",
         Dictionary{{"k", std::int64_t{1}}}},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto value = PropertyListSerialization::read(c.xml, std::strlen(c.xml), error);
        ASSERT_TRUE(value) << c.xml << ": " << error;
        EXPECT_EQ(*value, c.value) << c.xml;
    }
}

TEST(PropertyListSerialization, RefusesWhatIsNoWholePropertyList) {
    struct Case {
        std::string bytes;
        const char* reason;
    };
    std::string deep;
    for (int i = 0; i < 300; ++i) {
        deep += "<array>";
    }
    // A binary list whose only array names itself: header, the array (one reference, to object 0),
    // the offset table and the trailer.
    std::string loop = std::string("bplist00") + "\xA1" + '\0' + '\x08';
    loop += std::string(6, '\0') + '\x01' + '\x01' + std::string(7, '\0') + '\x01' + std::string(8, '\0') +
            std::string(7, '\0') + '\x0A';
    std::string outside = loop;
    outside[10] = '\x30';  // the one offset points into the trailer
    const std::vector<Case> cases = {
        {"", "empty"},
        {"<dict/>", "no <plist> element"},
        {"<plist/>", "holds no value"},
        {"<plist><string>a</plist>", "</string> was expected"},
        {"<plist><string>a</string>", "</plist> was expected"},
        {"<plist><string>a</string></plist><plist/>", "text follows"},
        {"<plist><integer>9223372036854775808</integer></plist>", "within 64 bits"},
        {"<plist><integer>1.5</integer></plist>", "within 64 bits"},
        {"<plist><real>x</real></plist>", "not a number"},
        {"<plist><data>A=A</data></plist>", "not base64"},
        {"<plist><data>A</data></plist>", "not base64"},
        {"<plist><date>2013-02-29T00:00:00Z</date></plist>", "YYYY-MM-DD"},
        {"<plist><dict><key>a</key><true/><key>a</key><false/></dict></plist>", "key twice"},
        {"<plist><dict><string>a</string><true/></dict></plist>", "<key>"},
        {"<plist><dict><key>a</key></dict></plist>", "has no value"},
        {"<plist><string>&bogus;</string></plist>", "entity"},
        {"<plist><string>&#0;</string></plist>", "entity"},
        {"<plist><string>&#xD800;</string></plist>", "entity"},
        {"<plist><string>a<b/></string></plist>", "holds an element"},
        {"<plist><set/></plist>", "no property-list value"},
        {"<plist><true>x</true></plist>", "holds text"},
        {"<plist><!-- open", "comment"},
        {"<plist>" + deep, "256 levels"},
        {"bplist00", "too short"},
        {loop, "contains itself"},
        {outside, "outside the file"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(PropertyListSerialization::read(c.bytes.data(), c.bytes.size(), error))
            << c.bytes.substr(0, 60);
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.bytes.substr(0, 60) << ": " << error;
    }
}

// Binary lists plistlib writes with shared objects and wide offsets, and the integer widths.
TEST(PropertyListSerialization, ReadsBinaryIntegersOfEveryWidthAndSharedObjects) {
    const std::string hex = kr::test::runPython(
        "import plistlib\n"
        "shared = 'shared text' * 40\n"
        "value = {'ints': [0, 255, 256, 65535, 65536, 2**32 - 1, 2**32, 2**63 - 1, -1, -(2**63)],"
        " 'strings': [shared] * 300 + [str(i) for i in range(300)]}\n"
        "print(plistlib.dumps(value, fmt=plistlib.FMT_BINARY).hex(), end='')\n");
    std::string error;
    const auto value = readHex(hex, error);
    ASSERT_TRUE(value) << error;
    const auto& entries = *value->get<Dictionary>();
    const std::vector<std::int64_t> ints = {
        0, 255, 256, 65535, 65536, 4294967295LL, 4294967296LL, INT64_MAX, -1, INT64_MIN};
    const auto& got = *entries.at("ints").get<Array>();
    ASSERT_EQ(got.size(), ints.size());
    for (std::size_t i = 0; i < ints.size(); ++i) {
        EXPECT_EQ(*got[i].get<std::int64_t>(), ints[i]) << i;
    }
    const auto& strings = *entries.at("strings").get<Array>();
    ASSERT_EQ(strings.size(), 600U);
    EXPECT_EQ(strings[299].get<std::string>()->size(), 11U * 40);
    EXPECT_EQ(*strings[599].get<std::string>(), "299");

    // 2**64 - 1 needs 16 bytes and lies outside signed 64 bits.
    const std::string tooBig = kr::test::runPython(
        "import plistlib\nprint(plistlib.dumps([2**64 - 1], fmt=plistlib.FMT_BINARY).hex(), end='')\n");
    EXPECT_FALSE(readHex(tooBig, error));
    EXPECT_NE(error.find("outside signed 64 bits"), std::string::npos) << error;
}

TEST(PropertyListSerialization, DatesMatchPythonsCalendar) {
    for (const char* text : {"2001-01-01T00:00:00Z", "1969-12-31T23:59:59Z", "2000-02-29T12:00:01Z",
                             "0001-01-01T00:00:00Z", "9999-12-31T23:59:59Z", "2038-01-19T03:14:08Z"}) {
        const auto date = PropertyListSerialization::parseDate(text);
        ASSERT_TRUE(date) << text;
        const std::string seconds =
            kr::test::runPython(std::string("import datetime\n") + "d = datetime.datetime.strptime('" + text +
                                "', '%Y-%m-%dT%H:%M:%SZ')\n" +
                                "print(int((d - datetime.datetime(2001, 1, 1)).total_seconds()), end='')\n");
        EXPECT_EQ(static_cast<long long>(date->seconds), std::stoll(seconds)) << text;
        EXPECT_EQ(PropertyListSerialization::formatDate(*date), text);
    }
    EXPECT_EQ(PropertyListSerialization::formatDate(Date{0.75}), "2001-01-01T00:00:00Z");
    EXPECT_EQ(PropertyListSerialization::formatDate(Date{-0.25}), "2000-12-31T23:59:59Z");
    EXPECT_EQ(PropertyListSerialization::formatDate(Date{std::numeric_limits<double>::quiet_NaN()}),
              "2001-01-01T00:00:00Z");
    EXPECT_FALSE(PropertyListSerialization::parseDate("2013-13-01T00:00:00Z"));
    EXPECT_FALSE(PropertyListSerialization::parseDate("2013-01-01 00:00:00Z"));
}

}  // namespace
