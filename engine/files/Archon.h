#pragma once
// The process-wide registry of mounted asset databases. It resolves a URI to a readable file, lists
// the files whose names match a pattern, answers localized strings and text styles across all
// databases, and holds the settings that choose which configuration of each database's manifest is
// loaded (main language and sub-configuration), the region, and each database's security provider.
// Engine code reaches files through engine::FileSystem.
//
// A database (ArchonDb) is mounted under its name, which is also its URI scheme. The schemes "?" (by
// symbolic name) and "?*" (by stored name) ask every mounted database, the newest first. Controllers,
// consulted in order, may redirect URIs and supply databases for names. Databases apply their
// security provider themselves; a rejected file comes back empty, like a missing one.
//
// Main thread only; no lock. initialize must come before the first mount, since each database takes
// its security provider and configuration choice while it mounts.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/URI.h"
#include "engine/core/evt/Event.h"
#include "engine/files/File.h"

namespace engine {

class ArchonController;
class ArchonDb;
class ArchonDbSecurityProvider;

class Archon {
public:
    // Numbers as scripts and saved settings know them.
    enum class Language : std::int32_t {
        Arabic = 0,
        German = 1,
        English = 2,
        French = 3,
        Japanese = 4,
        Italian = 5,
        Korean = 6,
        Spanish = 7,
        Chinese = 8,
        ChineseSimplified = 9,
        ChineseTraditional = 10,
        Portuguese = 11,
        Russian = 12,
    };
    enum class Region : std::int32_t {
        DE = 0,
        ES = 1,
        FR = 2,
        JP = 3,
        IT = 4,
        KR = 5,
        MX = 6,
        GB = 7,
        BR = 8,
        PT = 9,
        US = 10
    };

    // A text style as the newest database that knows it describes it, with the code points of every
    // database that knows it merged in ascending order. The lists point into the registry and stay
    // valid until the next getLocalizedStyle.
    struct LocalizedStyleInfo {
        std::string_view font;  // URI of the style's font
        float size = 14;
        bool bool_4 = true;
        std::span<const std::uint32_t> characters;       // glyphs packed when the style loads
        std::span<const std::uint32_t> wrap_characters;  // consulted when text wraps into lines
        std::optional<float> outline_width;
        bool prepack_glyphs = false;
        bool hinting = true;
    };

    // Makes the database of a name when no controller does; installed by the layer that knows where
    // the program's packages are.
    using EmbeddedDbFactory = std::function<std::shared_ptr<ArchonDb>(Archon&, const std::string& name)>;

    // The registry the engine uses. Other registries (tests, tools) start from the same initial state.
    [[nodiscard]] static Archon& instance();

    Archon();
    Archon(const Archon&) = delete;
    Archon& operator=(const Archon&) = delete;
    ~Archon();

    // "Archon_getSecurityProvidersEvent", fired by the first initialize with the registry.
    [[nodiscard]] static evt::Event<Archon*>& getSecurityProvidersEvent();
    // "Archon_onGetControllersEvent", fired by the first initialize after the one above.
    [[nodiscard]] static evt::Event<Archon*>& onGetControllersEvent();

    // Codes are case-sensitive; "pt-PT" is Portuguese, any other code with a region is nothing.
    [[nodiscard]] static std::optional<Language> parseLanguage(const std::string& code);
    // Upper or lower case exactly ("MX", "mx"); anything else is US.
    [[nodiscard]] static Region parseRegion(const std::string& code);
    // Empty for a number outside the table. The reference lives as long as the process.
    [[nodiscard]] static const std::string& languageToString(Language language);
    // The main language for a device language: the device's code when the build supports it, with a
    // region ("pt-PT", "de-DE", "es-419", "zh-Hans-CN") dropped when only the code without it is
    // supported; else the default language (English when that does not parse either).
    [[nodiscard]] static Language chooseMainLanguage(const std::string& deviceCode,
                                                     const std::vector<std::string>& supportedCodes,
                                                     const std::string& defaultCode);

    // The first call sets the four values and fires the two events; later calls change nothing.
    void initialize(Language mainLanguage, Language fallbackLanguage, Region region, std::string subConfig);
    [[nodiscard]] bool isInitialized() const { return m_initialized; }
    [[nodiscard]] Language getMainLanguage() const { return m_main_language; }
    [[nodiscard]] Language getFallbackLanguage() const { return m_fallback_language; }
    [[nodiscard]] Region getRegion() const { return m_region; }
    [[nodiscard]] const std::string& getSubConfig() const { return m_sub_config; }

    // A name that already has a provider keeps it (the new one is dropped with a warning).
    void registerSecurityProvider(const std::string& databaseName,
                                  std::unique_ptr<ArchonDbSecurityProvider> provider);
    // The provider of the name, or one that accepts every file. Never null.
    [[nodiscard]] ArchonDbSecurityProvider& getSecurityProvider(const std::string& databaseName) const;

    void addController(std::unique_ptr<ArchonController> controller);
    void setEmbeddedDbFactory(EmbeddedDbFactory factory) { m_embedded_db_factory = std::move(factory); }

    // The database of the name ("engine.archon" names "engine"): the one already mounted under it, else
    // one that a controller or the embedded-database factory makes, mounted. Empty when none mounts.
    [[nodiscard]] std::shared_ptr<ArchonDb> mount(const std::string& name);
    // Mounts a database under its name; a later database of the same name takes the name over, while
    // the older one still answers "?" searches.
    [[nodiscard]] bool mount(const std::shared_ptr<ArchonDb>& database);
    [[nodiscard]] std::shared_ptr<ArchonDb> platformCreateEmbeddedArchonDb(const std::string& name);

    // Empty when no mounted database holds the URI or the database rejects the file.
    [[nodiscard]] std::shared_ptr<File> open(const URI& uri) const;
    // open, but a "?" or "?*" search goes on past a file that `accept` refuses to the next older
    // database; empty when every database's file was refused.
    using FileFilter = std::function<bool(const File& file)>;
    [[nodiscard]] std::shared_ptr<File> openAccepted(const URI& uri, const FileFilter& accept) const;
    // Appends (never empties first) a file for every symbolic name of the database `scheme` ("?": of
    // every database) that the Perl-syntax pattern finds anywhere in; a newer database's name wins.
    // The files come in no particular order.
    void findURIs(const std::string& scheme, const std::string& pattern,
                  std::vector<std::shared_ptr<File>>& out) const;

    // The code points of the newest database that has the key.
    [[nodiscard]] std::optional<std::span<const std::uint32_t>> getLocalizedString(const std::string& key);
    [[nodiscard]] std::optional<LocalizedStyleInfo> getLocalizedStyle(const std::string& name);

private:
    bool m_initialized = false;
    Language m_main_language = Language::English;
    Language m_fallback_language = Language::English;
    Region m_region = Region::US;
    std::string m_sub_config;
    std::vector<std::shared_ptr<ArchonDb>> m_mounted;
    std::map<std::string, std::shared_ptr<ArchonDb>> m_by_name;
    std::map<std::string, std::unique_ptr<ArchonDbSecurityProvider>> m_security_providers;
    std::vector<std::unique_ptr<ArchonController>> m_controllers;
    EmbeddedDbFactory m_embedded_db_factory;
    // Reused by every localization query, so that a query allocates nothing once they have grown.
    std::string m_scratch_key;
    std::vector<std::uint32_t> m_style_characters;
    std::vector<std::uint32_t> m_style_wrap_characters;
    std::vector<std::uint32_t> m_merge_input;
    std::vector<std::uint32_t> m_merge_output;
};

}  // namespace engine
