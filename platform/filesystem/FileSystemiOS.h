#pragma once
// File and directory operations that report failures as small result codes, the program's standard
// folders, and path splitting and joining.
//
// Result codes: 0 success, 1 access denied, 2 not found, 3 already exists, 4 not a directory, 5 is a
// directory, 6 input/output error (also a stream left in error after a short read or write), 7 no
// space, 8 any other failure.
//
// Composite operations (writeFile, copy, move, listDirectory, ...) call the primitives through the
// virtual slots, so a subclass that replaces a primitive changes them too. Files are replaced whole:
// writeFile and copy write a temporary file in the target's folder, flush it to disk and rename it
// over the target, so a failure at any point leaves the old file as it was.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>

namespace platform::filesystem {

enum Result : int {
    ResultOk = 0,
    ResultAccessDenied = 1,
    ResultNotFound = 2,
    ResultAlreadyExists = 3,
    ResultNotADirectory = 4,
    ResultIsADirectory = 5,
    ResultIOError = 6,
    ResultNoSpace = 7,
    ResultOther = 8,
};

[[nodiscard]] int resultFromErrno(int error);

// Mode numbers of openFile; any other number opens for reading.
enum OpenMode : int {
    OpenRead = 0,        // "r"
    OpenUpdate = 1,      // "r+"
    OpenReadWrite = 2,   // "w+"
    OpenReadAppend = 3,  // "a+"
    OpenWrite = 4,       // "w"
    OpenAppend = 5,      // "a"
};

// Origins of seek; any other number seeks from the start.
enum SeekOrigin : int { SeekStart = 0, SeekEnd = 1, SeekCurrent = 2 };

enum EntryKind : int { KindFile = 0, KindDirectory = 1, KindLink = 2 };

struct DirectoryEntry {
    int kind = KindFile;
    std::string name;

    // Links first, then directories, then files; by name within a kind.
    bool operator<(const DirectoryEntry& other) const {
        return kind != other.kind ? kind > other.kind : name < other.name;
    }
    bool operator==(const DirectoryEntry& other) const = default;
};

class FileHandle {
public:
    explicit FileHandle(std::FILE* file) : m_file(file) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();

    [[nodiscard]] std::FILE* get() const { return m_file; }
    // Closes the stream; false when closing reported an error.
    bool close();

private:
    std::FILE* m_file;
};

class DirectoryHandle {
public:
    explicit DirectoryHandle(DIR* directory) : m_directory(directory) {}
    DirectoryHandle(const DirectoryHandle&) = delete;
    DirectoryHandle& operator=(const DirectoryHandle&) = delete;
    ~DirectoryHandle();

    [[nodiscard]] DIR* get() const { return m_directory; }
    void close();

private:
    DIR* m_directory;
};

class FileSystemPOSIX {
public:
    FileSystemPOSIX() = default;
    FileSystemPOSIX(const FileSystemPOSIX&) = default;
    FileSystemPOSIX& operator=(const FileSystemPOSIX&) = default;
    virtual ~FileSystemPOSIX() = default;

    [[nodiscard]] virtual std::string getDocumentsPath() const = 0;
    [[nodiscard]] virtual std::string getResourcePath() const = 0;
    [[nodiscard]] virtual std::string getPathSeparator() const = 0;
    // Always false; the marking is best effort.
    virtual bool setExcludedFromBackup(const std::string& path, bool skip, bool value) const = 0;

    [[nodiscard]] virtual bool exists(const std::string& path) const;
    // Removes a file, or a directory with everything in it except symbolic links (a directory that
    // still holds a link is not removed). A link given itself is removed, never what it points to.
    [[nodiscard]] virtual int remove(const std::string& path) const;

    [[nodiscard]] virtual int openFile(const std::string& path, int mode,
                                       std::unique_ptr<FileHandle>& out) const;
    virtual void closeFile(std::unique_ptr<FileHandle>& handle) const;
    // count (when not null) receives the bytes moved. A shortfall is 0 unless the stream is in error.
    [[nodiscard]] virtual int read(FileHandle* handle, void* buffer, unsigned length, unsigned* count) const;
    [[nodiscard]] virtual int write(FileHandle* handle, const void* data, unsigned length,
                                    unsigned* count) const;
    [[nodiscard]] virtual int seek(FileHandle* handle, int origin, long offset) const;
    [[nodiscard]] virtual int getFileSize(const std::string& path, std::uint64_t* size) const;
    // Replaces the whole file. No data or a length of 0 writes nothing and leaves the file as it is.
    [[nodiscard]] virtual int writeFile(const std::string& path, const void* data, unsigned length) const;
    // An empty file leaves out as it was.
    [[nodiscard]] virtual int readFile(const std::string& path, std::vector<std::uint8_t>& out) const;
    [[nodiscard]] virtual int rename(const std::string& from, const std::string& to) const;
    // Creates the file or empties it.
    [[nodiscard]] virtual int createFile(const std::string& path) const;
    // 3 when the target exists and overwrite is false.
    [[nodiscard]] virtual int copy(const std::string& from, const std::string& to, bool overwrite) const;
    [[nodiscard]] virtual int move(const std::string& from, const std::string& to, bool overwrite) const;

    [[nodiscard]] virtual int openDirectory(const std::string& path,
                                            std::unique_ptr<DirectoryHandle>& out) const;
    virtual void closeDirectory(std::unique_ptr<DirectoryHandle>& handle) const;
    // Files, directories and symbolic links; "." and ".." never appear.
    [[nodiscard]] virtual int readDirectory(DirectoryHandle* handle, std::set<DirectoryEntry>& out) const;
    // Entries of the kind asked for whose whole name matches the Perl-syntax regular expression; an
    // entry that is neither file, directory nor link is considered for every kind. An invalid
    // expression gives 8.
    [[nodiscard]] virtual int readDirectoryMatching(DirectoryHandle* handle, int kind,
                                                    const std::string& pattern,
                                                    std::set<DirectoryEntry>& out) const;
    // Recursive: 3 when the path exists, else every missing level is made; 2, making nothing, for a
    // relative path none of whose ancestors exists.
    [[nodiscard]] virtual int createDirectory(const std::string& path, bool recursive) const;
    [[nodiscard]] virtual int listDirectory(const std::string& path, std::set<DirectoryEntry>& out) const;
    [[nodiscard]] virtual int listDirectoryMatching(const std::string& path, int kind,
                                                    const std::string& pattern,
                                                    std::set<DirectoryEntry>& out) const;

    // Removes the temporaries that replacing `target` left in its folder when their writer ended
    // before it could rename or remove them (killed mid-write): each name carries its writer's
    // process id, and those of live processes stay. Returns how many were removed.
    int removeAbandonedTemporaries(const std::string& target) const;

private:
    // modeFrom: the file whose permissions a new target takes (empty: the default for new files).
    [[nodiscard]] int openTemporaryFor(const std::string& target, const std::string& modeFrom,
                                       std::unique_ptr<FileHandle>& out, std::string& temporaryPath) const;
    [[nodiscard]] int commitTemporary(std::unique_ptr<FileHandle>& handle, const std::string& temporaryPath,
                                      const std::string& target) const;
    static void discardTemporary(std::unique_ptr<FileHandle>& handle, const std::string& temporaryPath);
};

// The program's folders on Linux: the bundle is the directory of the installed or built packages
// ($KR_BUNDLE_DIR, else the directory of the running program); the program's data folder is
// "kr-runner" under $XDG_DATA_HOME (default ~/.local/share) and Documents is its folder "Documents";
// Caches is "kr-runner" under $XDG_CACHE_HOME (default ~/.cache). Documents and Caches are created
// (mode 0700) when they are asked for. Every folder can be overridden for the whole process.
class FileSystemiOS : public FileSystemPOSIX {
public:
    [[nodiscard]] std::string getDocumentsPath() const override;
    [[nodiscard]] std::string getResourcePath() const override;
    [[nodiscard]] std::string getPathSeparator() const override { return "/"; }
    // Marks the file with the extended attribute "user.xdg.robots.backup" ("false" when value is
    // true) unless skip is true.
    bool setExcludedFromBackup(const std::string& path, bool skip, bool value) const override;

    [[nodiscard]] std::string getDataPath() const;
    [[nodiscard]] std::string getCachesPath() const;

    // An empty path restores the default.
    static void setBundlePath(const std::string& path);
    static void setDataPath(const std::string& path);
    static void setDocumentsPath(const std::string& path);
    static void setCachesPath(const std::string& path);
};

// (directory part, name) at the last separator; (empty, path) when there is none.
[[nodiscard]] std::pair<std::string, std::string> splitPath(const FileSystemPOSIX& fs,
                                                            const std::string& path,
                                                            const std::string* separator = nullptr);
[[nodiscard]] std::string getParentPath(const FileSystemPOSIX& fs, const std::string& path,
                                        const std::string* separator = nullptr);
// A name that begins with the separator is used alone.
[[nodiscard]] std::string joinPath(const FileSystemPOSIX& fs, const std::string& directory,
                                   const std::string& name, const std::string* separator = nullptr);

// For names from outside (ids from the network, records, manifests): a single path component that is
// not empty, not ".", and holds no separator, no ".." and no NUL.
[[nodiscard]] bool isSafeFileName(const FileSystemPOSIX& fs, const std::string& name);
// joinPath for such a name; empty, with a warning, when the name is not safe.
[[nodiscard]] std::optional<std::string> joinFileName(const FileSystemPOSIX& fs, const std::string& directory,
                                                      const std::string& name);

// writeFile for secrets: the file is made readable and writable by the user alone (0600) before any of
// the new bytes reach it, whatever its permissions were. A symbolic link in its place is refused.
[[nodiscard]] int writePrivateFile(const FileSystemPOSIX& fs, const std::string& path, const void* data,
                                   unsigned length);

}  // namespace platform::filesystem
