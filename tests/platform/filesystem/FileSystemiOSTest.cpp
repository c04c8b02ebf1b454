/*
 * Runs FileSystemiOS against real files in a temporary folder and checks its result codes,
 * contents, permissions, listings and path rules. Results are mostly confirmed by another route,
 * such as the TempDir helper, stat or a Python script, so that a fault in reading cannot hide one
 * in writing. FailingFileSystem overrides the virtual primitives to break composite operations
 * half way. Some tests change state of the whole process, such as the umask, the working folder,
 * environment variables and static path overrides, and put it back afterwards.
 */
#include <array>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <random>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "engine/core/dbg/Print.h"
#include "platform/filesystem/FileSystemiOS.h"
#include "tests/support/Python.h"
#include "tests/support/TempDir.h"

namespace {

namespace fsys = platform::filesystem;
using fsys::DirectoryEntry;
using fsys::FileSystemiOS;

// The entries keep the order of the set, which is the order DirectoryEntry defines, so callers can
// check sorting as well as content. The code is handed out only when asked for.
[[nodiscard]] std::vector<DirectoryEntry> listing(const fsys::FileSystemPOSIX& fs, const std::string& path,
                                                  int* result = nullptr) {
    std::set<DirectoryEntry> entries;
    const int code = fs.listDirectory(path, entries);
    if (result != nullptr) {
        *result = code;
    }
    return {entries.begin(), entries.end()};
}

[[nodiscard]] std::vector<std::string> names(const std::vector<DirectoryEntry>& entries) {
    std::vector<std::string> out;
    out.reserve(entries.size());
    for (const DirectoryEntry& entry : entries) {
        out.push_back(entry.name);
    }
    return out;
}

// Reads through the file system under test. A failed read is reported with its path but does not
// end the calling test.
[[nodiscard]] std::string contentsOf(const fsys::FileSystemPOSIX& fs, const std::string& path) {
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(fs.readFile(path, bytes), 0) << path;
    return {bytes.begin(), bytes.end()};
}

[[nodiscard]] int writeText(const fsys::FileSystemPOSIX& fs, const std::string& path,
                            const std::string& text) {
    return fs.writeFile(path, text.data(), static_cast<unsigned>(text.size()));
}

// The mask drops the file type and keeps the permission bits along with setuid, setgid and sticky.
// Since stat follows links, a link reports the mode of its target.
[[nodiscard]] mode_t permissionsOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own temporary
// folder.
class FileSystem : public ::testing::Test {
protected:
    kr::test::TempDir m_dir;
    FileSystemiOS m_fs;

    // Only names a place in the temporary folder. Nothing is created there, which is why tests can
    // use it for paths that must be missing.
    [[nodiscard]] std::string path(const std::string& name) const { return m_dir.file(name); }
};

TEST(FileSystemCodes, ErrnoValuesMapToResultCodes) {
    // Codes 1 to 7 each stand for one errno value here, while ENOTEMPTY, EPERM and EINVAL share 8.
    const std::vector<std::pair<int, int>> table = {
        {EACCES, 1}, {ENOENT, 2},    {EEXIST, 3}, {ENOTDIR, 4}, {EISDIR, 5}, {EIO, 6},
        {ENOSPC, 7}, {ENOTEMPTY, 8}, {EPERM, 8},  {EINVAL, 8},  {0, 8},  // a failure must never read as
                                                                         // success
    };
    for (const auto& [error, code] : table) {
        EXPECT_EQ(fsys::resultFromErrno(error), code) << error;
    }
}

TEST_F(FileSystem, OperationsReportTheCodeOfWhatWentWrong) {
    m_dir.write("file", "x");
    m_dir.write("folder/inside", "y");
    ASSERT_EQ(::symlink("inside", path("folder/link").c_str()), 0);
    // This folder holds nothing but a link. Removing it has to fail with 8, because remove leaves
    // links inside a tree alone.
    ASSERT_EQ(::mkdir(path("holder").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("anything", path("holder/link").c_str()), 0);

    // Shared by the cases that open files, and expected to be still null after every case.
    std::unique_ptr<fsys::FileHandle> handle;
    // The operations are stored as lambdas and run one by one in the loop, all on the same tree.
    // Each has to fail without changing it, since later cases rely on the same files and folders.
    struct Case {
        const char* what;
        std::function<int()> operation;
        int expected;
    };
    const std::vector<Case> cases = {
        {"opening a missing file", [&] { return m_fs.openFile(path("missing"), fsys::OpenRead, handle); }, 2},
        {"opening below a file", [&] { return m_fs.openFile(path("file/x"), fsys::OpenRead, handle); }, 4},
        {"opening a folder for writing",
         [&] { return m_fs.openFile(path("folder"), fsys::OpenWrite, handle); }, 5},
        {"making a folder that exists", [&] { return m_fs.createDirectory(path("folder"), false); }, 3},
        {"making a folder below a missing one", [&] { return m_fs.createDirectory(path("a/b"), false); }, 2},
        {"making a folder below a file", [&] { return m_fs.createDirectory(path("file/sub"), true); }, 4},
        {"renaming a missing file", [&] { return m_fs.rename(path("missing"), path("other")); }, 2},
        {"renaming a file onto a folder", [&] { return m_fs.rename(path("file"), path("folder")); }, 5},
        {"renaming a folder onto a file", [&] { return m_fs.rename(path("folder"), path("file")); }, 4},
        {"removing a missing path", [&] { return m_fs.remove(path("missing")); }, 2},
        {"removing a folder that keeps a link", [&] { return m_fs.remove(path("holder")); }, 8},
        {"size of a missing file", [&] { return m_fs.getFileSize(path("missing"), nullptr); }, 2},
        {"reading a missing file",
         [&] {
             // The buffer lives inside the lambda because this case looks at the code alone.
             std::vector<std::uint8_t> bytes;
             return m_fs.readFile(path("missing"), bytes);
         },
         2},
        {"writing into a missing folder", [&] { return writeText(m_fs, path("nowhere/file"), "z"); }, 2},
        {"writing over a folder", [&] { return writeText(m_fs, path("folder"), "z"); }, 5},
        {"copying a missing file", [&] { return m_fs.copy(path("missing"), path("copy"), true); }, 2},
        {"listing a file",
         [&] {
             std::set<DirectoryEntry> entries;
             return m_fs.listDirectory(path("file"), entries);
         },
         4},
        {"a full device", [&] { return writeText(m_fs, "/dev/full", "z"); }, 7},
        {"reading without a handle", [&] { return m_fs.read(nullptr, nullptr, 1, nullptr); }, 8},
        {"writing without a handle", [&] { return m_fs.write(nullptr, "z", 1, nullptr); }, 8},
        {"seeking without a handle", [&] { return m_fs.seek(nullptr, fsys::SeekStart, 0); }, 8},
    };
    for (const Case& c : cases) {
        // Writes to /dev/full fail with ENOSPC, but not every system has the device. The case is
        // found by its description, so the text here and in the table must stay the same.
        if (std::string(c.what) == "a full device" && !m_fs.exists("/dev/full")) {
            continue;
        }
        EXPECT_EQ(c.operation(), c.expected) << c.what;
        EXPECT_EQ(handle, nullptr) << c.what;
    }
    // After all the failed renames, removals and writes the folder still has its file with the old
    // content.
    EXPECT_EQ(m_dir.read("folder/inside"), "y");
    struct stat link {};
    EXPECT_EQ(::lstat(path("holder/link").c_str(), &link), 0);  // links are never removed from a tree
}

TEST_F(FileSystem, AccessDeniedIsCodeOne) {
    // The owner may list and enter this folder but not create anything in it.
    ASSERT_EQ(::mkdir(path("locked").c_str(), 0500), 0);
    // Root passes every permission check, so the attempt runs as nobody in a child process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must leave through _exit on every path. Returning would run the remaining tests a
    // second time and let the child's fixture delete the temporary folder under the parent.
    if (child == 0) {
        // 65534 is the usual user id of nobody. Exit status 100 lies outside the result codes, so
        // the parent can tell a failed setuid from a failed createFile, whose code is the exit
        // status otherwise.
        if (::geteuid() == 0 && ::setuid(65534) != 0) {
            ::_exit(100);
        }
        ::_exit(m_fs.createFile(path("locked/file")));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WEXITSTATUS means something only after a normal exit, so a child killed by a signal has to
    // be caught first.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 100) {
        GTEST_SKIP() << "cannot drop root here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST_F(FileSystem, StreamsReadWriteAndSeekByOriginNumber) {
    std::unique_ptr<fsys::FileHandle> handle;
    // The file does not exist yet; opening it for reading and writing creates it.
    ASSERT_EQ(m_fs.openFile(path("stream"), fsys::OpenReadWrite, handle), 0);
    unsigned count = 0;
    EXPECT_EQ(m_fs.write(handle.get(), "0123456789", 10, &count), 0);
    EXPECT_EQ(count, 10U);

    std::array<char, 4> buffer{};
    // Three before the end of ten bytes is offset 7, so two bytes read give 78.
    EXPECT_EQ(m_fs.seek(handle.get(), fsys::SeekEnd, -3), 0);
    EXPECT_EQ(m_fs.read(handle.get(), buffer.data(), 2, &count), 0);
    EXPECT_EQ(std::string(buffer.data(), count), "78");
    EXPECT_EQ(m_fs.seek(handle.get(), fsys::SeekStart, 1), 0);
    // Relative to offset 1 this lands on 3, and four bytes from there are 3456.
    EXPECT_EQ(m_fs.seek(handle.get(), fsys::SeekCurrent, 2), 0);
    EXPECT_EQ(m_fs.read(handle.get(), buffer.data(), 4, &count), 0);
    EXPECT_EQ(std::string(buffer.data(), count), "3456");
    EXPECT_EQ(m_fs.seek(handle.get(), 77, 8), 0);  // unknown origins count from the start
    EXPECT_EQ(m_fs.read(handle.get(), buffer.data(), 4, &count), 0);
    EXPECT_EQ(std::string(buffer.data(), count), "89");  // a short read at the end is no failure
    // Reading at the end succeeds with a count of 0, so callers must look at the count to notice
    // the end of the file.
    EXPECT_EQ(m_fs.read(handle.get(), buffer.data(), 4, &count), 0);
    EXPECT_EQ(count, 0U);
    // A position before the start is refused, and said so.
    EXPECT_EQ(m_fs.seek(handle.get(), fsys::SeekStart, -5), 8);
    m_fs.closeFile(handle);
    EXPECT_EQ(handle, nullptr);
    // Closing resets the handle to null, and closing a null handle is allowed.
    m_fs.closeFile(handle);

    // Append mode writes behind the ten bytes already there. The count pointer may be null when
    // the caller does not need it.
    ASSERT_EQ(m_fs.openFile(path("stream"), fsys::OpenAppend, handle), 0);
    EXPECT_EQ(m_fs.write(handle.get(), "ab", 2, nullptr), 0);
    m_fs.closeFile(handle);
    EXPECT_EQ(m_dir.read("stream"), "0123456789ab");

    // Writing to a stream opened for reading leaves it in error.
    ASSERT_EQ(m_fs.openFile(path("stream"), fsys::OpenRead, handle), 0);
    EXPECT_EQ(m_fs.write(handle.get(), "zz", 2, &count), 6);
    EXPECT_EQ(count, 0U);
    m_fs.closeFile(handle);
}

TEST_F(FileSystem, WholeFilesRoundTrip) {
    std::vector<std::uint8_t> data(300000);
    // The fixed seed gives the same bytes on every run, since the standard defines the sequence of
    // mt19937.
    std::mt19937 random(7);
    for (auto& byte : data) {
        byte = static_cast<std::uint8_t>(random());
    }
    ASSERT_EQ(m_fs.writeFile(path("blob"), data.data(), static_cast<unsigned>(data.size())), 0);
    std::uint64_t size = 0;
    EXPECT_EQ(m_fs.getFileSize(path("blob"), &size), 0);
    EXPECT_EQ(size, data.size());
    std::vector<std::uint8_t> back;
    EXPECT_EQ(m_fs.readFile(path("blob"), back), 0);
    EXPECT_EQ(back, data);
    EXPECT_TRUE(m_fs.exists(path("blob")));
    // Folders count as existing too.
    EXPECT_TRUE(m_fs.exists(m_dir.path()));
    EXPECT_FALSE(m_fs.exists(path("nothing")));

    // An empty file leaves the caller's bytes alone; an empty write touches nothing.
    ASSERT_EQ(m_fs.createFile(path("empty")), 0);
    std::vector<std::uint8_t> kept = {1, 2, 3};
    EXPECT_EQ(m_fs.readFile(path("empty"), kept), 0);
    EXPECT_EQ(kept, (std::vector<std::uint8_t>{1, 2, 3}));
    // Length 0 and null data both report success without creating the file, so a result of 0 does
    // not prove that the file exists.
    EXPECT_EQ(m_fs.writeFile(path("never"), "x", 0), 0);
    EXPECT_EQ(m_fs.writeFile(path("never"), nullptr, 4), 0);
    EXPECT_FALSE(m_fs.exists(path("never")));
    m_dir.write("kept", "old");
    // The same holds for a file that is already there: an empty write does not truncate it. To
    // empty a file, use createFile, as the next step shows.
    EXPECT_EQ(m_fs.writeFile(path("kept"), "x", 0), 0);
    EXPECT_EQ(m_dir.read("kept"), "old");
    EXPECT_EQ(m_fs.createFile(path("kept")), 0);
    EXPECT_EQ(m_dir.read("kept"), "");
}

// Fails a chosen primitive so that the composite operations meet a failure half way.
class FailingFileSystem : public FileSystemiOS {
public:
    bool failWrite = false;
    bool failRename = false;
    // A value of n lets n reads through. The counter then stays at 0, so every later read fails
    // with 6. It is mutable because read is const.
    mutable int readsBeforeFailure = -1;  // -1: reads never fail

    int write(fsys::FileHandle* handle, const void* data, unsigned length, unsigned* count) const override {
        if (failWrite) {
            // Half of the data really reaches the file before the failure is reported, as on a
            // disk that gives out: of 27 bytes, 13 are written. If the real write fails by itself,
            // its own code is passed on.
            const int result = FileSystemiOS::write(handle, data, length / 2, count);
            return result != 0 ? result : 6;
        }
        return FileSystemiOS::write(handle, data, length, count);
    }
    int rename(const std::string& from, const std::string& to) const override {
        // Reports a full device without touching the disk, so both names stay as they were.
        return failRename ? 7 : FileSystemiOS::rename(from, to);
    }
    int read(fsys::FileHandle* handle, void* buffer, unsigned length, unsigned* count) const override {
        // The check comes before the real read, so a refused read neither moves the position nor
        // sets the count.
        if (readsBeforeFailure == 0) {
            return 6;
        }
        if (readsBeforeFailure > 0) {
            --readsBeforeFailure;
        }
        return FileSystemiOS::read(handle, buffer, length, count);
    }
};

// writeFile has to go through the virtual write and rename for these failures to take effect. The
// expected codes show that it passes on what the primitive reported.
TEST_F(FileSystem, AFailedWriteLeavesTheOldFile) {
    const std::string target = m_dir.write("save.dat", "the old save");
    const std::string update = "a new save that never lands";
    struct Case {
        const char* what;
        std::function<void(FailingFileSystem&)> arm;
        int expected;
    };
    const std::vector<Case> cases = {
        {"write fails", [](FailingFileSystem& fs) { fs.failWrite = true; }, 6},
        {"rename fails", [](FailingFileSystem& fs) { fs.failRename = true; }, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for every case, so that only one failure is armed at a time.
        FailingFileSystem failing;
        c.arm(failing);
        EXPECT_EQ(writeText(failing, target, update), c.expected);
        EXPECT_EQ(m_dir.read("save.dat"), "the old save");
        // The target being the only name left shows that the failed attempt cleaned up whatever it
        // had written beside it. The listing uses the unbroken file system.
        EXPECT_EQ(names(listing(m_fs, m_dir.path())), std::vector<std::string>{"save.dat"});
    }
    EXPECT_EQ(writeText(m_fs, target, update), 0);
    EXPECT_EQ(contentsOf(m_fs, target), update);
    // A successful write must leave no extra file behind either.
    EXPECT_EQ(names(listing(m_fs, m_dir.path())), std::vector<std::string>{"save.dat"});
}

TEST_F(FileSystem, RewritingKeepsPermissionsAndNewFilesFollowTheUmask) {
    const std::string secret = m_dir.write("secret", "k");
    // A rewrite that puts a new file in place of the old one would lose this mode unless it
    // carries it over.
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    EXPECT_EQ(writeText(m_fs, secret, "new key"), 0);
    EXPECT_EQ(permissionsOf(secret), 0600U);

    // The umask belongs to the whole process, so it is set to a known value and put back right
    // after the write. With 022, a new file asked for as 0666 ends up as 0644.
    const mode_t previous = ::umask(022);
    EXPECT_EQ(writeText(m_fs, path("fresh"), "f"), 0);
    ::umask(previous);
    EXPECT_EQ(permissionsOf(path("fresh")), 0644U);

    // A copy of a private file is private too.
    EXPECT_EQ(m_fs.copy(secret, path("secret-copy"), false), 0);
    EXPECT_EQ(permissionsOf(path("secret-copy")), 0600U);
}

TEST_F(FileSystem, PrivateFilesArePrivateBeforeTheyHoldAnything) {
    // With an umask of 0 nothing is masked away, so a mode of 0600 can come only from
    // writePrivateFile itself.
    const mode_t previous = ::umask(0);
    const std::string fresh = path("fresh-secret");
    EXPECT_EQ(fsys::writePrivateFile(m_fs, fresh, "k1", 2), 0);
    EXPECT_EQ(permissionsOf(fresh), 0600U);
    EXPECT_EQ(contentsOf(m_fs, fresh), "k1");

    // An existing file that others can read is tightened to 0600 when it is rewritten. Plain
    // writeFile would have kept its mode.
    const std::string open = m_dir.write("open-secret", "old");
    ASSERT_EQ(::chmod(open.c_str(), 0644), 0);
    EXPECT_EQ(fsys::writePrivateFile(m_fs, open, "new", 3), 0);
    ::umask(previous);
    EXPECT_EQ(permissionsOf(open), 0600U);
    EXPECT_EQ(contentsOf(m_fs, open), "new");

    // A link in the place of the private file is refused, and the file it points to keeps its
    // content. The exact code is left open; it only must not be 0.
    const std::string target = m_dir.write("elsewhere", "untouched");
    ASSERT_EQ(::symlink(target.c_str(), path("link-secret").c_str()), 0);
    EXPECT_NE(fsys::writePrivateFile(m_fs, path("link-secret"), "x", 1), 0);
    EXPECT_EQ(contentsOf(m_fs, target), "untouched");
}

TEST_F(FileSystem, CopyAndMove) {
    const std::string source = m_dir.write("source", std::string(10000, 's'));
    const std::string existing = m_dir.write("existing", "existing");
    // Without permission to overwrite, an existing target gives 3 and keeps its content.
    EXPECT_EQ(m_fs.copy(source, existing, false), 3);
    EXPECT_EQ(m_dir.read("existing"), "existing");
    EXPECT_EQ(m_fs.copy(source, existing, true), 0);
    EXPECT_EQ(m_dir.read("existing"), std::string(10000, 's'));
    EXPECT_EQ(m_fs.copy(source, path("new"), false), 0);
    EXPECT_EQ(m_dir.read("new"), std::string(10000, 's'));
    // Source and target are the same file, so emptying the target before reading would lose
    // everything.
    EXPECT_EQ(m_fs.copy(source, source, true), 0);
    EXPECT_EQ(m_dir.read("source"), std::string(10000, 's'));

    // A copy that fails part way leaves the target as it was.
    FailingFileSystem failing;
    // The first read goes through and the second fails, so the copy has already begun when the
    // error arrives.
    failing.readsBeforeFailure = 1;
    m_dir.write("target", "target");
    EXPECT_EQ(failing.copy(source, path("target"), true), 6);
    EXPECT_EQ(m_dir.read("target"), "target");

    EXPECT_EQ(m_fs.move(path("new"), path("moved"), false), 0);
    EXPECT_FALSE(m_fs.exists(path("new")));
    EXPECT_EQ(m_dir.read("moved"), std::string(10000, 's'));
    // A refused move must keep the source, because it is then the only copy.
    EXPECT_EQ(m_fs.move(path("moved"), existing, false), 3);
    EXPECT_TRUE(m_fs.exists(path("moved")));
    // Moving a file onto itself keeps it.
    EXPECT_EQ(m_fs.move(path("moved"), path("moved"), true), 0);
    EXPECT_EQ(m_dir.read("moved"), std::string(10000, 's'));
    // The overwrite flag does not matter here: a missing source is reported as 2.
    EXPECT_EQ(m_fs.move(path("missing"), path("x"), true), 2);
}

TEST_F(FileSystem, ListingPutsLinksThenFoldersThenFiles) {
    m_dir.write("file_b", "b");
    m_dir.write("file_a", "a");
    m_dir.write("bdir/inner", "i");
    ASSERT_EQ(::mkdir(path("adir").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("file_a", path("zlink").c_str()), 0);
    ASSERT_EQ(::symlink("adir", path("dirlink").c_str()), 0);
    // A pipe is neither file, folder nor link, and a plain listing leaves it out.
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0644), 0);

    // Python builds the expected order on its own. Kinds are negated before sorting, so links (2)
    // come before folders (1) and files (0), with names ascending inside each kind. Links are
    // tested first, which keeps a link to a folder among the links.
    const std::string expected = kr::test::runPython(
        "import os\n"
        "kinds = []\n"
        "for e in os.scandir(" +
        kr::test::shellQuote(m_dir.path()) +
        "):\n"
        "    k = 2 if e.is_symlink() else 1 if e.is_dir(follow_symlinks=False) else "
        "0 if e.is_file(follow_symlinks=False) else None\n"
        "    if k is not None: kinds.append((-k, e.name))\n"
        "print(' '.join('%d:%s' % (-k, n) for k, n in sorted(kinds)))\n");
    // Starts at a value that is no result code, so the 0 checked below must come from the listing.
    int result = -1;
    std::string got;
    for (const DirectoryEntry& entry : listing(m_fs, m_dir.path(), &result)) {
        got += (got.empty() ? "" : " ") + std::to_string(entry.kind) + ":" + entry.name;
    }
    EXPECT_EQ(result, 0);
    // The newline is the one Python's print adds. The literal after it pins the order even if
    // script and code were to agree on a wrong one.
    EXPECT_EQ(got + "\n", expected);
    EXPECT_EQ(got, "2:dirlink 2:zlink 1:adir 1:bdir 0:file_a 0:file_b");

    EXPECT_TRUE(listing(m_fs, path("missing"), &result).empty());
    EXPECT_EQ(result, 2);
}

TEST_F(FileSystem, MatchingListsWholeNamesOfTheKindAsked) {
    m_dir.write("file_a", "a");
    m_dir.write("file_b.txt", "b");
    ASSERT_EQ(::mkdir(path("adir").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("file_a", path("link").c_str()), 0);
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0644), 0);
    struct Case {
        int kind;
        const char* pattern;
        int expectedResult;
        std::vector<std::string> expected;
    };
    // The pattern has to cover the whole name, so file does not match file_a, and upper and lower
    // case differ. A pattern that cannot be compiled gives 8 and no entries.
    const std::vector<Case> cases = {
        {fsys::KindFile, "file_.*", 0, {"file_a", "file_b.txt"}},
        {fsys::KindFile, "file", 0, {}},
        {fsys::KindFile, R"(.*\.txt)", 0, {"file_b.txt"}},
        {fsys::KindFile, "FILE_A", 0, {}},
        // A pipe is neither file, folder nor link, so every kind considers it.
        {fsys::KindDirectory, ".*", 0, {"adir", "pipe"}},
        {fsys::KindLink, ".*", 0, {"link", "pipe"}},
        {fsys::KindFile, "p.pe", 0, {"pipe"}},
        {fsys::KindDirectory, "pipe", 0, {"pipe"}},
        {fsys::KindFile, "(unclosed", 8, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        std::set<DirectoryEntry> entries;
        EXPECT_EQ(m_fs.listDirectoryMatching(m_dir.path(), c.kind, c.pattern, entries), c.expectedResult);
        std::vector<std::string> got;
        for (const DirectoryEntry& entry : entries) {
            // Entries carry the kind that was asked for, so the pipe appears as a folder, a link
            // or a file depending on the call. The kind alone therefore does not prove what an
            // entry is.
            EXPECT_EQ(entry.kind, c.kind);
            got.push_back(entry.name);
        }
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(FileSystem, CreatesFoldersLevelByLevel) {
    // Unlike mkdir -p, making a folder that already exists is reported as 3 even when missing
    // parents may be made.
    EXPECT_EQ(m_fs.createDirectory(m_dir.path(), true), 3);
    EXPECT_EQ(m_fs.createDirectory(path("one/two"), true), 0);
    EXPECT_TRUE(m_fs.exists(path("one/two")));
    EXPECT_EQ(m_fs.createDirectory(path("one/two"), true), 3);
    // A trailing slash adds no further level and causes no error.
    EXPECT_EQ(m_fs.createDirectory(path("a/b/c/"), true), 0);
    EXPECT_TRUE(m_fs.exists(path("a/b/c")));
    EXPECT_EQ(m_fs.createDirectory(path("single"), false), 0);
    // Only the owner's bits are compared, because the umask decides about the others.
    EXPECT_EQ(permissionsOf(path("single")) & 0700, 0700U);
}

// A relative path is made below an ancestor that exists, never below the working folder on its own.
TEST_F(FileSystem, RefusesRelativeFoldersWithoutAnExistingAncestor) {
    // The working folder belongs to the whole process. Results are collected while it is changed
    // and compared only after it has been put back.
    std::array<char, 4096> previous{};
    ASSERT_NE(::getcwd(previous.data(), previous.size()), nullptr);
    ASSERT_EQ(::chdir(m_dir.path().c_str()), 0);
    // Neither x nor any folder above it in the path exists, so the call gives 2 and must not leave
    // x behind.
    const int lone = m_fs.createDirectory("x/y", true);
    const bool madeLone = m_fs.exists("x");
    ASSERT_EQ(::mkdir("one", 0755), 0);
    // Here one exists, so the two levels below it are made.
    const int below = m_fs.createDirectory("one/two/three", true);
    ASSERT_EQ(::chdir(previous.data()), 0);

    EXPECT_EQ(lone, 2);
    EXPECT_FALSE(madeLone);
    EXPECT_EQ(below, 0);
    EXPECT_TRUE(m_fs.exists(path("one/two/three")));
}

TEST_F(FileSystem, RemovesTreesButNeverThroughLinks) {
    m_dir.write("tree/a", "a");
    m_dir.write("tree/sub/b", "b");
    m_dir.write("tree/sub/deeper/c", "c");
    EXPECT_EQ(m_fs.remove(path("tree")), 0);
    EXPECT_FALSE(m_fs.exists(path("tree")));

    const std::string outside = m_dir.write("outside/precious", "p");
    m_dir.write("linked/file", "f");
    ASSERT_EQ(::symlink(path("outside").c_str(), path("linked/link").c_str()), 0);
    // The removal stops short but is not undone: the file beside the link is gone although the
    // call reports 8.
    EXPECT_EQ(m_fs.remove(path("linked")), 8);  // the folder still holds the link
    EXPECT_FALSE(m_fs.exists(path("linked/file")));
    EXPECT_EQ(m_dir.read("outside/precious"), "p");

    // A link given itself goes as a link; the folder it points to keeps its files.
    ASSERT_EQ(::symlink(path("outside").c_str(), path("shortcut").c_str()), 0);
    EXPECT_EQ(m_fs.remove(path("shortcut")), 0);
    // access follows links, but the folder behind this one still exists, so -1 means that the link
    // itself is gone.
    EXPECT_EQ(::access(path("shortcut").c_str(), F_OK), -1);
    EXPECT_EQ(m_dir.read("outside/precious"), "p");

    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0644), 0);
    EXPECT_EQ(m_fs.remove(path("pipe")), 0);
    // A pipe stays where it is although remove returns 0, so callers cannot take 0 as proof that
    // the path is gone.
    EXPECT_TRUE(m_fs.exists(path("pipe")));
    EXPECT_EQ(m_fs.remove(outside), 0);
    EXPECT_FALSE(m_fs.exists(outside));
}

TEST(FileSystemPaths, SplitAndJoin) {
    const FileSystemiOS fs;
    struct SplitCase {
        const char* path;
        const char* directory;
        const char* name;
    };
    // The path is cut at its last separator, which belongs to neither part. So /c yields an empty
    // folder rather than /, and a/ yields an empty name. getParentPath must agree with the folder
    // part.
    const std::vector<SplitCase> splits = {
        {"a/b/c", "a/b", "c"}, {"c", "", "c"},  {"/c", "", "c"},
        {"", "", ""},          {"a/", "a", ""}, {"/a/b", "/a", "b"},
    };
    for (const SplitCase& c : splits) {
        const auto [directory, name] = fsys::splitPath(fs, c.path);
        EXPECT_EQ(directory, c.directory) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(fsys::getParentPath(fs, c.path), c.directory) << c.path;
    }
    struct JoinCase {
        const char* directory;
        const char* name;
        const char* joined;
    };
    // A separator is added only when the folder does not end in one. A name that starts with a
    // separator replaces the folder, and an empty name leaves the folder with a trailing
    // separator. Names from outside therefore go through joinFileName instead.
    const std::vector<JoinCase> joins = {
        {"a", "b", "a/b"}, {"a/", "b", "a/b"}, {"", "b", "b"},
        {"a", "/b", "/b"}, {"a", "", "a/"},    {"", "", ""},
    };
    for (const JoinCase& c : joins) {
        EXPECT_EQ(fsys::joinPath(fs, c.directory, c.name), c.joined) << c.directory << " + " << c.name;
    }
    // A given separator replaces the default entirely, so the slash in b/c is then an ordinary
    // character.
    const std::string backslash = "\\";
    EXPECT_EQ(fsys::joinPath(fs, "a", "b", &backslash), "a\\b");
    EXPECT_EQ(fsys::splitPath(fs, "a\\b/c", &backslash),
              std::make_pair(std::string("a"), std::string("b/c")));
    EXPECT_EQ(fs.getPathSeparator(), "/");
}

TEST(FileSystemPaths, NamesFromOutsideStayInTheirFolder) {
    const FileSystemiOS fs;
    struct Case {
        std::string name;
        bool safe;
    };
    // Two dots are refused even inside a name, as in a..b, while a single leading dot is fine. The
    // last name is built with an explicit length, because a plain literal would end at its zero
    // byte and test only a.
    const std::vector<Case> cases = {
        {"player_1234", true},
        {"photo.jpg", true},
        {".hidden", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../up", false},
        {"a/b", false},
        {"/etc/passwd", false},
        {"a..b", false},
        {std::string("a\0b", 3), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fsys::isSafeFileName(fs, c.name), c.safe) << c.name;
    }
    // The capture has to exist before the calls so that it sees the warning that comes with the
    // refused name.
    dbg::PrintCapture capture;
    EXPECT_EQ(fsys::joinFileName(fs, "/data", "id_7"), "/data/id_7");
    EXPECT_FALSE(fsys::joinFileName(fs, "/data", "../../etc/passwd").has_value());
    EXPECT_TRUE(capture.contains("FileSystem::joinFileName - WARNING - "));
}

// Saves and restores what the folder lookups read, so tests never touch the user's folders.
class PlatformFolders : public ::testing::Test {
protected:
    // Keeps the old values before changing anything. HOME then points into the temporary folder,
    // and the other variables are unset so that the defaults apply.
    PlatformFolders() {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            // An unset variable is kept as nullopt, apart from one set to an empty string, so that
            // the destructor can unset it again.
            m_saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        ::setenv("HOME", m_dir.file("home").c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CACHE_HOME");
        ::unsetenv("KR_BUNDLE_DIR");
    }
    ~PlatformFolders() override {
        for (const auto& [name, value] : m_saved) {
            if (value) {
                ::setenv(name, value->c_str(), 1);
            } else {
                ::unsetenv(name);
            }
        }
        // The overrides are static and outlive the fixture. An empty path clears each of them, so
        // the next test starts from the environment again.
        FileSystemiOS::setBundlePath("");
        FileSystemiOS::setDataPath("");
        FileSystemiOS::setDocumentsPath("");
        FileSystemiOS::setCachesPath("");
    }

    // Every variable a test changes has to be listed here, or its value leaks into later tests.
    static constexpr std::array<const char*, 4> kVariables = {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                                              "KR_BUNDLE_DIR"};
    kr::test::TempDir m_dir;
    FileSystemiOS m_fs;
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

TEST_F(PlatformFolders, DocumentsAndCachesFollowTheXdgFolders) {
    const std::string home = m_dir.file("home");
    // Documents lies inside the data folder, and both follow HOME while no XDG variable is set.
    EXPECT_EQ(m_fs.getDocumentsPath(), home + "/.local/share/kr-runner/Documents");
    EXPECT_EQ(m_fs.getDataPath(), home + "/.local/share/kr-runner");
    EXPECT_EQ(m_fs.getCachesPath(), home + "/.cache/kr-runner");
    // Asking for the path also makes the folder, with the missing levels above it. It is open to
    // the owner alone.
    EXPECT_TRUE(m_fs.exists(m_fs.getDocumentsPath()));
    EXPECT_EQ(permissionsOf(m_fs.getDocumentsPath()), 0700U);
    EXPECT_TRUE(m_fs.exists(m_fs.getCachesPath()));

    ::setenv("XDG_DATA_HOME", (m_dir.file("data") + "/").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", m_dir.file("cache").c_str(), 1);
    // The variables are read again on each call, and the trailing slash given above does not lead
    // to a double one.
    EXPECT_EQ(m_fs.getDocumentsPath(), m_dir.file("data") + "/kr-runner/Documents");
    EXPECT_EQ(m_fs.getCachesPath(), m_dir.file("cache") + "/kr-runner");
    EXPECT_TRUE(m_fs.exists(m_fs.getDocumentsPath()));

    // A relative XDG folder is invalid and ignored.
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(m_fs.getDocumentsPath(), home + "/.local/share/kr-runner/Documents");

    // A path set in code wins over the environment, and Documents moves along with the data
    // folder.
    FileSystemiOS::setDataPath(m_dir.file("appdata"));
    EXPECT_EQ(m_fs.getDocumentsPath(), m_dir.file("appdata") + "/Documents");
    // An own path for Documents wins over the one derived from the data folder, and is used
    // without its trailing slash.
    FileSystemiOS::setDocumentsPath(m_dir.file("docs") + "/");
    FileSystemiOS::setCachesPath(m_dir.file("caches"));
    EXPECT_EQ(m_fs.getDocumentsPath(), m_dir.file("docs"));
    EXPECT_EQ(m_fs.getCachesPath(), m_dir.file("caches"));
    EXPECT_TRUE(m_fs.exists(m_dir.file("docs")));
    // Clearing this override falls back to the data path that is still set, not to the XDG folder.
    FileSystemiOS::setDocumentsPath("");
    EXPECT_EQ(m_fs.getDocumentsPath(), m_dir.file("appdata") + "/Documents");
}

TEST_F(PlatformFolders, TheBundleIsTheProgramsFolderUnlessSaidOtherwise) {
    std::array<char, 4096> self{};
    // readlink adds no terminating zero. The array starts zeroed and its last byte is held back,
    // so the result can be used as a C string.
    ASSERT_GT(::readlink("/proc/self/exe", self.data(), self.size() - 1), 0);
    const auto [programFolder, programName] = fsys::splitPath(m_fs, self.data());
    EXPECT_EQ(m_fs.getResourcePath(), programFolder);

    ::setenv("KR_BUNDLE_DIR", "/opt/packages/", 1);
    // The variable wins over the program's folder, and setBundlePath below wins over the variable.
    EXPECT_EQ(m_fs.getResourcePath(), "/opt/packages");
    FileSystemiOS::setBundlePath(m_dir.path());
    EXPECT_EQ(m_fs.getResourcePath(), m_dir.path());
}

TEST_F(PlatformFolders, ExclusionFromBackupIsMarkedUnlessSkipped) {
    const std::string file = m_dir.write("cache.bin", "c");
    const auto mark = [&]() -> std::string {
        // getxattr adds no terminating zero, so the string is built from the returned length.
        std::array<char, 16> value{};
        const ssize_t length = ::getxattr(file.c_str(), "user.xdg.robots.backup", value.data(), value.size());
        return length < 0 ? std::string("<none>")
                          : std::string(value.data(), static_cast<std::size_t>(length));
    };
    // The second argument skips the marking and the third says whether to exclude. The call
    // returns false in all three uses here, so the outcome is read from the attribute.
    EXPECT_FALSE(m_fs.setExcludedFromBackup(file, true, true));
    EXPECT_EQ(mark(), "<none>");
    EXPECT_FALSE(m_fs.setExcludedFromBackup(file, false, true));
    // errno comes from the getxattr call inside mark. Only missing support for attributes skips
    // the test; an attribute that was simply not written fails the check below.
    if (mark() == "<none>" && (errno == ENOTSUP || errno == EOPNOTSUPP)) {
        GTEST_SKIP() << "the temporary folder keeps no user attributes";
    }
    // The attribute says whether to back up, the reverse of the argument: excluding the file
    // stores false.
    EXPECT_EQ(mark(), "false");
    EXPECT_FALSE(m_fs.setExcludedFromBackup(file, false, false));
    EXPECT_EQ(mark(), "true");
}

}  // namespace
