/*
 * Implements file access over POSIX calls and C streams, finds the program's platform folders and
 * takes paths apart. Failures travel as result codes, mostly made from errno. Whole-file writes
 * and copies go through a temporary beside the target: openTemporaryFor creates it, the data is
 * written, and commitTemporary syncs and renames it over the target, or discardTemporary drops it,
 * so that a reader meets the old contents or the new. Targets such as devices and links are
 * written in place instead. Platform folders come from overrides kept under one mutex, then from
 * the environment.
 */
#include "platform/filesystem/FileSystemiOS.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string_view>

#include <boost/regex.hpp>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "engine/core/dbg/Print.h"

namespace platform::filesystem {

namespace {

constexpr const char* kProgramFolder = "kr-runner";
constexpr std::size_t kCopyBlock = 4096;

// Reads errno, so it has to come right after the failed call, before a close or unlink can change
// the value.
[[nodiscard]] int lastError() {
    return resultFromErrno(errno);
}

// Kinds of what readdir reports, with the entry examined when the file system does not say.
[[nodiscard]] unsigned char entryType(DIR* directory, const dirent& entry) {
    if (entry.d_type != DT_UNKNOWN) {
        return entry.d_type;
    }
    struct stat info {};
    // Resolved relative to the open folder, and without following links, so that a link is
    // reported as a link and not as what it points to.
    if (::fstatat(::dirfd(directory), entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return DT_UNKNOWN;
    }
    return IFTODT(info.st_mode);
}

[[nodiscard]] bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Calls visit(name, type) for every entry but "." and ".."; the errno code when reading fails.
template <class Visit>
[[nodiscard]] int forEachEntry(DIR* directory, Visit&& visit) {
    ::rewinddir(directory);
    for (;;) {
        // A null from readdir means either the end or an error, and only errno tells them apart; a
        // value left by an earlier call would look like a failure.
        errno = 0;
        const dirent* entry = ::readdir(directory);
        if (entry == nullptr) {
            return errno != 0 ? lastError() : ResultOk;
        }
        if (isDotOrDotDot(entry->d_name)) {
            continue;
        }
        visit(entry->d_name, entryType(directory, *entry));
    }
}

// Devices, pipes and links are written through; regular files (or nothing yet) are replaced, and a
// folder is left to the rename, which refuses it.
[[nodiscard]] bool isReplaceable(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode);
}

// The size test keeps the root: "/a//" becomes "/a", and "//" becomes "/" rather than nothing.
[[nodiscard]] std::string withoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// A rename is sure to last through a power loss only once the folder holding the entry is synced
// as well. The folder of "/a/b" is "/a", of "/b" it is "/" and of "b" it is ".". Failures are
// ignored, as the file itself is already in place.
void syncFolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

int resultFromErrno(int error) {
    switch (error) {
        case EACCES:
            return ResultAccessDenied;
        case ENOENT:
            return ResultNotFound;
        case EEXIST:
            return ResultAlreadyExists;
        case ENOTDIR:
            return ResultNotADirectory;
        case EISDIR:
            return ResultIsADirectory;
        case EIO:
            return ResultIOError;
        case ENOSPC:
            return ResultNoSpace;
        default:
            return ResultOther;
    }
}

FileHandle::~FileHandle() {
    close();
}

// fclose writes out what is still buffered, so a false here can mean lost data. The pointer is
// cleared even then, because the stream may not be used after fclose; closing again reports true.
bool FileHandle::close() {
    if (m_file == nullptr) {
        return true;
    }
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    return closed;
}

DirectoryHandle::~DirectoryHandle() {
    close();
}

void DirectoryHandle::close() {
    if (m_directory != nullptr) {
        ::closedir(m_directory);
        m_directory = nullptr;
    }
}

// Follows links, so a link whose target is gone counts as missing.
bool FileSystemPOSIX::exists(const std::string& path) const {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

int FileSystemPOSIX::remove(const std::string& path) const {
    struct stat info {};
    // lstat: a link to a folder must go as a link, not empty the folder it points to.
    if (::lstat(path.c_str(), &info) != 0) {
        return lastError();
    }
    if (S_ISDIR(info.st_mode)) {
        std::unique_ptr<DirectoryHandle> directory;
        int result = openDirectory(path, directory);
        if (result == ResultOk) {
            // The names are gathered before the first removal, so the folder is not changed while
            // it is being read.
            std::set<DirectoryEntry> entries;
            result = readDirectory(directory.get(), entries);
            for (const DirectoryEntry& entry : entries) {
                const std::string child = joinPath(*this, path, entry.name);
                if (entry.kind == KindDirectory) {
                    result = remove(child);
                } else if (entry.kind == KindFile && ::unlink(child.c_str()) != 0) {
                    result = lastError();
                }
            }
            closeDirectory(directory);
        }
        // A folder that still holds something cannot be removed, so after a failed child the code
        // usually comes from here; the child's own code is returned only if the folder went all
        // the same.
        if (::rmdir(path.c_str()) != 0) {
            return lastError();
        }
        return result;
    }
    if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) {
        return ::unlink(path.c_str()) == 0 ? ResultOk : lastError();
    }
    return ResultOk;
}

int FileSystemPOSIX::openFile(const std::string& path, int mode, std::unique_ptr<FileHandle>& out) const {
    // "e": the descriptor is not inherited by programs we start.
    const char* modeText = "re";
    // r+ needs an existing file, w and w+ empty one or create it, and a and a+ create it if needed
    // and write at its end. A mode not listed opens for reading.
    switch (mode) {
        case OpenUpdate:
            modeText = "r+e";
            break;
        case OpenReadWrite:
            modeText = "w+e";
            break;
        case OpenReadAppend:
            modeText = "a+e";
            break;
        case OpenWrite:
            modeText = "we";
            break;
        case OpenAppend:
            modeText = "ae";
            break;
        default:
            break;
    }
    out.reset();
    std::FILE* file = std::fopen(path.c_str(), modeText);
    if (file == nullptr) {
        return lastError();
    }
    out = std::make_unique<FileHandle>(file);
    return ResultOk;
}

void FileSystemPOSIX::closeFile(std::unique_ptr<FileHandle>& handle) const {
    if (handle != nullptr) {
        handle->close();
        handle.reset();
    }
}

// The end of the file is no error: it gives ResultOk with a count of 0, which is how copy knows
// when to stop. A short count is reported as an error only if the stream says so.
int FileSystemPOSIX::read(FileHandle* handle, void* buffer, unsigned length, unsigned* count) const {
    if (count != nullptr) {
        *count = 0;
    }
    if (handle == nullptr || handle->get() == nullptr) {
        return ResultOther;
    }
    std::FILE* file = handle->get();
    if (buffer == nullptr || length == 0 || std::feof(file) != 0) {
        return ResultOk;
    }
    const std::size_t done = std::fread(buffer, 1, length, file);
    if (count != nullptr) {
        *count = static_cast<unsigned>(done);
    }
    return done < length && std::ferror(file) != 0 ? ResultIOError : ResultOk;
}

// ResultOk means that the stream took the bytes, not that they are on the disk; a caller who needs
// to know must flush, as writeFile and commitTemporary do.
int FileSystemPOSIX::write(FileHandle* handle, const void* data, unsigned length, unsigned* count) const {
    if (count != nullptr) {
        *count = 0;
    }
    if (handle == nullptr || handle->get() == nullptr) {
        return ResultOther;
    }
    if (data == nullptr || length == 0) {
        return ResultOk;
    }
    std::FILE* file = handle->get();
    const std::size_t done = std::fwrite(data, 1, length, file);
    if (count != nullptr) {
        *count = static_cast<unsigned>(done);
    }
    return done < length && std::ferror(file) != 0 ? ResultIOError : ResultOk;
}

int FileSystemPOSIX::seek(FileHandle* handle, int origin, long offset) const {
    if (handle == nullptr || handle->get() == nullptr) {
        return ResultOther;
    }
    const int whence = origin == SeekEnd ? SEEK_END : (origin == SeekCurrent ? SEEK_CUR : SEEK_SET);
    std::FILE* file = handle->get();
    if (std::fseek(file, offset, whence) != 0) {
        // A refused position (before the start, a pipe) is a failure even though the stream is fine.
        return std::ferror(file) != 0 ? ResultIOError : lastError();
    }
    return ResultOk;
}

int FileSystemPOSIX::getFileSize(const std::string& path, std::uint64_t* size) const {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return lastError();
    }
    if (size != nullptr) {
        *size = static_cast<std::uint64_t>(info.st_size);
    }
    return ResultOk;
}

namespace {

// The folder of a target (empty or ending in "/") and the start of its temporaries' names,
// ".<name>.tmp-", to which the writer's process id and a serial number are added ("<pid>-<n>").
std::pair<std::string, std::string> temporaryPrefix(const std::string& target) {
    // The temporary lies in the target's own folder because a rename cannot cross file systems.
    // For "/a/b.txt" the result is "/a/" and ".b.txt.tmp-"; for "b.txt" the folder is empty.
    const auto slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    // Leaves room for the suffix within the longest name a folder entry can have.
    const std::string name = target.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 200);
    return {folder, "." + name + ".tmp-"};
}

// The writer's process id of a temporary's name after its prefix: "<pid>-<serial>", digits only.
std::optional<pid_t> temporaryWriter(std::string_view rest) {
    const auto dash = rest.find('-');
    const auto digits = [](std::string_view text) {
        // At most 18 digits, so that stoll below cannot overflow. "4711-3" gives 4711, while
        // "4711-3-1" is refused because the part after the first dash is not all digits.
        return !text.empty() && text.size() <= 18 &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (dash == std::string_view::npos || !digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1))) {
        return std::nullopt;
    }
    const long long pid = std::stoll(std::string(rest.substr(0, dash)));
    // Zero must not pass: kill would take it for the whole process group, not for one process.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) {
        return std::nullopt;
    }
    return static_cast<pid_t>(pid);
}

// A process that may still write: it exists, whoever owns it.
bool processLives(pid_t pid) {
    // Signal 0 delivers nothing and only checks the process. An error other than ESRCH, such as
    // EPERM, still means that it exists.
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

}  // namespace

// Clears up after writers that ended before they could commit or discard. Returns the number of
// files removed; a folder that cannot be opened gives 0.
int FileSystemPOSIX::removeAbandonedTemporaries(const std::string& target) const {
    const auto [folder, prefix] = temporaryPrefix(target);
    DIR* const directory = ::opendir(folder.empty() ? "." : folder.c_str());
    if (directory == nullptr) {
        return 0;
    }
    std::vector<std::string> abandoned;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name(entry->d_name);
        if (name.substr(0, prefix.size()) != prefix) {
            continue;
        }
        const std::optional<pid_t> writer = temporaryWriter(name.substr(prefix.size()));
        // A temporary with this process's own id is spared, since another thread may be writing it
        // at the moment.
        if (writer && *writer != ::getpid() && !processLives(*writer)) {
            abandoned.emplace_back(folder + std::string(name));
        }
    }
    ::closedir(directory);
    int removed = 0;
    for (const std::string& path : abandoned) {
        struct stat info {};
        // Only a file of that name is a temporary; a folder or a link is someone else's.
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::unlink(path.c_str()) == 0) {
            ++removed;
        }
    }
    return removed;
}

int FileSystemPOSIX::openTemporaryFor(const std::string& target, const std::string& modeFrom,
                                      std::unique_ptr<FileHandle>& out, std::string& temporaryPath) const {
    // Shared by the threads of the process, so two writers of one target get different names.
    static std::atomic<unsigned> serial{0};
    const auto [folder, start] = temporaryPrefix(target);
    const std::string prefix = folder + start + std::to_string(::getpid()) + "-";
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporaryPath = prefix + std::to_string(++serial);
        fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // A name can be taken by a leftover of an earlier process with the same id, and then the
        // next serial is tried. Other errors end the loop at once, and so does the 101st taken
        // name.
        if (fd < 0 && (errno != EEXIST || attempt == 100)) {
            return lastError();
        }
    }
    // A rewritten file keeps its permissions (a private file stays private); a new one takes those
    // of modeFrom, or the umask's.
    struct stat info {};
    const bool replacesFile = ::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    // The second stat runs only if the first found no regular file, so info describes the target
    // if it is being replaced and modeFrom otherwise. The mask drops the file type: 0100640
    // becomes 0640.
    if (replacesFile || (!modeFrom.empty() && ::stat(modeFrom.c_str(), &info) == 0)) {
        ::fchmod(fd, info.st_mode & 07777);
    }
    std::FILE* file = ::fdopen(fd, "w");
    if (file == nullptr) {
        // Kept first, because close and unlink may set errno themselves.
        const int result = lastError();
        ::close(fd);
        ::unlink(temporaryPath.c_str());
        return result;
    }
    out = std::make_unique<FileHandle>(file);
    return ResultOk;
}

// The order is what protects the target: the data is flushed and synced, then the file is closed
// and renamed, then the folder is synced. On a failure up to the rename the temporary is unlinked
// and the target stays as it was. The handle must hold an open file and is used up whatever the
// result.
int FileSystemPOSIX::commitTemporary(std::unique_ptr<FileHandle>& handle, const std::string& temporaryPath,
                                     const std::string& target) const {
    std::FILE* file = handle->get();
    // A full disk shows here or at fsync, not at fwrite: nothing may be renamed before both succeed.
    if (std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0) {
        const int result = lastError();
        discardTemporary(handle, temporaryPath);
        return result;
    }
    closeFile(handle);
    const int result = rename(temporaryPath, target);
    if (result != ResultOk) {
        ::unlink(temporaryPath.c_str());
        return result;
    }
    syncFolderOf(target);
    return ResultOk;
}

void FileSystemPOSIX::discardTemporary(std::unique_ptr<FileHandle>& handle,
                                       const std::string& temporaryPath) {
    handle.reset();
    ::unlink(temporaryPath.c_str());
}

int FileSystemPOSIX::writeFile(const std::string& path, const void* data, unsigned length) const {
    // Writing nothing leaves the path alone: no file is created, and an existing one is not
    // emptied.
    if (data == nullptr || length == 0) {
        return ResultOk;
    }
    std::unique_ptr<FileHandle> handle;
    if (!isReplaceable(path)) {
        int result = openFile(path, OpenWrite, handle);
        if (result == ResultOk) {
            result = write(handle.get(), data, length, nullptr);
            // closeFile drops the result of fclose, so a late write error has to be caught here.
            if (result == ResultOk && std::fflush(handle->get()) != 0) {
                result = lastError();
            }
            closeFile(handle);
        }
        return result;
    }
    std::string temporaryPath;
    int result = openTemporaryFor(path, "", handle, temporaryPath);
    if (result != ResultOk) {
        return result;
    }
    unsigned written = 0;
    result = write(handle.get(), data, length, &written);
    // write reports a short count as an error only if the stream is marked bad, so the length is
    // checked as well before the target is replaced.
    if (result == ResultOk && written != length) {
        result = ResultIOError;
    }
    if (result != ResultOk) {
        discardTemporary(handle, temporaryPath);
        return result;
    }
    return commitTemporary(handle, temporaryPath, path);
}

int FileSystemPOSIX::readFile(const std::string& path, std::vector<std::uint8_t>& out) const {
    std::unique_ptr<FileHandle> handle;
    int result = openFile(path, OpenRead, handle);
    if (result != ResultOk) {
        return result;
    }
    // The size of the file that was opened, not of whatever the path names by now: a file replaced
    // between a look at the path and the open would be read cut short, or padded.
    struct stat info {};
    if (::fstat(::fileno(handle->get()), &info) != 0) {
        result = lastError();
        closeFile(handle);
        return result;
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    // The length must fit the unsigned that read takes. A file that reports a size of 0 although
    // it has contents, as many in /proc do, reads as empty.
    if (size == 0 || size > UINT_MAX) {
        closeFile(handle);
        return size == 0 ? ResultOk : ResultOther;  // an empty file leaves the caller's bytes alone
    }
    out.resize(static_cast<std::size_t>(size));
    unsigned count = 0;
    result = read(handle.get(), out.data(), static_cast<unsigned>(size), &count);
    // Cut to what arrived, in case the file shrank after its size was taken; after a read error
    // the bytes read so far remain.
    out.resize(count);
    closeFile(handle);
    return result;
}

int FileSystemPOSIX::rename(const std::string& from, const std::string& to) const {
    // Replaces an existing file at the new path in one step. Paths on different file systems give
    // ResultOther; move handles those by copying.
    return ::rename(from.c_str(), to.c_str()) == 0 ? ResultOk : lastError();
}

int FileSystemPOSIX::createFile(const std::string& path) const {
    std::unique_ptr<FileHandle> handle;
    const int result = openFile(path, OpenWrite, handle);
    closeFile(handle);
    return result;
}

int FileSystemPOSIX::copy(const std::string& from, const std::string& to, bool overwrite) const {
    std::unique_ptr<FileHandle> source;
    int result = openFile(from, OpenRead, source);
    if (result != ResultOk) {
        return result;
    }
    if (!overwrite && exists(to)) {
        closeFile(source);
        return ResultAlreadyExists;
    }
    std::unique_ptr<FileHandle> target;
    std::string temporaryPath;
    // Decides how the copy ends as well: a replaced target is committed or discarded through its
    // temporary, any other is written in place and may be left half written on an error.
    const bool replace = isReplaceable(to);
    result = replace ? openTemporaryFor(to, from, target, temporaryPath) : openFile(to, OpenWrite, target);
    if (result == ResultOk) {
        std::array<std::uint8_t, kCopyBlock> block{};
        for (;;) {
            unsigned count = 0;
            result = read(source.get(), block.data(), kCopyBlock, &count);
            // A file of 10000 bytes comes as 4096, 4096 and 1808 bytes, and the read after that
            // gives 0 and ends the loop.
            if (result != ResultOk || count == 0) {
                break;
            }
            unsigned written = 0;
            result = write(target.get(), block.data(), count, &written);
            if (result == ResultOk && written != count) {
                result = ResultIOError;
            }
            if (result != ResultOk) {
                break;
            }
        }
        if (!replace) {
            if (result == ResultOk && std::fflush(target->get()) != 0) {
                result = lastError();
            }
            closeFile(target);
        } else if (result == ResultOk) {
            result = commitTemporary(target, temporaryPath, to);
        } else {
            discardTemporary(target, temporaryPath);
        }
    }
    closeFile(source);
    return result;
}

int FileSystemPOSIX::move(const std::string& from, const std::string& to, bool overwrite) const {
    // Copying a file onto itself and then removing the source would lose it.
    struct stat fromInfo {};
    struct stat toInfo {};
    if (::stat(from.c_str(), &fromInfo) == 0 && ::stat(to.c_str(), &toInfo) == 0 &&
        fromInfo.st_dev == toInfo.st_dev && fromInfo.st_ino == toInfo.st_ino) {
        return overwrite ? ResultOk : ResultAlreadyExists;
    }
    // Copying instead of renaming lets a move cross file systems. The source is removed only after
    // the copy has succeeded; if that removal fails, its code is returned although the target is
    // already in place.
    const int result = copy(from, to, overwrite);
    if (result != ResultOk) {
        return result;
    }
    return remove(from);
}

int FileSystemPOSIX::openDirectory(const std::string& path, std::unique_ptr<DirectoryHandle>& out) const {
    out.reset();
    DIR* directory = ::opendir(path.c_str());
    if (directory == nullptr) {
        return lastError();
    }
    out = std::make_unique<DirectoryHandle>(directory);
    return ResultOk;
}

void FileSystemPOSIX::closeDirectory(std::unique_ptr<DirectoryHandle>& handle) const {
    if (handle != nullptr) {
        handle->close();
        handle.reset();
    }
}

int FileSystemPOSIX::readDirectory(DirectoryHandle* handle, std::set<DirectoryEntry>& out) const {
    if (handle == nullptr || handle->get() == nullptr) {
        return ResultOther;
    }
    // Adds to the set without clearing it. Devices, pipes, sockets and entries of unknown type are
    // left out. Reading starts from the first entry, so a handle can be read more than once.
    return forEachEntry(handle->get(), [&](const char* name, unsigned char type) {
        switch (type) {
            case DT_REG:
                out.insert(DirectoryEntry{KindFile, name});
                break;
            case DT_DIR:
                out.insert(DirectoryEntry{KindDirectory, name});
                break;
            case DT_LNK:
                out.insert(DirectoryEntry{KindLink, name});
                break;
            default:
                break;
        }
    });
}

int FileSystemPOSIX::readDirectoryMatching(DirectoryHandle* handle, int kind, const std::string& pattern,
                                           std::set<DirectoryEntry>& out) const {
    if (handle == nullptr || handle->get() == nullptr) {
        return ResultOther;
    }
    boost::regex expression;
    try {
        expression.assign(pattern, boost::regex::perl);
    } catch (const boost::regex_error&) {
        return ResultOther;
    }
    bool matchFailed = false;
    const int result = forEachEntry(handle->get(), [&](const char* name, unsigned char type) {
        const bool considered = type == DT_DIR   ? kind == KindDirectory
                                : type == DT_LNK ? kind == KindLink
                                : type == DT_REG ? kind == KindFile
                                                 : true;
        if (!considered || matchFailed) {
            return;
        }
        try {
            if (boost::regex_match(name, expression)) {
                out.insert(DirectoryEntry{kind, name});
            }
        } catch (const std::runtime_error&) {
            // The expression grew too complex for this name.
            matchFailed = true;
        }
    });
    // The walk over the folder goes on after a failed match, with the visitor doing nothing; names
    // added before it stay in the set.
    return matchFailed ? ResultOther : result;
}

int FileSystemPOSIX::createDirectory(const std::string& path, bool recursive) const {
    if (!recursive) {
        return ::mkdir(path.c_str(), 0755) == 0 ? ResultOk : lastError();
    }
    const std::string target = withoutTrailingSeparators(path);
    if (exists(target)) {
        return ResultAlreadyExists;
    }
    // Collected from the target upwards, then made in reverse. With only "/a" present, "/a/b/c"
    // gathers "/a/b/c" and "/a/b", and "/a/b" is made first.
    std::vector<std::string> missing{target};
    for (;;) {
        const std::string parent = getParentPath(*this, missing.back());
        if (parent.empty()) {
            // Only the root stands above an absolute path. A relative path none of whose ancestors
            // exists is refused rather than made below whatever the working folder happens to be.
            if (missing.back().front() == '/' && exists("/")) {
                break;
            }
            return ResultNotFound;
        }
        if (exists(parent)) {
            break;
        }
        missing.push_back(parent);
    }
    for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
        const int result = createDirectory(*level, false);
        // The target is the last level made, and there an entry that already exists still counts
        // as a failure.
        const bool isTarget = std::next(level) == missing.rend();
        // Another thread may make a shared ancestor at the same time.
        if (result != ResultOk && !(result == ResultAlreadyExists && !isTarget)) {
            return result;
        }
    }
    return ResultOk;
}

int FileSystemPOSIX::listDirectory(const std::string& path, std::set<DirectoryEntry>& out) const {
    std::unique_ptr<DirectoryHandle> directory;
    int result = openDirectory(path, directory);
    if (result != ResultOk) {
        return result;
    }
    result = readDirectory(directory.get(), out);
    closeDirectory(directory);
    return result;
}

int FileSystemPOSIX::listDirectoryMatching(const std::string& path, int kind, const std::string& pattern,
                                           std::set<DirectoryEntry>& out) const {
    std::unique_ptr<DirectoryHandle> directory;
    int result = openDirectory(path, directory);
    if (result != ResultOk) {
        return result;
    }
    result = readDirectoryMatching(directory.get(), kind, pattern, out);
    closeDirectory(directory);
    return result;
}

// Platform folders.

namespace {

// Paths set by the program in place of the platform's own. An empty string means that none is set,
// and the mutex guards the four strings.
struct FolderOverrides {
    std::mutex mutex;
    std::string bundle;
    std::string data;
    std::string documents;
    std::string caches;
};

FolderOverrides& folderOverrides() {
    static FolderOverrides overrides;
    return overrides;
}

std::string overrideOf(std::string FolderOverrides::*field) {
    FolderOverrides& overrides = folderOverrides();
    const std::lock_guard lock(overrides.mutex);
    return overrides.*field;
}

void setOverride(std::string FolderOverrides::*field, const std::string& path) {
    FolderOverrides& overrides = folderOverrides();
    const std::lock_guard lock(overrides.mutex);
    overrides.*field = path.empty() ? std::string() : withoutTrailingSeparators(path);
}

// Prefers HOME and falls back on the user database; a path that is not absolute is refused from
// either, and the result is then empty. pw_dir points into the buffer, so it is copied before that
// goes.
std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return withoutTrailingSeparators(home);
    }
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return withoutTrailingSeparators(found->pw_dir);
    }
    return {};
}

// The base folder named by an XDG variable; a relative value is invalid and ignored.
std::string xdgFolder(const char* variable, const char* belowHome) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') {
        return withoutTrailingSeparators(value);
    }
    const std::string home = homeFolder();
    return home.empty() ? std::string() : home + "/" + belowHome;
}

// Makes the folder and its missing parents, private to the user as XDG asks.
std::string ensureFolder(const std::string& path, const char* operation) {
    if (path.empty()) {
        dbg::print("FileSystemiOS::%s - WARNING - neither the XDG folder nor the home folder is known",
                   operation);
        return path;
    }
    // Starts after the root's slash and makes one level at a time: "/home/u/.cache" gives "/home",
    // "/home/u" and then the whole path, when find returns npos and substr takes it all. Levels
    // that exist are passed over with their permissions unchanged. A level that cannot be made
    // ends the loop, and the path is returned all the same.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string level = path.substr(0, slash);
        if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) {
            dbg::print("FileSystemiOS::%s - WARNING - cannot create %s", operation, level.c_str());
            break;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    return path;
}

std::string programFolder() {
    std::array<char, PATH_MAX> buffer{};
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) {
        return ".";
    }
    // readlink writes no terminator, so the string is built from the returned length.
    // "/usr/bin/game" gives "/usr/bin".
    const std::string executable(buffer.data(), static_cast<std::size_t>(length));
    const auto slash = executable.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : executable.substr(0, slash);
}

}  // namespace

// The override wins; otherwise the path lies in the XDG data folder or its default, as in
// "/home/u/.local/share/kr-runner". The folder is made on each call if it is missing, so it comes
// back if it was deleted in between.
std::string FileSystemiOS::getDataPath() const {
    std::string path = overrideOf(&FolderOverrides::data);
    if (path.empty()) {
        const std::string base = xdgFolder("XDG_DATA_HOME", ".local/share");
        path = base.empty() ? base : base + "/" + kProgramFolder;
    }
    return ensureFolder(path, "getDataPath");
}

std::string FileSystemiOS::getDocumentsPath() const {
    std::string path = overrideOf(&FolderOverrides::documents);
    if (path.empty()) {
        // Built on getDataPath, so an override of the data folder moves the documents too unless
        // they have their own.
        const std::string data = getDataPath();
        path = data.empty() ? data : data + "/Documents";
    }
    return ensureFolder(path, "getDocumentsPath");
}

std::string FileSystemiOS::getCachesPath() const {
    std::string path = overrideOf(&FolderOverrides::caches);
    if (path.empty()) {
        const std::string base = xdgFolder("XDG_CACHE_HOME", ".cache");
        path = base.empty() ? base : base + "/" + kProgramFolder;
    }
    return ensureFolder(path, "getCachesPath");
}

// Tries the override, then KR_BUNDLE_DIR, then the folder of the executable. Unlike the folders
// above it is not created, and the variable may hold a relative path.
std::string FileSystemiOS::getResourcePath() const {
    std::string path = overrideOf(&FolderOverrides::bundle);
    if (!path.empty()) {
        return path;
    }
    const char* fromEnvironment = std::getenv("KR_BUNDLE_DIR");
    if (fromEnvironment != nullptr && fromEnvironment[0] != '\0') {
        return withoutTrailingSeparators(fromEnvironment);
    }
    return programFolder();
}

bool FileSystemiOS::setExcludedFromBackup(const std::string& path, bool skip, bool value) const {
    if (!skip) {
        // The attribute says whether a file may be backed up, so excluding it writes "false".
        const std::string included = value ? "false" : "true";
        // Best effort: not every file system keeps user attributes.
        ::setxattr(path.c_str(), "user.xdg.robots.backup", included.data(), included.size(), 0);
    }
    return false;
}

void FileSystemiOS::setBundlePath(const std::string& path) {
    setOverride(&FolderOverrides::bundle, path);
}
void FileSystemiOS::setDataPath(const std::string& path) {
    setOverride(&FolderOverrides::data, path);
}
void FileSystemiOS::setDocumentsPath(const std::string& path) {
    setOverride(&FolderOverrides::documents, path);
}
void FileSystemiOS::setCachesPath(const std::string& path) {
    setOverride(&FolderOverrides::caches, path);
}

// Paths.

std::pair<std::string, std::string> splitPath(const FileSystemPOSIX& fs, const std::string& path,
                                              const std::string* separator) {
    const std::string sep = separator != nullptr ? *separator : fs.getPathSeparator();
    if (path.empty()) {
        return {};
    }
    // The separator at the split belongs to neither half: "a/b/c" gives "a/b" and "c", "a/" gives
    // "a" and an empty name, and "/a" gives an empty folder and "a".
    const auto at = sep.empty() ? std::string::npos : path.rfind(sep);
    if (at == std::string::npos) {
        return {std::string(), path};
    }
    return {path.substr(0, at), path.substr(at + sep.size())};
}

std::string getParentPath(const FileSystemPOSIX& fs, const std::string& path, const std::string* separator) {
    return splitPath(fs, path, separator).first;
}

std::string joinPath(const FileSystemPOSIX& fs, const std::string& directory, const std::string& name,
                     const std::string* separator) {
    const std::string sep = separator != nullptr ? *separator : fs.getPathSeparator();
    if (sep.empty()) {
        return directory + name;
    }
    // A name that starts with the separator's first character counts as absolute and replaces the
    // directory. Otherwise "a" and "b" give "a/b", as do "a/" and "b", and an empty directory
    // leaves the name alone.
    if (!name.empty() && name.front() == sep.front()) {
        return name;
    }
    if (!directory.empty() && directory.back() != sep.front()) {
        return directory + sep + name;
    }
    return directory + name;
}

bool isSafeFileName(const FileSystemPOSIX& fs, const std::string& name) {
    const std::string sep = fs.getPathSeparator();
    // Two dots are refused anywhere, so "a..b" fails as well as "..". A zero character would end
    // the path early in the C calls. The slash is tested apart from the separator, which may be
    // another string.
    return !name.empty() && name != "." && name.find("..") == std::string::npos &&
           name.find('\0') == std::string::npos && name.find('/') == std::string::npos &&
           (sep.empty() || name.find(sep) == std::string::npos);
}

std::optional<std::string> joinFileName(const FileSystemPOSIX& fs, const std::string& directory,
                                        const std::string& name) {
    // The test has to come before joinPath, which would let a name with a leading separator
    // replace the directory.
    if (!isSafeFileName(fs, name)) {
        dbg::print("FileSystem::joinFileName - WARNING - refusing the file name \"%s\"", name.c_str());
        return std::nullopt;
    }
    return joinPath(fs, directory, name);
}

// Opening creates the file with 0600 or leaves an existing one's contents, as there is no O_TRUNC;
// fchmod then covers a file that existed with wider permissions. writeFile carries that mode over
// to its temporary. A link at the path fails to open because of O_NOFOLLOW.
int writePrivateFile(const FileSystemPOSIX& fs, const std::string& path, const void* data, unsigned length) {
    // A rewrite keeps the permissions of the file it replaces, so the file is made private first.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return lastError();
    }
    const bool isPrivate = ::fchmod(fd, 0600) == 0;
    const int result = isPrivate ? ResultOk : lastError();
    ::close(fd);
    return isPrivate ? fs.writeFile(path, data, length) : result;
}

}  // namespace platform::filesystem
