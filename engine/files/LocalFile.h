#pragma once
// Files of the device's file system.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "engine/files/File.h"

namespace engine {

class LocalFile : public File {
    KR_CLASS(LocalFile, File)

    [[nodiscard]] virtual std::string getLocalPath() const = 0;
};

// Reads through a buffered stream that opens on first use and stays open until the object dies. A
// file that cannot be opened reads as size 0 and as nothing, and the next call tries again.
class LocalFileImpl : public LocalFile {
    KR_CLASS(LocalFileImpl, LocalFile)

    LocalFileImpl(URI uri, std::string localPath);
    LocalFileImpl(const LocalFileImpl&) = delete;
    LocalFileImpl& operator=(const LocalFileImpl&) = delete;
    ~LocalFileImpl() override;

    [[nodiscard]] const URI& getURI() const override { return m_uri; }
    void readAll(std::vector<std::uint8_t>& out) override;
    void readAll(std::string& out) override;
    [[nodiscard]] std::int32_t read(std::int32_t offset, void* buffer, std::int32_t count) override;
    // 0 as well for a file too large for a 32-bit size, so that it never reads as a shorter one.
    [[nodiscard]] std::int32_t getSize() override;
    [[nodiscard]] std::string getLocalPath() const override { return m_local_path; }

private:
    bool ensureOpen();
    template <class Bytes>
    void readWhole(Bytes& out);

    URI m_uri;
    std::string m_local_path;
    std::FILE* m_stream = nullptr;
};

// Whether `name` names something inside whatever folder it is taken relative to: not empty, not
// absolute, no ".." segment, no zero byte.
[[nodiscard]] bool isRelativeNameInside(const std::string& name);

// The path of `name` inside the folder `root`, or nothing when the name could leave it (see
// isRelativeNameInside). Every place where outside input (a URI's path, a manifest entry) becomes a
// local path goes through here or through resolvedPathUnder.
[[nodiscard]] std::optional<std::string> localPathUnder(const std::string& root, const std::string& name);

// As localPathUnder, and the path as the file system resolves it (symbolic links followed, as far as
// it exists) must still lie inside the resolved root: a link inside a package cannot lead out of it.
[[nodiscard]] std::optional<std::string> resolvedPathUnder(const std::string& root, const std::string& name);

}  // namespace engine
