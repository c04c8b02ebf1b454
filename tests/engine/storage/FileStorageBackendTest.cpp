#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/dbg/Print.h"
#include "engine/storage/FileStorageBackend.h"
#include "tests/support/Protoc.h"
#include "tests/support/TempDir.h"

namespace {

using engine::storage::FileStorageBackend;
using Keys = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kStorage = "engine.serialization.protobuf.Storage";

class FileStore : public ::testing::Test {
protected:
    [[nodiscard]] std::string file() const { return m_dir.file("store"); }
    [[nodiscard]] std::unique_ptr<FileStorageBackend> open() const {
        return std::make_unique<FileStorageBackend>(file(), true);
    }
    [[nodiscard]] std::string decoded() const {
        return kr::test::protocDecode(kStorage, m_dir.read("store"));
    }

    kr::test::TempDir m_dir;
};

// Every setter lands in its own field of the value, and protoc reads the file as the same values.
TEST_F(FileStore, WritesWhatProtocDecodesAsTheSameValues) {
    {
        const auto store = open();
        store->setInt(-7, "level", nullptr);
        store->setString("seven", "level", nullptr);  // a second type on the same key
        store->setBool(true, "sound", "options");
        store->setUInt(4000000000U, "coins", "progress");
        store->setInt64(std::numeric_limits<std::int64_t>::min(), "best", "progress");
        store->setUInt64(std::numeric_limits<std::uint64_t>::max(), "seen", "progress");
        store->setDouble(2.5, "volume", "options");
        store->setData({0, 1, 255}, "blob", "");  // "" is the unnamed group
        store->setString(nullptr, "name", "options");
        ASSERT_TRUE(store->flush());
    }
    EXPECT_EQ(
        decoded(),
        "default_group {\n"
        "  pairs {\n    key: \"level\"\n    value {\n      string_value: \"seven\"\n      int32_value: -7\n"
        "    }\n  }\n"
        "  pairs {\n    key: \"blob\"\n    value {\n      bytes_value: \"\\000\\001\\377\"\n    }\n  }\n"
        "}\n"
        "groups {\n  name: \"options\"\n"
        "  pairs {\n    key: \"sound\"\n    value {\n      bool_value: true\n    }\n  }\n"
        "  pairs {\n    key: \"volume\"\n    value {\n      double_value: 2.5\n    }\n  }\n"
        "  pairs {\n    key: \"name\"\n    value {\n      string_value: \"\"\n    }\n  }\n"
        "}\n"
        "groups {\n  name: \"progress\"\n"
        "  pairs {\n    key: \"coins\"\n    value {\n      uint32_value: 4000000000\n    }\n  }\n"
        "  pairs {\n    key: \"best\"\n    value {\n      int64_value: -9223372036854775808\n    }\n  }\n"
        "  pairs {\n    key: \"seen\"\n    value {\n      uint64_value: 18446744073709551615\n    }\n  }\n"
        "}\n");
    // An int32 below zero takes ten bytes, as the encoding prescribes.
    EXPECT_EQ(
        kr::test::protocEncode("engine.serialization.protobuf.Storage.Variant", "int32_value: -7").size(),
        11U);
}

// A file that protoc made reads back through every getter; each getter sees only its own type.
TEST_F(FileStore, ReadsWhatProtocEncodes) {
    m_dir.write("store",
                kr::test::protocEncode(kStorage,
                                       "default_group { pairs { key: \"a\" value { int32_value: -3 "
                                       "string_value: \"x\" } } pairs { key: \"empty\" value {} } } "
                                       "groups { name: \"g\" pairs { key: \"u\" value { uint32_value: 9 "
                                       "int64_value: -99 uint64_value: 99 double_value: 0.25 "
                                       "bool_value: true bytes_value: \"\\001\\002\" float_value: 1 } } }"));
    const auto store = open();
    EXPECT_EQ(store->getInt(0, "a", nullptr), -3);
    EXPECT_EQ(store->getString("d", "a", ""), "x");
    EXPECT_EQ(store->getUInt(5, "a", nullptr), 5U);
    EXPECT_EQ(store->getString(nullptr, "empty", nullptr), "");
    EXPECT_EQ(store->getBool(false, "empty", nullptr), false);
    EXPECT_EQ(store->getUInt(0, "u", "g"), 9U);
    EXPECT_EQ(store->getInt64(0, "u", "g"), -99);
    EXPECT_EQ(store->getUInt64(0, "u", "g"), 99U);
    EXPECT_EQ(store->getDouble(0, "u", "g"), 0.25);
    EXPECT_TRUE(store->getBool(false, "u", "g"));
    EXPECT_EQ(store->getInt(42, "u", "g"), 42);  // float_value is read by no getter
    std::vector<unsigned char> bytes{9, 9, 9};
    store->getData(bytes, "u", "g");
    EXPECT_EQ(bytes, (std::vector<unsigned char>{1, 2}));
    store->getData(bytes, "a", nullptr);
    EXPECT_TRUE(bytes.empty());
    store->getData(bytes, "missing", "g");
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(store->getKeys(nullptr), (Keys{{"a", ""}, {"empty", ""}}));
    EXPECT_EQ(store->getKeys("g"), (Keys{{"u", "g"}}));
    EXPECT_TRUE(store->getKeys("G").empty());  // names are case-sensitive
    EXPECT_FALSE(store->isDirty());
}

// Removal moves the group's last pair into the gap; the group stays when it becomes empty.
TEST_F(FileStore, KeyOrderAfterRemovals) {
    const struct {
        std::vector<const char*> removed;
        Keys expected;
    } cases[] = {
        {{"a"}, {{"e", "g"}, {"b", "g"}, {"c", "g"}, {"d", "g"}}},
        {{"e"}, {{"a", "g"}, {"b", "g"}, {"c", "g"}, {"d", "g"}}},
        {{"b", "a"}, {{"d", "g"}, {"e", "g"}, {"c", "g"}}},
        {{"c", "missing", "c"}, {{"a", "g"}, {"b", "g"}, {"e", "g"}, {"d", "g"}}},
        {{"a", "b", "c", "d", "e"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.removed));
        {
            const auto store = open();
            for (const char* key : {"a", "b", "c", "d", "e"}) {
                store->setInt(1, key, "g");
            }
            for (const char* key : c.removed) {
                store->remove(key, "g");
            }
            EXPECT_EQ(store->getKeys("g"), c.expected);
            ASSERT_TRUE(store->flush());
        }
        const auto again = open();
        EXPECT_EQ(again->getKeys("g"), c.expected);
        EXPECT_TRUE(again->hasGroup("g"));
        ASSERT_EQ(::remove(file().c_str()), 0);
    }
}

TEST_F(FileStore, GroupsAndKeys) {
    const auto store = open();
    EXPECT_FALSE(store->hasGroup(nullptr));
    EXPECT_FALSE(store->hasGroup(""));
    EXPECT_FALSE(store->hasKey("k", nullptr));
    EXPECT_EQ(store->getInt(3, "k", nullptr), 3);
    EXPECT_FALSE(store->hasGroup(nullptr));  // getters make nothing
    EXPECT_FALSE(store->isDirty());

    store->setInt(1, "k", nullptr);
    EXPECT_TRUE(store->hasGroup(nullptr));
    EXPECT_TRUE(store->hasGroup(""));
    EXPECT_TRUE(store->hasKey("k", ""));
    EXPECT_EQ(store->getInt(0, "k", ""), 1);
    EXPECT_FALSE(store->hasKey("k", "other"));
    store->setInt(2, "k", "other");
    EXPECT_EQ(store->getInt(0, "k", nullptr), 1);
    EXPECT_EQ(store->getInt(0, "k", "other"), 2);
    // A null key is the empty key.
    store->setInt(5, nullptr, "other");
    EXPECT_EQ(store->getInt(0, "", "other"), 5);
    EXPECT_EQ(store->getKeys("other"), (Keys{{"k", "other"}, {"", "other"}}));
    store->remove("k", nullptr);
    EXPECT_TRUE(store->hasGroup(nullptr));
    EXPECT_FALSE(store->hasKey("k", nullptr));
    EXPECT_TRUE(store->getKeys(nullptr).empty());
}

// The dirty flag decides what flush writes; a failed write keeps the changes unsaved and says so.
TEST_F(FileStore, FlushWritesOnlyChangesAndKeepsThemWhenTheWriteFails) {
    auto store = open();
    EXPECT_TRUE(store->flush());
    EXPECT_NE(::access(file().c_str(), F_OK), 0);  // nothing changed, nothing written

    store->setInt(1, "k", nullptr);
    ASSERT_EQ(::mkdir(file().c_str(), 0755), 0);  // a folder in the way: the rename fails
    {
        dbg::PrintCapture capture;
        EXPECT_FALSE(store->flush());
        EXPECT_TRUE(capture.contains("FileStorageBackend: Flush failed -- unable to write to disk."));
    }
    EXPECT_TRUE(store->isDirty());
    ASSERT_EQ(::rmdir(file().c_str()), 0);
    EXPECT_TRUE(store->flush());
    EXPECT_FALSE(store->isDirty());
    EXPECT_EQ(open()->getInt(0, "k", nullptr), 1);

    // Removing a key that is not there still rewrites the file.
    ASSERT_EQ(::remove(file().c_str()), 0);
    store->remove("nothing", "nowhere");
    EXPECT_TRUE(store->isDirty());
    EXPECT_TRUE(store->flush());
    EXPECT_EQ(open()->getInt(0, "k", nullptr), 1);

    // What was not flushed is gone with the store.
    store->setInt(2, "k", nullptr);
    store.reset();
    EXPECT_EQ(open()->getInt(0, "k", nullptr), 1);
}

// A store that never held a group serialises to nothing, and an empty file reads as an empty store.
TEST_F(FileStore, EmptyStoreWritesNothing) {
    {
        const auto store = open();
        store->remove("k", nullptr);
        EXPECT_TRUE(store->flush());
    }
    EXPECT_NE(::access(file().c_str(), F_OK), 0);
    m_dir.write("store", "");
    dbg::PrintCapture capture;
    const auto store = open();
    EXPECT_FALSE(store->hasGroup(nullptr));
    EXPECT_TRUE(capture.messages().empty());
}

}  // namespace
