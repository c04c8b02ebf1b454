#include "tests/support/FolderArchonDb.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include <boost/regex.hpp>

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

void FolderArchonDb::addSymbolicName(const std::string& symbolic, const std::string& stored) {
    m_symbolic[symbolic] = stored;
}

std::shared_ptr<engine::File> FolderArchonDb::openStored(const engine::URI& uri,
                                                         const std::string& stored) const {
    const auto path = engine::localPathUnder(m_root, stored);
    std::error_code error;
    if (!path || !fs::is_regular_file(*path, error)) {
        return nullptr;
    }
    return std::make_shared<engine::LocalFileImpl>(uri, *path);
}

std::shared_ptr<engine::File> FolderArchonDb::openFile(const engine::URI& uri) {
    const auto names = symbolicNames();
    const auto found = names.find(uri.path());
    return found == names.end() ? nullptr : openStored(uri, found->second);
}

std::shared_ptr<engine::File> FolderArchonDb::openFileByPath(const engine::URI& uri) {
    return openStored(uri, uri.path());
}

std::map<std::string, std::string> FolderArchonDb::symbolicNames() const {
    std::map<std::string, std::string> names;
    std::error_code error;
    if (m_stored_names_are_symbolic) {
        for (fs::recursive_directory_iterator it(m_root, error), end; !error && it != end;
             it.increment(error)) {
            if (it->is_regular_file(error)) {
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
        if (result.count(symbolic) != 0 || !boost::regex_search(symbolic, expression)) {
            continue;
        }
        if (auto file = openStored(engine::URI(m_name, symbolic), stored)) {
            result.emplace(symbolic, std::move(file));
        }
    }
}

bool FolderArchonDb::mount() {
    std::error_code error;
    return fs::is_directory(m_root, error);
}

}  // namespace kr::test
