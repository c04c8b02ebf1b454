/*
 * Loads a packed blob file through a stand-alone opener callback and reads its entries back as
 * separate files. Loading reads the index once and keeps the entries that the predicate accepts;
 * each later open calls the opener again and lays a window over the fresh file. The fixture's
 * opener serves bytes held in memory and logs each call, so tests can count the opens and shorten
 * the blob between them.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/archon/ArchonBlobFile.h"
#include "engine/core/dbg/Print.h"
#include "tests/support/MemoryFile.h"
#include "tests/support/PackageFixtures.h"
#include "tests/support/Python.h"

namespace {

using engine::ArchonBlobFile;
using engine::ArchonName;
using engine::URI;

// A blob of four packed files whose index names "a" twice and holds "refused", which the predicate
// leaves out.
std::string blobBytes() {
    // The data is "abcdef": the first "a" covers "a", "b/c" covers "bc", "refused" covers "d" and
    // the second "a" covers "ef". Each entry has its own bytes, so the content shows which one was
    // opened.
    return kr::test::fromHex(kr::test::runPython(kr::test::pythonPackageHelpers() + R"(
data = blob('entries { name: "a" size: 1 } entries { name: "b/c" offset: 1 size: 2 } '
            'entries { name: "refused" offset: 3 size: 1 } entries { name: "a" offset: 4 size: 2 }', b'abcdef')
print(data.hex())
)"));
}

class ArchonBlobFileTest : public ::testing::Test {
protected:
    // The blob file as it is when it is opened; counts the opens.
    ArchonBlobFile::Opener opener() {
        // Builds the file from m_bytes at the time of the call, so a change to the bytes is seen
        // by the next open. Names other than the stored one give null, as for a missing file.
        return [this](const URI& uri, const std::string& storedName) -> std::shared_ptr<engine::File> {
            m_opened.push_back(storedName);
            EXPECT_EQ(uri, URI());
            return storedName == "packed.blob" ? std::make_shared<kr::test::MemoryFile>(m_bytes) : nullptr;
        };
    }

    std::string m_bytes = blobBytes();
    std::vector<std::string> m_opened;
};

TEST_F(ArchonBlobFileTest, KeepsTheEntriesThePredicateAcceptsTheLaterOfTwoNames) {
    const auto blob = ArchonBlobFile::load(ArchonName("packed.blob"), opener(),
                                           [](const ArchonName& name) { return name.get() != "refused"; });
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->name().get(), "packed.blob");
    std::vector<std::string> names;
    for (const auto& [name, entry] : *blob) {
        names.push_back(name.get());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b/c"}));

    // The URI is the caller's choice and is only reported back; the entry is found by its name
    // alone.
    const auto a = blob->open(URI("db", "alias"), ArchonName("a"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->getURI(), URI("db", "alias"));
    EXPECT_EQ(a->getSize(), 2);
    // From the later entry; the earlier one would give "a".
    EXPECT_EQ(kr::test::contentsOf(a), "ef");
    EXPECT_EQ(kr::test::contentsOf(blob->open(URI("db", "b/c"), ArchonName("b/c"))), "bc");
    EXPECT_FALSE(blob->open(URI("db", "refused"), ArchonName("refused")));
    EXPECT_FALSE(blob->open(URI("db", "none"), ArchonName("none")));
    // The load and every window open the blob file afresh; a refused name opens nothing.
    EXPECT_EQ(m_opened, (std::vector<std::string>{"packed.blob", "packed.blob", "packed.blob"}));

    const auto all = ArchonBlobFile::load(ArchonName("packed.blob"), opener());
    ASSERT_TRUE(all);
    EXPECT_EQ(kr::test::contentsOf(all->open(URI("db", "refused"), ArchonName("refused"))), "d");
}

TEST_F(ArchonBlobFileTest, WindowsOfABlobThatShrankAreClippedToIt) {
    const auto blob = ArchonBlobFile::load(ArchonName("packed.blob"), opener());
    ASSERT_TRUE(blob);
    // The last data byte goes, so the window of "a" keeps one of its two bytes.
    m_bytes.resize(m_bytes.size() - 1);
    const auto a = blob->open(URI("db", "a"), ArchonName("a"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->getSize(), 1);
    EXPECT_EQ(kr::test::contentsOf(a), "e");
    // Eleven bytes are gone by now, more than the six of data. The index was read at load and is
    // not read again, so the entry is still found, but its window starts past the end and is
    // empty, not null.
    m_bytes.resize(m_bytes.size() - 10);
    EXPECT_EQ(blob->open(URI("db", "a"), ArchonName("a"))->getSize(), 0);
}

TEST_F(ArchonBlobFileTest, ABlobFileThatCannotBeOpenedDoesNotLoad) {
    dbg::PrintCapture capture;
    EXPECT_FALSE(ArchonBlobFile::load(ArchonName("other.blob"), opener()));
    EXPECT_TRUE(
        capture.contains("ArchonBlobFile::load - WARNING - the blob file 'other.blob' cannot be opened"));
    // A missing opener is treated like a file that cannot be opened.
    EXPECT_FALSE(ArchonBlobFile::load(ArchonName("packed.blob"), nullptr));
}

}  // namespace
