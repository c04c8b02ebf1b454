// A database's localization files: the input is the string table, then, after the first "\0\0\0\0",
// the style table. Every key and style found is looked up, and what comes back must lie inside it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "engine/archon/ComponentizedLocalArchonDb.h"
#include "engine/archon/LocalizationArchonDbFilesProvider.h"
#include "engine/files/Archon.h"
#include "tests/support/MemoryFile.h"

namespace {

using engine::LocalizationArchonDbFilesProvider;

// Serves the string and style tables from memory, so the database under test reads the fuzz input
// without touching the disk.
class MemoryFiles : public engine::ComponentizedLocalArchonDb::FilesProvider {
public:
    // Keyed by the path part of the URI. A name with no entry counts as a missing file, which is
    // how an input without a separator presents its style table.
    std::map<std::string, std::string> files;

    [[nodiscard]] bool load(engine::ComponentizedLocalArchonDb& /*database*/) override { return true; }
    [[nodiscard]] std::shared_ptr<engine::File> openFile(const engine::URI& uri) override {
        const auto found = files.find(uri.path());
        return found == files.end() ? nullptr : std::make_shared<kr::test::MemoryFile>(found->second, uri);
    }
    [[nodiscard]] std::shared_ptr<engine::File> openFileByPath(const engine::URI& uri) override {
        return openFile(uri);
    }
    void findURIs(engine::ArchonDb::FileMap& /*result*/, const std::string& /*pattern*/,
                  const boost::regex& /*expression*/) override {}
};

// Opening by path yields nothing here, so the tables can come only from the files provider.
class MemoryDb : public engine::ComponentizedLocalArchonDb {
public:
    MemoryDb() : ComponentizedLocalArchonDb("fuzz") {}
    [[nodiscard]] std::shared_ptr<engine::File> openPath(const engine::URI& /*uri*/,
                                                         const std::string& /*storedName*/) override {
        return nullptr;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The explicit length 4 matters: built from the bare literal, the view would stop at the first
    // NUL and be empty, matching at 0. For "ab\0\0\0\0cd" split is 2, giving strings "ab" and
    // styles "cd".
    const std::size_t split = input.find(std::string_view("\0\0\0\0", 4));
    auto files = std::make_unique<MemoryFiles>();
    files->files[LocalizationArchonDbFilesProvider::kStringsName] = std::string(input.substr(0, split));
    // Without this check npos + 4 would wrap to 3, and the style table would start at the input's
    // fourth byte, or substr would throw on a shorter input.
    if (split != std::string_view::npos) {
        files->files[LocalizationArchonDbFilesProvider::kStylesName] = std::string(input.substr(split + 4));
    }
    const auto database = std::make_shared<MemoryDb>();
    database->setFilesProvider(std::move(files));
    database->setLocalizationProvider(std::make_unique<LocalizationArchonDbFilesProvider>());
    engine::Archon archon;
    if (!archon.mount(database)) {
        return 0;
    }
    std::set<std::string> keys;
    database->getLocalizedStringKeys(keys);
    for (const std::string& key : keys) {
        const auto text = archon.getLocalizedString(key);
        // A listed key must resolve. Empty text may carry a null pointer, but longer text may not.
        if (!text || (!text->empty() && text->data() == nullptr) || text->size() > size) {
            __builtin_trap();
        }
    }
    std::set<std::string> names;
    database->getLocalizedStyleNames(names);
    for (const std::string& name : names) {
        // Unlike a key, a listed style may fail to resolve without trapping; only the strings of
        // one that does are bounded by the input size.
        if (const auto style = archon.getLocalizedStyle(name)) {
            if (style->font.size() > size || style->characters.size() > size ||
                style->wrap_characters.size() > size) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
