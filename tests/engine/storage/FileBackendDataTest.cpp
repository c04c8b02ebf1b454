#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/dbg/Print.h"
#include "engine/storage/FileBackendData.h"
#include "engine/storage/FileStorageBackend.h"
#include "engine/storage/SecureFileStorageBackend.h"
#include "platform/filesystem/FileSystemiOS.h"
#include "tests/engine/storage/StorageGeneration.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/Protoc.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

using engine::storage::FileStorageBackend;

constexpr const char* kStorage = "engine.serialization.protobuf.Storage";

[[nodiscard]] bool exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

// Names in the Documents folder must stay inside it; a refused one reads nothing and writes nowhere.
TEST(FileBackendData, StorageNamesStayInsideTheDataFolder) {
    const kr::test::ProgramFolders folders;
    const struct {
        const char* name;
        bool accepted;
    } cases[] = {
        {"options", true},    {"userdata/options", true}, {"a/b/c/store", true}, {".hidden", true},
        {"", false},          {"/tmp/store", false},      {"../store", false},   {"a/../../store", false},
        {"a/./store", false}, {"a//store", false},        {"store/", false},     {"..", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dbg::PrintCapture capture;
        FileStorageBackend store(c.name, false);
        store.setInt(1, "k", nullptr);
        if (c.accepted) {
            EXPECT_EQ(store.path(), folders.documents() + "/" + c.name);
            EXPECT_TRUE(store.flush());
            EXPECT_EQ(FileStorageBackend(c.name, false).getInt(0, "k", nullptr), 1);
            EXPECT_TRUE(capture.messages().empty());
        } else {
            EXPECT_EQ(store.path(), "");
            EXPECT_FALSE(store.flush());
            EXPECT_TRUE(store.isDirty());
            EXPECT_FALSE(capture.messages().empty());
        }
    }
    EXPECT_FALSE(exists(folders.dir().file("data/store")));
}

// The folder of a new file is made with all its missing levels; a folder that cannot be made is
// reported with the name as given, and the store still works in memory.
TEST(FileBackendData, MakesTheParentFolder) {
    const kr::test::TempDir dir;
    {
        FileStorageBackend store(dir.file("one/two/store"), true);
        store.setInt(1, "k", nullptr);
        EXPECT_TRUE(store.flush());
    }
    EXPECT_TRUE(exists(dir.file("one/two/store")));

    dir.write("file", "x");
    dbg::PrintCapture capture;
    FileStorageBackend blocked(dir.file("file/sub/store"), true);
    EXPECT_TRUE(capture.contains("FileStorageBackend: WARNING -- Unable to create parent directory for " +
                                 dir.file("file/sub/store")));
    blocked.setInt(2, "k", nullptr);
    EXPECT_EQ(blocked.getInt(0, "k", nullptr), 2);
    EXPECT_FALSE(blocked.flush());
}

// A file that does not parse is kept under another name before anything is written over it; the
// store keeps what could be read, minus what would not read again.
TEST(FileBackendData, KeepsRejectedFilesAside) {
    const kr::test::TempDir dir;
    const std::string path = dir.file("store");
    const std::string whole = kr::test::protocEncode(
        kStorage,
        "default_group { pairs { key: \"a\" value { int32_value: 1 } } "
        "pairs { key: \"b\" value { string_value: \"bee\" } } "
        "pairs { key: \"c\" value { string_value: \"a long value that the cut stops inside\" } } }");
    const std::string cut = whole.substr(0, whole.size() - 10);
    dir.write("store", cut);
    {
        dbg::PrintCapture capture;
        FileStorageBackend store(path, true);
        EXPECT_TRUE(capture.contains("FileStorageBackend: Load failed -- unable to read existing file."));
        EXPECT_TRUE(capture.contains("FileBackendData::load - WARNING - kept the rejected file as " + path +
                                     ".rejected"));
        EXPECT_EQ(dir.read("store.rejected"), cut);
        EXPECT_FALSE(exists(path));
        EXPECT_EQ(store.getInt(0, "a", nullptr), 1);
        EXPECT_EQ(store.getString("", "b", nullptr), "bee");
        EXPECT_FALSE(store.hasKey("c", nullptr));
        store.setInt(2, "a", nullptr);
        EXPECT_TRUE(store.flush());
    }
    EXPECT_EQ(kr::test::protocDecode(kStorage, dir.read("store")),
              "default_group {\n"
              "  pairs {\n    key: \"a\"\n    value {\n      int32_value: 2\n    }\n  }\n"
              "  pairs {\n    key: \"b\"\n    value {\n      string_value: \"bee\"\n    }\n  }\n"
              "}\n");

    // Later rejects take the next free name; nothing rejected is ever overwritten.
    for (const char* bytes : {"\xff\xff", "\x0a\x05"}) {
        dir.write("store", bytes);
        FileStorageBackend store(path, true);
        EXPECT_TRUE(store.getKeys(nullptr).empty());
    }
    EXPECT_EQ(dir.read("store.rejected"), cut);
    EXPECT_EQ(dir.read("store.rejected.2"), "\xff\xff");
    EXPECT_EQ(dir.read("store.rejected.3"), "\x0a\x05");
}

// Every prefix of a file recovers exactly the pairs that lie whole inside it, in their groups and order.
TEST(FileBackendData, RecoversTheWholePairsOfACutFile) {
    const auto pair = [](const std::string& text) {
        return kr::test::protocEncode("engine.serialization.protobuf.Storage.KeyValuePair", text);
    };
    const auto field = [](char tag, const std::string& bytes) {
        EXPECT_LT(bytes.size(), 128U);  // one-byte lengths keep the offsets simple
        return std::string(1, tag) + static_cast<char>(bytes.size()) + bytes;
    };
    struct Piece {
        std::string key;
        std::string group;
        std::string bytes;
    };
    const std::vector<std::vector<Piece>> groups = {
        {{"a", "", pair("key: \"a\" value { int32_value: -1 }")},
         {"b", "", pair("key: \"b\" value { string_value: \"bee\" bool_value: true }")}},
        {{"c", "g", pair("key: \"c\" value { bytes_value: \"\\000\\001\" }")},
         {"d", "g", pair("key: \"d\" value { double_value: 0.5 }")}},
    };
    std::string file;
    std::vector<std::pair<std::size_t, Piece>> ends;  // where each pair's encoding ends in the file
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const std::string name = g == 0 ? "" : field('\x0a', groups[g].front().group);
        std::string body = name;
        const std::size_t bodyAt = file.size() + 2;
        for (const Piece& piece : groups[g]) {
            body += field('\x12', piece.bytes);
            ends.emplace_back(bodyAt + body.size(), piece);
        }
        file += field(g == 0 ? '\x0a' : '\x12', body);
    }
    const kr::test::TempDir dir;
    for (std::size_t length = 0; length <= file.size(); ++length) {
        SCOPED_TRACE("the first " + std::to_string(length) + " bytes");
        dir.write("store", file.substr(0, length));
        std::vector<std::pair<std::string, std::string>> expected;
        for (const auto& [end, piece] : ends) {
            if (end <= length) {
                expected.emplace_back(piece.key, piece.group);
            }
        }
        const FileStorageBackend store(dir.file("store"), true);
        auto got = store.getKeys(nullptr);
        const auto named = store.getKeys("g");
        got.insert(got.end(), named.begin(), named.end());
        EXPECT_EQ(got, expected);
        ::unlink(dir.file("store.rejected").c_str());
    }
}

// A file that cannot be moved aside is not overwritten: every flush fails until it can be moved.
TEST(FileBackendData, NeverOverwritesARejectedFileItCannotMove) {
    const kr::test::TempDir dir;
    const std::string path = dir.write("store", "\xff");
    // Every name a rejected file may take is taken.
    for (int serial = 1; serial <= 1000; ++serial) {
        dir.write(serial == 1 ? "store.rejected" : "store.rejected." + std::to_string(serial), "");
    }
    dbg::PrintCapture capture;
    FileStorageBackend store(path, true);
    EXPECT_TRUE(capture.contains("FileBackendData::load - WARNING - cannot move the rejected file " + path +
                                 " aside: 1000 rejected files are kept already"));
    store.setInt(1, "k", nullptr);
    EXPECT_FALSE(store.flush());
    EXPECT_TRUE(
        capture.contains("FileBackendData::flush - WARNING - not overwriting the rejected file " + path));
    EXPECT_TRUE(store.isDirty());
    EXPECT_EQ(dir.read("store"), "\xff");

    ASSERT_EQ(::unlink(dir.file("store.rejected.500").c_str()), 0);
    EXPECT_TRUE(store.flush());
    EXPECT_EQ(dir.read("store.rejected.500"), "\xff");
    EXPECT_EQ(FileStorageBackend(path, true).getInt(0, "k", nullptr), 1);
}

// Fields of numbers the format does not know are dropped on reading, so a rewrite leaves them out.
TEST(FileBackendData, DropsUnknownFields) {
    const kr::test::TempDir dir;
    // Field 15 (varint 1) at the top, and field 12 inside the value of "a".
    const std::string value =
        kr::test::protocEncode("engine.serialization.protobuf.Storage.Variant", "int32_value: 4") +
        "\x60\x07";
    std::string pair =
        "\x0a\x01"
        "a"
        "\x12" +
        std::string(1, static_cast<char>(value.size())) + value;
    std::string group = "\x12" + std::string(1, static_cast<char>(pair.size())) + pair;
    dir.write("store", "\x0a" + std::string(1, static_cast<char>(group.size())) + group + "\x78\x01");
    {
        FileStorageBackend store(dir.file("store"), true);
        EXPECT_EQ(store.getInt(0, "a", nullptr), 4);
        store.setBool(true, "b", nullptr);
        EXPECT_TRUE(store.flush());
    }
    EXPECT_EQ(kr::test::protocDecode(kStorage, dir.read("store")),
              "default_group {\n"
              "  pairs {\n    key: \"a\"\n    value {\n      int32_value: 4\n    }\n  }\n"
              "  pairs {\n    key: \"b\"\n    value {\n      bool_value: true\n    }\n  }\n"
              "}\n");
}

// The temporaries of a folder that the writes of `name` make: ".<name>.tmp-<pid>-<serial>".
std::vector<std::string> temporariesOf(const kr::test::TempDir& dir, const std::string& name) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string file = entry.path().filename().string();
        if (file.rfind("." + name + ".tmp-", 0) == 0) {
            found.push_back(file);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Writes that stop for good once they have begun: the writer's temporary is made and never renamed
// or removed. Each one that begins says so with a byte down `signal`.
class StoppingFileSystem : public platform::filesystem::FileSystemiOS {
public:
    explicit StoppingFileSystem(int signal) : m_signal(signal) {}
    int write(platform::filesystem::FileHandle* /*handle*/, const void* /*data*/, unsigned /*length*/,
              unsigned* /*count*/) const override {
        const char byte = 1;
        (void)!::write(m_signal, &byte, 1);
        for (;;) {
            ::pause();
        }
    }

private:
    int m_signal;
};

// Writers killed in the middle of a write leave their temporaries; the next open of the store removes
// them, and keeps those of writers that still live and those of other stores.
TEST(FileBackendData, OpeningAStoreRemovesTheTemporariesOfKilledWriters) {
    const std::vector<
        std::pair<std::string, std::function<std::unique_ptr<FileStorageBackend>(const std::string&)>>>
        kinds = {
            {"plain",
             [](const std::string& path) { return std::make_unique<FileStorageBackend>(path, true); }},
            {"secure",
             [](const std::string& path) {
                 return std::make_unique<engine::storage::SecureFileStorageBackend>(path, true, 1);
             }},
        };
    for (const auto& [kind, open] : kinds) {
        SCOPED_TRACE(kind);
        const kr::test::TempDir dir;
        const std::string path = dir.file("store");
        {
            const auto store = open(path);
            store->setInt(7, "kept", nullptr);
            ASSERT_TRUE(store->flush());
        }
        pid_t dead = 0;
        for (int writer = 0; writer < 2; ++writer) {
            std::array<int, 2> ends{};
            ASSERT_EQ(::pipe(ends.data()), 0);
            dead = ::fork();
            ASSERT_GE(dead, 0);
            if (dead == 0) {
                const StoppingFileSystem fs(ends[1]);
                (void)fs.writeFile(path, "new content", 11);
                ::_exit(0);
            }
            ::close(ends[1]);
            char byte = 0;
            ASSERT_EQ(::read(ends[0], &byte, 1), 1);  // the temporary is there
            ::close(ends[0]);
            ::kill(dead, SIGKILL);
            int status = 0;
            ASSERT_EQ(::waitpid(dead, &status, 0), dead);
        }
        ASSERT_EQ(temporariesOf(dir, "store").size(), 2U);
        const std::string live = ".store.tmp-" + std::to_string(::getppid()) + "-1";
        dir.write(live, "a live writer's");
        const std::string other = ".other.tmp-" + std::to_string(dead) + "-1";
        dir.write(other, "another store's");

        const auto store = open(path);
        EXPECT_EQ(store->getInt(0, "kept", nullptr), 7);
        EXPECT_EQ(temporariesOf(dir, "store"), std::vector<std::string>{live});
        EXPECT_TRUE(exists(dir.file(other)));
    }
}

// A writer process killed at random points of its flushes never leaves a file that fails to read:
// every read, while it writes and after it died, gives the values of one whole generation, never
// older than the last flush it reported, and after its death at most one newer.
class CrashingWriter : public ::testing::TestWithParam<const char*> {};

// A storage_writer process whose output the test reads line by line; killed when the test stops early.
class Writer {
public:
    Writer(const std::string& kind, const std::string& path, int flushes) {
        std::array<int, 2> ends{};
        if (::pipe(ends.data()) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, ends[0]);
        posix_spawn_file_actions_addclose(&actions, ends[1]);
        std::string program = KR_STORAGE_WRITER;
        std::string kindArgument = kind;
        std::string pathArgument = path;
        std::string count = std::to_string(flushes);
        std::array<char*, 5> argv = {program.data(), kindArgument.data(), pathArgument.data(), count.data(),
                                     nullptr};
        if (::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        m_output = ::fdopen(ends[0], "r");
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer() {
        static_cast<void>(kill());
        if (m_output != nullptr) {
            std::fclose(m_output);
        }
    }

    [[nodiscard]] bool running() const { return m_pid > 0 && m_output != nullptr; }
    // The next generation it reported, or none once it is gone and its output is read.
    [[nodiscard]] std::optional<int> next() {
        int generation = 0;
        return std::fscanf(m_output, "%d", &generation) == 1 ? std::optional<int>(generation) : std::nullopt;
    }
    // Kills it (if it still runs) and waits for it; its wait status.
    int kill() {
        int status = 0;
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
        return status;
    }

private:
    pid_t m_pid = -1;
    std::FILE* m_output = nullptr;
};

// The generation the file holds (0 for no file), or -1 when it fails to read or mixes generations.
int readGeneration(const std::string& kind, const std::string& path) {
    if (!exists(path)) {
        return 0;
    }
    dbg::PrintCapture capture;
    std::unique_ptr<FileStorageBackend> store;
    if (kind == "secure") {
        store = std::make_unique<engine::storage::SecureFileStorageBackend>(path, true, 1);
    } else {
        store = std::make_unique<FileStorageBackend>(path, true);
    }
    if (!capture.messages().empty() || !kr::test::holdsOneGeneration(*store)) {
        return -1;
    }
    return store->getInt(-1, kr::test::kGenerationKey, nullptr);
}

TEST_P(CrashingWriter, NeverLeavesAFileThatFailsToRead) {
    constexpr int kFlushes = 200;
    const std::string kind = GetParam();
    const kr::test::TempDir dir;
    const std::string path = dir.file("store");
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    int done = 0;  // the last generation a writer reported flushed
    int kills = 0;
    while (done < kFlushes) {
        const int killAfter = std::uniform_int_distribution<int>(0, 40)(random);
        Writer writer(kind, path, kFlushes);
        ASSERT_TRUE(writer.running());
        for (int line = 0; line < killAfter; ++line) {
            const std::optional<int> generation = writer.next();
            if (!generation) {
                break;
            }
            ASSERT_EQ(*generation, done + 1);
            done = *generation;
            // The writer goes on meanwhile, so the file may be ahead by any number of flushes.
            ASSERT_GE(readGeneration(kind, path), done);
        }
        const int status = writer.kill();
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << "a flush failed in the writer";
        while (const std::optional<int> generation = writer.next()) {
            ASSERT_EQ(*generation, done + 1);
            done = *generation;
        }
        ++kills;
        // The flush under way when the kill came either landed whole or not at all.
        const int read = readGeneration(kind, path);
        ASSERT_GE(read, done) << "after kill " << kills;
        ASSERT_LE(read, done + 1) << "after kill " << kills;
        done = read;
        // That read opened the store: no killed writer's temporary is left beside it.
        ASSERT_EQ(temporariesOf(dir, "store"), std::vector<std::string>{}) << "after kill " << kills;
    }
    EXPECT_FALSE(exists(path + ".rejected"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, CrashingWriter, ::testing::Values("plain", "secure"));

}  // namespace
