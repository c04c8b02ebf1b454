#pragma once
// A test stand-in for an asset database: serves the files of a folder under a database name, so
// that tests reach files through engine::FileSystem exactly as the engine does.
//
// Stored names are the files' paths relative to the folder. Every stored name is also a symbolic name
// unless the database is made with `storedNamesAreSymbolic` false; further symbolic names are added
// with addSymbolicName. Names that could leave the folder ("..", absolute, a link leading out) open
// nothing. Every file handed out passes the registry's security provider for the database's name,
// with its stored name. Localized strings and styles are whatever the test adds.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/ArchonDb.h"

namespace kr::test {

class FolderArchonDb : public engine::ArchonDb {
    KR_CLASS(FolderArchonDb, engine::ArchonDb)

    // A style as a test gives it; the file-wide code points are those of setWrapCharacters.
    struct Style {
        std::string font;
        float size = 14;
        std::vector<std::uint32_t> characters;
        std::optional<float> outline_width;
        bool prepack_glyphs = false;
        bool hinting = true;
    };

    FolderArchonDb(std::string name, std::string root, bool storedNamesAreSymbolic = true);

    // Makes one, mounts it in the process-wide registry and returns it (empty if mounting failed).
    [[nodiscard]] static std::shared_ptr<FolderArchonDb> mountFolder(std::string name, std::string root,
                                                                     bool storedNamesAreSymbolic = true);

    void addSymbolicName(const std::string& symbolic, const std::string& stored);
    void addLocalizedString(const std::string& key, std::vector<std::uint32_t> text);
    void addLocalizedStyle(const std::string& name, Style style);
    void setWrapCharacters(std::vector<std::uint32_t> characters);

    [[nodiscard]] const std::string& getName() const override { return m_name; }
    [[nodiscard]] std::shared_ptr<engine::File> openFile(const engine::URI& uri) override;
    [[nodiscard]] std::shared_ptr<engine::File> openFileByPath(const engine::URI& uri) override;
    void findURIs(FileMap& result, const std::string& pattern, const boost::regex& expression) override;
    [[nodiscard]] std::optional<std::span<const std::uint32_t>> getLocalizedString(
        const std::string& key) override;
    void getLocalizedStringKeys(std::set<std::string>& keys) override;
    [[nodiscard]] std::optional<engine::Archon::LocalizedStyleInfo> getLocalizedStyle(
        const std::string& name) override;
    void getLocalizedStyleNames(std::set<std::string>& names) override;
    [[nodiscard]] bool mount() override;
    [[nodiscard]] std::shared_ptr<engine::File> openPath(const engine::URI& uri,
                                                         const std::string& storedName) override;

private:
    [[nodiscard]] std::shared_ptr<engine::File> openChecked(const engine::URI& uri,
                                                            const std::string& stored);
    [[nodiscard]] std::map<std::string, std::string> symbolicNames() const;

    std::string m_name;
    std::string m_root;
    bool m_stored_names_are_symbolic;
    std::map<std::string, std::string> m_symbolic;
    std::map<std::string, std::vector<std::uint32_t>> m_strings;
    std::map<std::string, Style> m_styles;
    std::vector<std::uint32_t> m_wrap_characters;
};

}  // namespace kr::test
