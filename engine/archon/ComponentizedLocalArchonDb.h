#pragma once
// An asset database whose files lie on local storage, doing its work through two components: a
// files provider, which reads the package's manifest and answers file lookups and listings, and a
// localization provider, which answers localized strings and styles. Without a provider the
// operations it would answer give nothing. The creator installs the providers and a subclass
// supplies openPath, the primitive that opens a stored file.
//
// Mounting loads the files provider first, so that the localization files are found through the
// manifest's symbolic names, then the localization provider; either failing fails the mount.

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "engine/files/ArchonDb.h"

namespace engine {

class ComponentizedLocalArchonDb : public ArchonDb {
    KR_CLASS(ComponentizedLocalArchonDb, ArchonDb)

    class FilesProvider {
    public:
        FilesProvider() = default;
        FilesProvider(const FilesProvider&) = delete;
        FilesProvider& operator=(const FilesProvider&) = delete;
        virtual ~FilesProvider() = default;

        [[nodiscard]] virtual bool load(ComponentizedLocalArchonDb& database) = 0;
        [[nodiscard]] virtual std::shared_ptr<File> openFile(const URI& uri) = 0;
        [[nodiscard]] virtual std::shared_ptr<File> openFileByPath(const URI& uri) = 0;
        virtual void findURIs(FileMap& result, const std::string& pattern,
                              const boost::regex& expression) = 0;
    };

    class LocalizationProvider {
    public:
        LocalizationProvider() = default;
        LocalizationProvider(const LocalizationProvider&) = delete;
        LocalizationProvider& operator=(const LocalizationProvider&) = delete;
        virtual ~LocalizationProvider() = default;

        [[nodiscard]] virtual bool load(ComponentizedLocalArchonDb& database) = 0;
        [[nodiscard]] virtual std::optional<std::span<const std::uint32_t>> getLocalizedString(
            const std::string& key) = 0;
        virtual void getLocalizedStringKeys(std::set<std::string>& keys) = 0;
        [[nodiscard]] virtual std::optional<Archon::LocalizedStyleInfo> getLocalizedStyle(
            const std::string& name) = 0;
        virtual void getLocalizedStyleNames(std::set<std::string>& names) = 0;
    };

    // A configuration of the database's own, chosen in place of the registry's.
    struct Configuration {
        Archon::Language language = Archon::Language::English;
        std::string sub_config;
    };

    explicit ComponentizedLocalArchonDb(std::string name);

    void setFilesProvider(std::unique_ptr<FilesProvider> provider) { m_files = std::move(provider); }
    void setLocalizationProvider(std::unique_ptr<LocalizationProvider> provider) {
        m_localization = std::move(provider);
    }
    // Takes effect at the next mount; nothing by default, so the database follows the registry.
    void setConfiguration(std::optional<Configuration> configuration) {
        m_configuration = std::move(configuration);
    }
    [[nodiscard]] const std::optional<Configuration>& configuration() const { return m_configuration; }

    [[nodiscard]] const std::string& getName() const override { return m_name; }
    [[nodiscard]] std::shared_ptr<File> openFile(const URI& uri) override;
    [[nodiscard]] std::shared_ptr<File> openFileByPath(const URI& uri) override;
    void findURIs(FileMap& result, const std::string& pattern, const boost::regex& expression) override;
    [[nodiscard]] std::optional<std::span<const std::uint32_t>> getLocalizedString(
        const std::string& key) override;
    void getLocalizedStringKeys(std::set<std::string>& keys) override;
    [[nodiscard]] std::optional<Archon::LocalizedStyleInfo> getLocalizedStyle(
        const std::string& name) override;
    void getLocalizedStyleNames(std::set<std::string>& names) override;
    [[nodiscard]] bool mount() override;

private:
    std::optional<Configuration> m_configuration;
    std::string m_name;
    std::unique_ptr<FilesProvider> m_files;
    std::unique_ptr<LocalizationProvider> m_localization;
};

}  // namespace engine
