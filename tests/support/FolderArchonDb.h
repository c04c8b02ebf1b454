#pragma once
// A test stand-in for an asset database: serves the files of a folder under a database name, so
// that tests reach files through engine::FileSystem exactly as the engine does.
//
// Stored names are the files' paths relative to the folder. Every stored name is also a symbolic name
// unless the database is made with `storedNamesAreSymbolic` false; further symbolic names are added
// with addSymbolicName. Names that could leave the folder ("..", absolute) open nothing.

#include <map>
#include <memory>
#include <string>

#include "engine/files/Archon.h"

namespace kr::test {

class FolderArchonDb : public engine::ArchonDb {
    KR_CLASS(FolderArchonDb, engine::ArchonDb)

    FolderArchonDb(std::string name, std::string root, bool storedNamesAreSymbolic = true);

    // Makes one, mounts it in the process-wide registry and returns it (empty if mounting failed).
    [[nodiscard]] static std::shared_ptr<FolderArchonDb> mountFolder(std::string name, std::string root,
                                                                     bool storedNamesAreSymbolic = true);

    void addSymbolicName(const std::string& symbolic, const std::string& stored);

    [[nodiscard]] const std::string& getName() const override { return m_name; }
    [[nodiscard]] std::shared_ptr<engine::File> openFile(const engine::URI& uri) override;
    [[nodiscard]] std::shared_ptr<engine::File> openFileByPath(const engine::URI& uri) override;
    void findURIs(FileMap& result, const std::string& pattern, const boost::regex& expression) override;
    [[nodiscard]] bool mount() override;

private:
    [[nodiscard]] std::shared_ptr<engine::File> openStored(const engine::URI& uri,
                                                           const std::string& stored) const;
    [[nodiscard]] std::map<std::string, std::string> symbolicNames() const;

    std::string m_name;
    std::string m_root;
    bool m_stored_names_are_symbolic;
    std::map<std::string, std::string> m_symbolic;
};

}  // namespace kr::test
