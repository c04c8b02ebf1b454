/*
 * Reads the index at the head of a blob file and checks which entries come out, or with which
 * warning the whole blob is refused. Python and protoc write the fixtures, so the reader is tested
 * against bytes that its own code did not produce. Each fixture is paired by position with an
 * expected result, and a last test uses the offsets that were read to cut the entries' data out of
 * the file.
 */
#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/archon/ArchonBlobIndex.h"
#include "engine/core/dbg/Print.h"
#include "engine/files/FileSubsetAdaptor.h"
#include "tests/support/MemoryFile.h"
#include "tests/support/Protoc.h"
#include "tests/support/Python.h"

namespace {

using engine::ArchonBlobIndex;
using Entry = ArchonBlobIndex::Entry;

// Blob files written by Python: the index length as struct '<I', the index encoded by protoc from
// text, the data. Printed as name and hex, one per line.
std::vector<std::pair<std::string, std::string>> blobFixtures() {
    // The helper's n replaces the true index length in the header, which is how a blob is made to
    // claim 100 bytes of index that it does not have.
    const std::string output = kr::test::runPython(kr::test::pythonProtocHelpers() + R"(
import struct
def blob(index_text, data, n=None):
    index = encode('engine.serialization.protobuf.archon.ArchonBlob', index_text)
    return struct.pack('<I', len(index) if n is None else n) + index + data
blobs = {
    'empty': blob('', b''),
    'two': blob('entries { name: "a.txt" size: 3 } entries { name: "b/c.txt" offset: 3 size: 2 }', b'abcde'),
    'exact-end': blob('entries { name: "a" offset: 1 size: 4 }', b'12345'),
    'one-past': blob('entries { name: "ok" size: 1 } entries { name: "a" offset: 1 size: 5 }', b'12345'),
    'twice': blob('entries { name: "a" size: 1 } entries { name: "a" offset: 1 size: 1 }', b'xy'),
    'overflow': blob('entries { name: "a" offset: 4294967295 size: 4294967295 }', b'x'),
    'three-bytes': b'\x00\x00\x00',
    'index-past-end': blob('entries { name: "a" }', b'', n=100),
    'index-lacks-name': blob('entries { size: 1 }', b'x'),
    'index-not-a-message': struct.pack('<I', 2) + b'\x0c\x00',
}
for name, data in blobs.items():
    print(name, data.hex() or "-")
)");
    std::vector<std::pair<std::string, std::string>> fixtures;
    std::istringstream lines(output);
    std::string name;
    std::string hex;
    // Splitting at white space works because the fixture names contain none and the hex is a
    // single word.
    while (lines >> name >> hex) {
        fixtures.emplace_back(name, kr::test::fromHex(hex));
    }
    return fixtures;
}

TEST(ArchonBlobIndex, ReadsIndexesAndRefusesEntriesPastTheEnd) {
    const struct {
        const char* blob;
        // An empty list is different from nothing: it stands for a blob that is accepted and has
        // no entries.
        std::optional<std::vector<Entry>> entries;  // nothing: refused
        std::string reason;
    } cases[] = {
        {"empty", std::vector<Entry>{}, ""},
        // Offsets come out counted from the start of the file: 4 + N + offset.
        {"two", std::vector<Entry>{{"a.txt", 4 + 26, 3}, {"b/c.txt", 4 + 26 + 3, 2}}, ""},
        {"exact-end", std::vector<Entry>{{"a", 4 + 9 + 1, 4}}, ""},
        {"one-past", std::nullopt, "the entry 'a' ends at byte 27, past the end of the file at 26"},
        {"twice", std::vector<Entry>{{"a", 4 + 16, 1}, {"a", 4 + 16 + 1, 1}}, ""},
        {"overflow", std::nullopt, "the entry 'a' ends at byte 8589934611, past the end of the file at 22"},
        {"three-bytes", std::nullopt, "it is shorter than its 4-byte header"},
        {"index-past-end", std::nullopt, "its index of 100 bytes runs past the end of the file"},
        {"index-lacks-name", std::nullopt, "its index is not a whole ArchonBlob"},
        {"index-not-a-message", std::nullopt, "its index is not a whole ArchonBlob"},
    };
    const auto fixtures = blobFixtures();
    // Cases and fixtures are matched by position, so both lists must have the same length and
    // order. A new fixture needs its case at the same place; the name check in the loop catches a
    // swap.
    ASSERT_EQ(fixtures.size(), std::size(cases));
    for (std::size_t i = 0; i < fixtures.size(); ++i) {
        // Ends are computed from the start of the file. In "exact-end" the entry ends at 4 + 9 + 1
        // + 4 = 18, the size of the file, and is accepted. In "overflow" the sum needs more than
        // 32 bits: cut to 32 it would be 19, below the file size of 22, and the entry would pass.
        const auto& c = cases[i];
        ASSERT_EQ(fixtures[i].first, c.blob);
        kr::test::MemoryFile file(fixtures[i].second);
        // Made anew for each case, so a warning from an earlier blob cannot satisfy the check for
        // this one.
        dbg::PrintCapture capture;
        const auto index = ArchonBlobIndex::read(file, "packed.blob");
        // One bad entry refuses the blob as a whole: "one-past" also has a good entry, yet no
        // index is returned.
        if (!c.entries) {
            EXPECT_FALSE(index) << c.blob;
            EXPECT_TRUE(capture.contains(
                "ArchonBlobIndex::read - WARNING - blob file 'packed.blob' refused: " + c.reason))
                << c.blob << ": " << (capture.messages().empty() ? "" : capture.messages().back());
            continue;
        }
        ASSERT_TRUE(index) << c.blob;
        EXPECT_EQ(index->entries(), *c.entries) << c.blob;
    }
}

TEST(ArchonBlobIndex, EntriesAreWindowsOfTheBlob) {
    const auto fixtures = blobFixtures();
    const auto two =
        std::find_if(fixtures.begin(), fixtures.end(), [](const auto& f) { return f.first == "two"; });
    // Stops the test before the iterator is dereferenced, should the fixture be renamed.
    ASSERT_NE(two, fixtures.end());
    const auto file = std::make_shared<kr::test::MemoryFile>(two->second);
    const auto index = ArchonBlobIndex::read(*file, "two");
    ASSERT_TRUE(index);
    std::vector<std::string> contents;
    for (const Entry& entry : index->entries()) {
        // The offsets already include header and index, so they go to the window as they are:
        // "a.txt" starts at byte 30 and "b/c.txt" at 33. Adding the index length again would run
        // past the data.
        engine::FileSubsetAdaptor window(file, engine::URI("db", entry.name),
                                         static_cast<std::int32_t>(entry.offset),
                                         static_cast<std::int32_t>(entry.size));
        std::string bytes;
        window.readAll(bytes);
        contents.push_back(bytes);
    }
    EXPECT_EQ(contents, (std::vector<std::string>{"abc", "de"}));
}

}  // namespace
