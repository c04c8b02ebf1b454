/*
 * Exercises the parse and serialize functions on whole messages, using protoc as an independent
 * reader and writer of the same schemas. Text cases go through a round trip, while hand-written
 * bytes cover what protoc would not produce: packed lists, undefined fields, stray group tags,
 * cut-off input and input at the size limit. Parsing demands a complete encoding with all required
 * fields and starts from a cleared message; writing demands neither. Several tests reuse one
 * message across calls to show what an earlier parse leaves behind.
 */
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/files/LocalFile.h"
#include "engine/serialization/Serialization.h"
#include "engine/serialization/protobuf/archon.pb.h"
#include "engine/serialization/protobuf/engine.pb.h"
#include "tests/support/Protoc.h"
#include "tests/support/ProtocCases.h"
#include "tests/support/TempDir.h"

namespace {

namespace pb = engine::serialization::protobuf;
namespace archon = engine::serialization::protobuf::archon;
using engine::serialization::parseFromArray;
using engine::serialization::serializeToString;
using google::protobuf::MessageLite;

// Adds the package that the schemas share, since protocEncode and protocDecode are given full type
// names here.
std::string fullName(const std::string& type) {
    return "engine.serialization.protobuf." + type;
}

// The length is passed as an int, so this suits inputs below 2 GB; the limits test stays within
// that.
bool parse(MessageLite& message, const std::string& bytes) {
    return parseFromArray(message, bytes.data(), static_cast<int>(bytes.size()));
}

// Every message type of the schemas, written by protoc from text: what parses is what was written,
// and what we write, protoc reads back as the same text. A message that lacks a required field, at
// any depth, does not parse.
TEST(Serialization, ReadsWhatProtocWritesAndWritesWhatProtocReads) {
    // The last member says whether the text must parse. Rows come in pairs where possible, a
    // complete message and one short of a required field. An absent optional message is fine, as
    // an IndexedMesh with only bounds_max shows, but once present it must be complete: bounds_min
    // without z is rejected, and so is an empty colorf_value. Two Dictionary entries with the same
    // key still parse.
    const kr::test::ProtocCase cases[] = {
        {"archon.ArchonDb",
         "string_1: \"db\" debug_info { string_1: \"built\" } strings { id: 1 value: \"a.png\" } "
         "strings { id: 4294967295 value: \"\" } config_count: 3",
         true},
        {"archon.ArchonDb", "strings { id: 1 }", false},
        {"archon.ArchonDb.Config",
         "subconfig: \"high-quality\" language: \"zh-Hans\" body_file: \"b/en.body\"", true},
        {"archon.ArchonDb.Config", "subconfig: \"high-quality\"", false},
        {"archon.ArchonDb.ConfigBody",
         "strings { id: 2 value: \"x\" } assets { path_id: 2 } blobs { path_id: 3 } "
         "symbolic_names { name_id: 4 path_id: 2 }",
         true},
        {"archon.ArchonDb.ConfigBody", "symbolic_names { name_id: 4 }", false},
        {"archon.ArchonBlob", "entries { name: \"a\" offset: 10 size: 4 } entries { name: \"b\" }", true},
        {"archon.ArchonBlob", "entries { offset: 10 }", false},
        {"archon.LocalizedStrings", "string_1: \"en\" strings { key: \"hello\" text: 72 text: 1114111 }",
         true},
        {"archon.LocalizedStrings", "strings { key: \"hello\" }", false},  // string_1 is required
        {"archon.LocalizedStyles",
         "string_1: \"s\" wrap_characters: 32 styles { name: \"title\" font: \"assets://f.ttf\" size: 20.5 "
         "bool_4: false prepack_characters: 65 prepack_characters: 66 outline_width: 1.25 prepack_glyphs: "
         "true "
         "hinting: false }",
         true},
        {"archon.LocalizedStyles", "string_1: \"s\" styles { }", false},
        {"archon.ArchonLocalBuildInfo",
         "string_1: \"a\" string_1: \"b\" bytes_3: \"\\001\\377\" db_info_8 { string_1: \"x\" } "
         "db_info_9 { string_2: \"y\" } string_11: \"z\"",
         true},
        {"v2i", "x: -1 y: 2147483647", true},
        {"v2i", "x: 1", false},
        {"colorf", "r: 0.5 g: 0 b: 0.25 a: 1", true},
        {"colorf", "r: 0.5", false},
        {"Variant", "string_value: \"s\" int32_value: -7 v3f_value { x: 1 y: 2 z: 3 }", true},
        {"Variant", "colorf_value { }", false},
        {"Dictionary", "values { key: \"a\" value { bool_value: true } } values { key: \"a\" value { } }",
         true},
        {"Dictionary", "values { key: \"a\" value { colorf_value { r: 1 } } }", false},
        {"Dictionary", "values { value { } }", false},
        {"IndexedMesh",
         "kind: KIND_5 vertex_description: \"p3f\" vertex_data: \"\\000\\001\" index_data: \"\\001\\002\" "
         "index_count: 6 bounds_min { x: -1 y: -2 z: -3 } bounds_max { x: 1 y: 2 z: 3 }",
         true},
        {"IndexedMesh", "bounds_max { x: 1 y: 2 z: 3 }", true},
        {"IndexedMesh", "bounds_min { x: 1 y: 2 }", false},
    };
    kr::test::expectProtocRoundTrips(cases);
}

TEST(Serialization, FieldsReadAsTheSchemaSays) {
    archon::LocalizedStyles styles;
    ASSERT_TRUE(parse(styles, kr::test::protocEncode(fullName("archon.LocalizedStyles"),
                                                     "string_1: \"s\" styles { name: \"bare\" }")));
    const archon::LocalizedStyle& bare = styles.styles(0);
    // Only the name was written, so these values are the schema's defaults. The has_ checks tell
    // an absent field from one that was sent with its default.
    EXPECT_EQ(bare.size(), 14.0F);
    EXPECT_TRUE(bare.bool_4());
    EXPECT_TRUE(bare.hinting());
    EXPECT_FALSE(bare.prepack_glyphs());
    EXPECT_FALSE(bare.has_font());
    EXPECT_FALSE(bare.has_outline_width());

    // A code-point list may come one record per element or packed, in any mix.
    const std::string unpacked =
        kr::test::protocEncode(fullName("archon.LocalizedString"), "key: \"k\" text: 1 text: 300 text: 2");
    archon::LocalizedString mixed;
    // After the key, 10 01 is a single element of field 2 with value 1. Then 12 03 opens a packed
    // run of three bytes in the same field: AC 02 is 44 + 2 * 128 = 300, and 02 is 2. Elements
    // keep their order across both forms, giving 1, 300, 2.
    const std::string mixedBytes = std::string("\x0a\x01k\x10\x01\x12\x03\xac\x02\x02", 10);
    ASSERT_TRUE(parse(mixed, mixedBytes));
    archon::LocalizedString expected;
    ASSERT_TRUE(parse(expected, unpacked));
    EXPECT_EQ(std::vector<std::uint32_t>(mixed.text().begin(), mixed.text().end()),
              (std::vector<std::uint32_t>{1, 300, 2}));
    std::string written;
    ASSERT_TRUE(serializeToString(mixed, written));
    EXPECT_EQ(written, unpacked);  // written one record per element

    // An enum value outside the kinds is dropped; the rest of the mesh reads.
    pb::IndexedMesh mesh;
    // 08 07 sets field 1, the kind, to 7, which the enum does not have; 28 06 sets field 5,
    // index_count, to 6. The parse still succeeds, so callers have to check has_kind() to notice
    // the dropped value.
    ASSERT_TRUE(parse(mesh, std::string("\x08\x07\x28\x06", 4)));
    EXPECT_FALSE(mesh.has_kind());
    EXPECT_EQ(mesh.index_count(), 6);
    ASSERT_TRUE(parse(mesh, std::string("\x08\x05", 2)));
    EXPECT_EQ(mesh.kind(), pb::IndexedMesh::KIND_5);

    // A negative int32 takes ten bytes and reads back.
    const std::string minusOne = kr::test::protocEncode(fullName("v2i"), "x: -1 y: 0");
    // The x field is a tag byte and ten value bytes, because a negative int32 is sign-extended to
    // 64 bits and then cut into groups of seven. The y field is a tag and one zero byte.
    EXPECT_EQ(minusOne.size(), 1U + 10U + 2U);
    pb::v2i vector;
    ASSERT_TRUE(parse(vector, minusOne));
    EXPECT_EQ(vector.x(), -1);

    // An unset colour reads white, yet is not initialised.
    pb::colorf white;
    // The failed parse still leaves a readable message, so the return value is the only sign here
    // that the channels were not sent.
    EXPECT_FALSE(parse(white, ""));
    EXPECT_EQ(white.r(), 1.0F);
    EXPECT_EQ(white.a(), 1.0F);

    // Field 1 of a Variant is not defined: skipped.
    pb::Variant variant;
    // 08 05 is field 1 with value 5, and 30 07 is field 6, int32_value, with value 7. Skipping the
    // first must not lose the second.
    ASSERT_TRUE(parse(variant, std::string("\x08\x05\x30\x07", 4)));
    EXPECT_TRUE(variant.has_int32_value());
    EXPECT_FALSE(variant.has_string_value());
}

// Parsing succeeds only if the input ends exactly at the end of a field. Unknown fields and
// complete unknown groups are allowed; an end-group tag without its start is not, even after a
// complete message.
TEST(Serialization, WholeEncodingsOnly) {
    const std::string good =
        kr::test::protocEncode(fullName("archon.ArchonBlob"), "entries { name: \"abc\" size: 3 }");
    const struct {
        const char* what;
        // A tag is the field number times eight plus the wire type. So 0x0c ends a group of field
        // 1, 0x78 is field 15 as a varint, 0x7b and 0x7c open and close a group of field 15, and
        // 0x0d is field 1 as four fixed bytes, although entries is length-delimited.
        std::string bytes;
        bool parses;
    } cases[] = {
        {"whole", good, true},
        {"empty", "", true},
        {"last field cut", good.substr(0, good.size() - 1), false},
        {"length cut", good.substr(0, 1), false},
        {"end-group tag after it", good + "\x0c", false},
        {"end-group tag alone", "\x0c", false},
        {"unknown field", good + std::string("\x78\x01", 2), true},
        {"unknown group", good + std::string("\x7b\x08\x01\x7c", 4), true},
        {"wrong wire type", std::string("\x0d\x00\x00\x00\x00", 5), true},  // skipped as unknown
        {"truncated varint", "\x08\xff", false},
    };
    for (const auto& c : cases) {
        archon::ArchonBlob blob;
        EXPECT_EQ(parse(blob, c.bytes), c.parses) << c.what;
    }
    archon::ArchonBlob blob;
    ASSERT_TRUE(parse(blob, good));
    // The same object has just parsed well, so an earlier success must not hide the failure. Null
    // data with a positive length and a negative length are both refused with false.
    EXPECT_FALSE(parse(blob, good.substr(0, good.size() - 1)));
    EXPECT_FALSE(parseFromArray(blob, nullptr, 1));
    EXPECT_FALSE(parseFromArray(blob, good.data(), -1));

    // A failed parse says what it was reading, and why.
    dbg::PrintCapture capture;
    // Empty input is a valid encoding, so here the warning is about required fields. The lone
    // end-group tag below is no valid encoding at all and gets the other warning, with the byte
    // count.
    archon::LocalizedStrings strings;
    EXPECT_FALSE(parse(strings, ""));
    EXPECT_TRUE(
        capture.contains("serialization::parseFromArray - WARNING - "
                         "'engine.serialization.protobuf.archon.LocalizedStrings' lacks "
                         "required fields"));
    EXPECT_FALSE(parse(blob, "\x0c"));
    EXPECT_TRUE(
        capture.contains("serialization::parseFromArray - WARNING - 1 bytes are not a "
                         "'engine.serialization.protobuf.archon.ArchonBlob'"));
}

// Groups are the one construct that nests without a message type, so they show the depth limit.
TEST(Serialization, NestingAndSizeLimits) {
    // Opens all groups first and closes them afterwards, so depth 2 is 7b 7b 7c 7c. Every tag is
    // one byte and the input is balanced, which leaves depth as the only reason to refuse it.
    const auto nested = [](int depth) {
        // Unknown groups of field 15 inside an ArchonBlob, each inside the last.
        return std::string(static_cast<std::size_t>(depth), '\x7b') +
               std::string(static_cast<std::size_t>(depth), '\x7c');
    };
    archon::ArchonBlob blob;
    EXPECT_TRUE(parse(blob, nested(engine::serialization::kRecursionLimit - 1)));
    EXPECT_FALSE(parse(blob, nested(engine::serialization::kRecursionLimit + 1)));
    // Far beyond the limit the answer must still be a plain false; following the nesting all the
    // way down could exhaust the stack.
    EXPECT_FALSE(parse(blob, nested(100000)));

    // One bytes field filling exactly the limit parses; one byte more does not.
    const auto filling = [](std::size_t total) {
        // Tag 0x1a is field 3, vertex_data, as a length-delimited value. The length is forced into
        // four bytes by setting the continuation bit on the first three, even where fewer would
        // do: 300 becomes AC 82 80 00. Four bytes carry 28 bits, so the payload must stay below
        // 2^28.
        const std::size_t payload = total - 1 - 4;  // tag and a four-byte length
        std::string bytes = "\x1a";
        std::size_t length = payload;
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<char>((length & 0x7F) | (i < 3 ? 0x80 : 0)));
            length >>= 7;
        }
        // Five bytes are written by now, so padding to total adds exactly the payload that the
        // length announces.
        bytes.resize(total, 'x');
        return bytes;
    };
    pb::IndexedMesh mesh;
    const auto limit = static_cast<std::size_t>(engine::serialization::kTotalBytesLimit);
    EXPECT_TRUE(parse(mesh, filling(limit)));
    EXPECT_EQ(mesh.vertex_data().size(), limit - 5);
    EXPECT_FALSE(parse(mesh, filling(limit + 1)));
}

TEST(Serialization, FilesAndTheAlternativeEncoding) {
    kr::test::TempDir dir;
    const std::string text = "string_1: \"en\" strings { key: \"k\" text: 75 }";
    const std::string bytes = kr::test::protocEncode(fullName("archon.LocalizedStrings"), text);
    dir.write("lstrings", bytes);
    archon::LocalizedStrings strings;
    EXPECT_TRUE(engine::serialization::parseFromFile(
        strings, std::make_shared<engine::LocalFileImpl>(engine::URI(), dir.file("lstrings"))));
    EXPECT_EQ(strings.strings(0).key(), "k");
    // A file that cannot be read is an empty one.
    const auto missing = std::make_shared<engine::LocalFileImpl>(engine::URI(), dir.file("missing"));
    // Nothing is read, so string_1 is missing and the parse fails, but it has already cleared the
    // entry read above. The mesh below has no required fields: its parse succeeds and clears the
    // index_count set by hand.
    EXPECT_FALSE(engine::serialization::parseFromFile(strings, missing));
    pb::IndexedMesh mesh;
    mesh.set_index_count(3);
    EXPECT_TRUE(engine::serialization::parseFromFile(mesh, missing));
    EXPECT_FALSE(mesh.has_index_count());

    // The alternative encoding is refused for empty input and for valid binary input alike, and
    // the message is not touched.
    for (const std::string& input : {std::string(), bytes}) {
        EXPECT_FALSE(engine::serialization::parseAlternative(strings, input));
    }
    EXPECT_EQ(strings.strings_size(), 0);  // left as the missing file left it

    // Writing ignores required fields; an empty message writes nothing.
    std::string out = "old";
    archon::LocalizedStrings incomplete;
    incomplete.add_strings();
    ASSERT_TRUE(serializeToString(incomplete, out));
    EXPECT_EQ(kr::test::protocDecode(fullName("archon.LocalizedStrings"), out), "strings {\n}\n");
    ASSERT_TRUE(serializeToString(pb::Variant(), out));
    EXPECT_EQ(out, "");
}

}  // namespace
