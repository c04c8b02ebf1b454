// Both storage file readers as they get a file from disk: the first byte picks the plain reader
// (even), the secure reader over the bytes as they are (1 mod 4), or the secure reader over a file
// that wraps the bytes as a correctly signed payload (3 mod 4), so that the payload's parse is reached.
// Whatever loads, once changed and flushed, must read back as the same keys without a complaint.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/core/dbg/Print.h"
#include "engine/serialization/Serialization.h"
#include "engine/serialization/protobuf/storage.pb.h"
#include "engine/storage/FileStorageBackend.h"
#include "engine/storage/SaltSettings.h"
#include "engine/storage/SecureFileStorageBackend.h"

namespace {

using engine::storage::FileStorageBackend;

// Flushes sync to disk, so the files live in memory where the system has such a folder. The folder
// goes at exit, with the last input's files.
class Folder {
public:
    Folder() {
        const std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        m_path = base + "/storage_fuzzer.XXXXXX";
        if (::mkdtemp(m_path.data()) == nullptr) {
            std::abort();
        }
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    [[nodiscard]] std::string store() const { return m_path + "/store"; }

private:
    std::string m_path;
};

void clear(const std::string& path) {
    ::unlink(path.c_str());
    ::unlink((path + ".rejected").c_str());
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::abort();
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

std::unique_ptr<FileStorageBackend> open(bool secure, const std::string& path) {
    if (secure) {
        return std::make_unique<engine::storage::SecureFileStorageBackend>(path, true, 1);
    }
    return std::make_unique<FileStorageBackend>(path, true);
}

Folder::~Folder() {
    clear(store());
    ::rmdir(m_path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Folder folder;
    if (size == 0) {
        return 0;
    }
    const std::string path = folder.store();
    clear(path);
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool secure = (data[0] & 1) != 0;
    if ((data[0] & 3) == 3) {
        engine::serialization::protobuf::SecureStorage file;
        const std::uint64_t seed = rest.size() * 2654435761U;
        const auto digest = engine::storage::SaltSettings::fromPreset(1).digest(rest, seed);
        file.set_seed(seed);
        file.set_digest(digest->data(), digest->size());
        file.set_payload(rest);
        std::string bytes;
        static_cast<void>(engine::serialization::serializeToString(file, bytes));
        writeFile(path, bytes);
    } else {
        writeFile(path, rest);
    }

    const auto store = open(secure, path);
    const auto keys = store->getKeys(nullptr);
    for (const auto& [key, group] : keys) {
        std::vector<unsigned char> bytes;
        store->getData(bytes, key.c_str(), nullptr);
        static_cast<void>(store->getString(nullptr, key.c_str(), nullptr));
        static_cast<void>(store->getInt64(0, key.c_str(), nullptr));
    }
    if (!keys.empty()) {
        store->remove(keys.front().first.c_str(), nullptr);
    }
    store->setInt(1, "fuzz", "fuzz");
    if (!store->flush()) {
        __builtin_trap();
    }
    const dbg::PrintCapture capture;
    const auto again = open(secure, path);
    if (!capture.messages().empty() || again->getKeys(nullptr) != store->getKeys(nullptr) ||
        again->getInt(0, "fuzz", "fuzz") != 1) {
        __builtin_trap();
    }
    return 0;
}
