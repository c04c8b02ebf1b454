// A package folder as the bundle-directory database reads it: the input is split at each
// "\0\0KR\0\0" into the files "manifest.db", "a.blob", "b.body", "strings.bin" and "styles.bin" of a
// folder (a missing part, no file). The folder is mounted in a registry that wants ("", "en"), every
// symbolic name is listed and read, and every localized text looked up. Nothing may be read from
// outside the folder, and no window may read past its blob.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "engine/archon/CocoaDirectoryArchonDb.h"
#include "engine/files/Archon.h"
#include "engine/files/File.h"

namespace {

namespace fs = std::filesystem;

// Made once, removed at exit; never destroyed, so that the exit handler can still name it.
const fs::path& folder() {
    static const fs::path* const path = [] {
        std::string pattern = (fs::temp_directory_path() / "kr-archon-package-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(folder().parent_path(), ignored);
        });
        return new fs::path(fs::path(pattern) / "fuzz.archondb");
    }();
    return *path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* const names[] = {"manifest.db", "a.blob", "b.body", "strings.bin", "styles.bin"};
    const std::string_view separator("\0\0KR\0\0", 6);
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::error_code error;
    fs::remove_all(folder(), error);
    fs::create_directories(folder(), error);
    std::size_t at = 0;
    for (const char* name : names) {
        if (at > input.size()) {
            break;
        }
        const std::size_t end = std::min(input.find(separator, at), input.size());
        std::ofstream(folder() / name, std::ios::binary)
            .write(input.data() + at, static_cast<std::streamsize>(end - at));
        at = end + separator.size();
    }

    engine::Archon archon;
    const auto database = engine::CocoaDirectoryArchonDb::create(folder().string());
    if (!archon.mount(database)) {
        return 0;
    }
    std::vector<std::shared_ptr<engine::File>> files;
    archon.findURIs("fuzz", "^", files);
    std::vector<std::uint8_t> bytes;
    for (const auto& file : files) {
        file->readAll(bytes);
        if (file->getSize() < 0 || bytes.size() > static_cast<std::size_t>(file->getSize()) ||
            file->getURI().scheme() != "fuzz") {
            __builtin_trap();
        }
        const auto byStoredName = archon.open(engine::URI("?*", file->getURI().path()));
        if (byStoredName) {
            byStoredName->readAll(bytes);
        }
    }
    std::set<std::string> keys;
    database->getLocalizedStringKeys(keys);
    for (const std::string& key : keys) {
        (void)archon.getLocalizedString(key);
    }
    std::set<std::string> styles;
    database->getLocalizedStyleNames(styles);
    for (const std::string& style : styles) {
        (void)archon.getLocalizedStyle(style);
    }
    return 0;
}
