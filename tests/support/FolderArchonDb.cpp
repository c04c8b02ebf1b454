/*
 * Serves the files under one folder, and the strings and styles a test adds, through the engine's
 * database interface. Lookup by symbolic name, lookup by path and pattern search all end in
 * openChecked, which opens the file through openPath and then has the registry's security provider
 * validate it. The symbolic names are gathered from the disk at each lookup, so files written
 * after mounting are found as well. Strings and styles live in maps that the add methods fill, a
 * repeated key replacing the earlier entry.
 */
#include "tests/support/FolderArchonDb.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include <boost/regex.hpp>

#include "engine/files/ArchonDbSecurityProvider.h"
#include "engine/files/LocalFile.h"

KR_CLASS_IMPL(kr::test::FolderArchonDb, engine::ArchonDb, "kr::test::FolderArchonDb")

namespace kr::test {

namespace fs = std::filesystem;

FolderArchonDb::FolderArchonDb(std::string name, std::string root, bool storedNamesAreSymbolic)
    : m_name(std::move(name)), m_root(std::move(root)), m_stored_names_are_symbolic(storedNamesAreSymbolic) {}

std::shared_ptr<FolderArchonDb> FolderArchonDb::mountFolder(std::string name, std::string root,
                                                            bool storedNamesAreSymbolic) {
    auto database =
        std::make_shared<FolderArchonDb>(std::move(name), std::move(root), storedNamesAreSymbolic);
    if (!engine::Archon::instance().mount(database)) {
        return nullptr;
    }
    return database;
}

// The stored name isn't looked at here; one that matches no file shows up later, as a null result
// on opening.
void FolderArchonDb::addSymbolicName(const std::string& symbolic, const std::string& stored) {
    m_symbolic[symbolic] = stored;
}

void FolderArchonDb::addLocalizedString(const std::string& key, std::vector<std::uint32_t> text) {
    m_strings[key] = std::move(text);
}

void FolderArchonDb::addLocalizedStyle(const std::string& name, Style style) {
    m_styles[name] = std::move(style);
}

void FolderArchonDb::setWrapCharacters(std::vector<std::uint32_t> characters) {
    m_wrap_characters = std::move(characters);
}

// Does no validation of its own; that is openChecked's part. The error_code form makes a missing
// file a null result instead of an exception, and directories are refused as well.
std::shared_ptr<engine::File> FolderArchonDb::openPath(const engine::URI& uri,
                                                       const std::string& storedName) {
    const auto path = engine::resolvedPathUnder(m_root, storedName);
    std::error_code error;
    if (!path || !fs::is_regular_file(*path, error)) {
        return nullptr;
    }
    return std::make_shared<engine::LocalFileImpl>(uri, *path);
}

// The file has to be opened first because the provider validates the open file together with its
// stored name. While the database has no registry there is no provider to ask, and the opened file
// is returned as it is.
std::shared_ptr<engine::File> FolderArchonDb::openChecked(const engine::URI& uri, const std::string& stored) {
    std::shared_ptr<engine::File> file = openPath(uri, stored);
    if (!file || (archon() != nullptr && !archon()->getSecurityProvider(m_name).validate(stored, file))) {
        return nullptr;
    }
    return file;
}

std::shared_ptr<engine::File> FolderArchonDb::openFile(const engine::URI& uri) {
    const auto names = symbolicNames();
    const auto found = names.find(uri.path());
    return found == names.end() ? nullptr : openChecked(uri, found->second);
}

std::shared_ptr<engine::File> FolderArchonDb::openFileByPath(const engine::URI& uri) {
    return openChecked(uri, uri.path());
}

// Names from the folder go in first and added ones overwrite them: with "a.png" on disk,
// addSymbolicName("a.png", "b.png") makes "a.png" open "b.png".
std::map<std::string, std::string> FolderArchonDb::symbolicNames() const {
    std::map<std::string, std::string> names;
    std::error_code error;
    if (m_stored_names_are_symbolic) {
        // With the error_code forms, a root that can't be read gives no names, and a failing step
        // ends the walk with the names found so far.
        for (fs::recursive_directory_iterator it(m_root, error), end; !error && it != end;
             it.increment(error)) {
            if (it->is_regular_file(error)) {
                // generic_string uses forward slashes on every platform, so the file img/a.png
                // under the root is stored as "img/a.png" on Windows too.
                const std::string stored = fs::relative(it->path(), m_root, error).generic_string();
                names.emplace(stored, stored);
            }
        }
    }
    for (const auto& [symbolic, stored] : m_symbolic) {
        names[symbolic] = stored;
    }
    return names;
}

void FolderArchonDb::findURIs(FileMap& result, const std::string& /*pattern*/,
                              const boost::regex& expression) {
    for (const auto& [symbolic, stored] : symbolicNames()) {
        // Names already in the result are kept, so entries put there before this call win.
        // regex_search accepts a match anywhere in the name, so the expression has to carry its
        // own anchors to match a whole name.
        if (result.count(symbolic) != 0 || !boost::regex_search(symbolic, expression)) {
            continue;
        }
        if (auto file = openChecked(engine::URI(m_name, symbolic), stored)) {
            result.emplace(symbolic, std::move(file));
        }
    }
}

// The span points into the vector held in m_strings, so it must not be used after the same key is
// added again or the database is destroyed. An empty text gives an empty span, which differs from
// the nullopt of an unknown key.
std::optional<std::span<const std::uint32_t>> FolderArchonDb::getLocalizedString(const std::string& key) {
    const auto found = m_strings.find(key);
    if (found == m_strings.end()) {
        return std::nullopt;
    }
    return std::span<const std::uint32_t>(found->second);
}

void FolderArchonDb::getLocalizedStringKeys(std::set<std::string>& keys) {
    for (const auto& entry : m_strings) {
        keys.insert(entry.first);
    }
}

// A style with an empty font is treated as absent here, although getLocalizedStyleNames still
// lists its name.
std::optional<engine::Archon::LocalizedStyleInfo> FolderArchonDb::getLocalizedStyle(const std::string& name) {
    const auto found = m_styles.find(name);
    if (found == m_styles.end() || found->second.font.empty()) {
        return std::nullopt;
    }
    const Style& style = found->second;
    engine::Archon::LocalizedStyleInfo info;
    info.font = style.font;
    info.size = style.size;
    info.characters = style.characters;
    // Held once for the whole database, so each style reports the set as it stands at the time of
    // the call.
    info.wrap_characters = m_wrap_characters;
    info.outline_width = style.outline_width;
    info.prepack_glyphs = style.prepack_glyphs;
    info.hinting = style.hinting;
    return info;
}

void FolderArchonDb::getLocalizedStyleNames(std::set<std::string>& names) {
    for (const auto& entry : m_styles) {
        names.insert(entry.first);
    }
}

// A missing root, or one that is not a directory, gives false without throwing.
bool FolderArchonDb::mount() {
    std::error_code error;
    return fs::is_directory(m_root, error);
}

}  // namespace kr::test
