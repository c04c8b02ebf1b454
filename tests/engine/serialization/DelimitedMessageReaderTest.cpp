/*
 * Checks that DelimitedMessageReader walks a buffer of protobuf records, each a varint length
 * followed by that many bytes. Well-formed buffers come once from Python and once from
 * appendDelimited, whose output protoc also decodes, so reader and writer are not tested only
 * against each other. Malformed buffers come from a table that pairs hand-made bytes with the
 * exact error text. The reader keeps one position, so reads and skips have to follow the order in
 * which the records were written, and its first failure is final.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/serialization/DelimitedMessageReader.h"
#include "engine/serialization/Serialization.h"
#include "engine/serialization/protobuf/archon.pb.h"
#include "tests/support/Protoc.h"
#include "tests/support/Python.h"

namespace {

namespace archon = engine::serialization::protobuf::archon;
using engine::serialization::DelimitedMessageReader;

// Goes byte by byte, zero bytes included, so a framed string with embedded zeros keeps its full
// length.
std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// Records framed by Python: a head, a Config whose body is skipped, one long enough for a two-byte
// length, an empty one, and one with a three-byte length.
TEST(DelimitedMessageReader, ReadsRecordsFramedByPython) {
    const std::string framed = kr::test::runPython(kr::test::pythonProtocHelpers() + R"(
import sys
out = bytearray()
out += frame(encode('engine.serialization.protobuf.archon.ArchonDb', 'config_count: 2'))
out += frame(encode('engine.serialization.protobuf.archon.ArchonDb.Config', 'language: "en"'))
out += frame(b'not a message at all')
long_name = 'x' * 200
out += frame(encode('engine.serialization.protobuf.archon.ArchonDb.Config', 'language: "%s"' % long_name))
out += frame(b'')
out += frame(encode('engine.serialization.protobuf.archon.ArchonBlob', 'entries { name: "%s" }' % ('y' * 20000)))
sys.stdout.write(out.hex())
)");
    // The script prints hex because the records hold bytes that are not text; they are turned back
    // into binary here.
    const std::vector<std::uint8_t> bytes = bytesOf(kr::test::fromHex(framed));
    DelimitedMessageReader reader(bytes.data(), bytes.size());
    archon::ArchonDb head;
    ASSERT_TRUE(reader.read(head));
    EXPECT_EQ(head.config_count(), 2U);
    archon::ArchonDb_Config config;
    ASSERT_TRUE(reader.read(config));
    EXPECT_EQ(config.language(), "en");
    // Skipping moves past the body by its length alone and never parses it, which a body that is
    // no message proves. The next read then starts exactly on the 200-character Config.
    ASSERT_TRUE(reader.skip());
    ASSERT_TRUE(reader.read(config));
    EXPECT_EQ(config.language(), std::string(200, 'x'));
    archon::ArchonDb emptyHead;
    ASSERT_TRUE(reader.read(emptyHead));  // zero bytes: a message without required fields
    archon::ArchonBlob blob;
    ASSERT_TRUE(reader.read(blob));
    EXPECT_EQ(blob.entries(0).name(), std::string(20000, 'y'));
    // The end is checked before the extra read below, because reading past the last record is
    // itself a failure: up to here failed() is false although nothing remains.
    EXPECT_TRUE(reader.atEnd());
    EXPECT_FALSE(reader.failed());
    EXPECT_FALSE(reader.read(blob));
    EXPECT_EQ(reader.error(), "no record at byte " + std::to_string(bytes.size()));
}

// Each malformed buffer has to make read() return false, set failed() and give the exact message,
// offset included.
TEST(DelimitedMessageReader, RefusesBrokenFraming) {
    std::string config;
    archon::ArchonDb_Config message;
    message.set_language("en");
    // The framed Config is five bytes: the length 4, then tag, string length, 'e' and 'n'. Cutting
    // off the last byte gives the "needs 4 bytes, 3 remain" case.
    ASSERT_TRUE(engine::serialization::appendDelimited(message, config));
    const struct {
        const char* what;
        // Literals with a zero byte inside need the explicit size, or the string would end at that
        // byte. In the length cases the fifth byte is shifted by 28 bits: 0x10 gives 2^32, one too
        // many, while 0x0f after four 0xff bytes gives 4294967295, which still fits and fails only
        // for want of data.
        std::string bytes;
        const char* error;
    } cases[] = {
        {"nothing", "", "no record at byte 0"},
        {"cut off inside the record", config.substr(0, config.size() - 1),
         "the record at byte 0 needs 4 bytes, 3 remain"},
        {"cut off inside the length", "\x80", "the length at byte 0 is cut off"},
        {"a six-byte length", std::string("\x80\x80\x80\x80\x80\x01", 6),
         "the length at byte 0 is longer than five bytes"},
        {"a length over 32 bits", std::string("\x80\x80\x80\x80\x10", 5),
         "the length at byte 0 exceeds 32 bits"},
        {"a huge length", std::string("\xff\xff\xff\xff\x0f", 5),
         "the record at byte 0 needs 4294967295 bytes, 0 remain"},
        {"a record of another kind", std::string("\x02\x0a\x00", 3),
         "the record at byte 0 is not a whole 'engine.serialization.protobuf.archon.ArchonDb.Config'"},
        {"a record missing its language", std::string("\x02\x0a\x01", 3),
         "the record at byte 0 is not a whole 'engine.serialization.protobuf.archon.ArchonDb.Config'"},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> bytes = bytesOf(c.bytes);
        DelimitedMessageReader reader(bytes.data(), bytes.size());
        EXPECT_FALSE(reader.read(message)) << c.what;
        EXPECT_TRUE(reader.failed()) << c.what;
        EXPECT_EQ(reader.error(), c.error) << c.what;
    }

    // Once failed, it stays failed: the next record's start is unknown.
    const std::vector<std::uint8_t> bytes = bytesOf("\x05" + config);
    DelimitedMessageReader reader(bytes.data(), bytes.size());
    EXPECT_FALSE(reader.read(message));
    EXPECT_FALSE(reader.skip());
    EXPECT_TRUE(reader.failed());

    // Over the total limit nothing is read at all.
    const std::vector<std::uint8_t> huge(
        static_cast<std::size_t>(engine::serialization::kTotalBytesLimit) + 1, 0);
    // Every zero byte would be a valid empty record, so skip() could succeed here if the size were
    // not checked first.
    DelimitedMessageReader large(huge.data(), huge.size());
    EXPECT_FALSE(large.skip());
    EXPECT_TRUE(large.failed());
}

// Both records go into one string, which works because appendDelimited adds to its output and does
// not replace it.
TEST(DelimitedMessageReader, ReadsWhatAppendDelimitedWrites) {
    std::string out;
    archon::ArchonDb head;
    head.set_config_count(7);
    archon::ArchonDb_Config config;
    config.set_language(std::string(300, 'l'));  // a two-byte length
    ASSERT_TRUE(engine::serialization::appendDelimited(head, out));
    ASSERT_TRUE(engine::serialization::appendDelimited(config, out));
    // protoc reads the second record's bytes as the Config.
    const std::size_t headSize = 1 + head.ByteSizeLong();
    // The body is 303 bytes: one tag byte, two length bytes and 300 letters. Its prefix is
    // therefore 0xAF 0x02, and the first byte is the low seven bits, 0x2F, with the continuation
    // bit set. The cast matters where char is signed, as 0xAF would otherwise compare as negative.
    // Decoding starts two bytes further on, after the prefix.
    EXPECT_EQ(static_cast<unsigned char>(out[headSize]), 0x80 | (config.ByteSizeLong() & 0x7F));
    EXPECT_EQ(kr::test::protocDecode("engine.serialization.protobuf.archon.ArchonDb.Config",
                                     out.substr(headSize + 2)),
              "language: \"" + std::string(300, 'l') + "\"\n");

    const std::vector<std::uint8_t> bytes = bytesOf(out);
    DelimitedMessageReader reader(bytes.data(), bytes.size());
    archon::ArchonDb readHead;
    archon::ArchonDb_Config readConfig;
    ASSERT_TRUE(reader.read(readHead));
    EXPECT_EQ(reader.position(), headSize);
    ASSERT_TRUE(reader.read(readConfig));
    EXPECT_EQ(readHead.config_count(), 7U);
    EXPECT_EQ(readConfig.language(), config.language());
    EXPECT_TRUE(reader.atEnd());
}

}  // namespace
