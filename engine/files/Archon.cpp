/*
 * Keeps the mounted databases in a list by age and in a map by name, and routes every request to
 * them. Initialization stores the settings, then fires two events with the registry so that
 * listeners can add security providers and controllers. Mounting by name asks the controllers and
 * then the embedded factory for a database, which enters both indexes only once its own mount
 * succeeds. Opening lets a controller translate the URI first, then asks one database by scheme or
 * all of them, newest first. String and style queries walk the same list backwards and share a
 * scratch key.
 */
#include "engine/files/Archon.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>
#include <utility>

#include <boost/regex.hpp>

#include "engine/core/Strings.h"
#include "engine/core/dbg/Print.h"
#include "engine/files/ArchonController.h"
#include "engine/files/ArchonDb.h"
#include "engine/files/ArchonDbSecurityProvider.h"

namespace engine {

namespace {

// The stand-by for databases without a registered provider. It has no state, so one object serves
// every name.
class AlwaysValidArchonDbSecurityProvider final : public ArchonDbSecurityProvider {
public:
    [[nodiscard]] bool validate(const std::string& /*storedName*/, std::shared_ptr<File>& /*file*/) override {
        return true;
    }
};

constexpr std::size_t kLanguageCount = 13;

// A code's position is its Language number: parseLanguage casts the index and languageToString
// indexes with the number. "ja" sits at 4 and "it" at 5, as in the enum, so a new language must
// take the same place in both and raise kLanguageCount.
const std::array<std::string, kLanguageCount>& languageCodes() {
    static const std::array<std::string, kLanguageCount> codes = {
        "ar", "de", "en", "fr", "ja", "it", "ko", "es", "zh", "zh-Hans", "zh-Hant", "pt", "ru"};
    return codes;
}

struct RegionCode {
    const char* upper;
    const char* lower;
    Archon::Region region;
};

// Matching is exact, so both spellings are listed and a mixed "De" is not found. US has no row
// because it is the answer for everything else.
constexpr std::array<RegionCode, 10> kRegions = {{
    {"DE", "de", Archon::Region::DE},
    {"ES", "es", Archon::Region::ES},
    {"FR", "fr", Archon::Region::FR},
    {"JP", "jp", Archon::Region::JP},
    {"IT", "it", Archon::Region::IT},
    {"KR", "kr", Archon::Region::KR},
    {"MX", "mx", Archon::Region::MX},
    {"GB", "gb", Archon::Region::GB},
    {"BR", "br", Archon::Region::BR},
    {"PT", "pt", Archon::Region::PT},
}};

// A region subtag: two letters or three digits ("PT", "419").
bool isRegionSubtag(std::string_view tag) {
    // The casts are needed because isalpha and isdigit are undefined for negative values, which a
    // plain char can hold. A script such as "Hans" has four letters and therefore does not count
    // as a region.
    if (tag.size() == 2) {
        return std::isalpha(static_cast<unsigned char>(tag[0])) != 0 &&
               std::isalpha(static_cast<unsigned char>(tag[1])) != 0;
    }
    return tag.size() == 3 && std::all_of(tag.begin(), tag.end(), [](char c) {
               return std::isdigit(static_cast<unsigned char>(c)) != 0;
           });
}

bool contains(const std::vector<std::string>& codes, const std::string& code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Sets `into` to the sorted union of itself and `codePoints`, through the two working vectors.
void mergeSorted(std::vector<std::uint32_t>& into, std::span<const std::uint32_t> codePoints,
                 std::vector<std::uint32_t>& input, std::vector<std::uint32_t>& output) {
    // set_union needs both inputs sorted and would keep repeats within one of them, hence the sort
    // and unique. `into` is sorted already, being empty or an earlier union. For example, {65, 70}
    // merged with {70, 66, 66} becomes {65, 66, 70}.
    input.assign(codePoints.begin(), codePoints.end());
    std::sort(input.begin(), input.end());
    input.erase(std::unique(input.begin(), input.end()), input.end());
    output.clear();
    std::set_union(into.begin(), into.end(), input.begin(), input.end(), std::back_inserter(output));
    // Swapping instead of copying leaves both buffers with their capacity for the next merge.
    into.swap(output);
}

}  // namespace

Archon& Archon::instance() {
    static Archon archon;
    return archon;
}

Archon::Archon() {
    m_scratch_key.reserve(64);
    for (auto* list : {&m_style_characters, &m_style_wrap_characters, &m_merge_input, &m_merge_output}) {
        list->reserve(64);
    }
}

Archon::~Archon() = default;

// A static inside the function exists from the first call, so code can subscribe during static
// initialization whatever the order of source files. Every registry fires this same event and
// passes itself as the argument.
evt::Event<Archon*>& Archon::getSecurityProvidersEvent() {
    static evt::Event<Archon*> event(
        "Archon_getSecurityProvidersEvent",
        "Called when Archon is created to fill in its list of security providers.");
    return event;
}

evt::Event<Archon*>& Archon::onGetControllersEvent() {
    static evt::Event<Archon*> event("Archon_onGetControllersEvent",
                                     "Called when Archon is created to populate controllers.");
    return event;
}

std::optional<Archon::Language> Archon::parseLanguage(const std::string& code) {
    const auto& codes = languageCodes();
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (codes[i] == code) {
            return static_cast<Language>(i);
        }
    }
    if (code == "pt-PT") {
        return Language::Portuguese;
    }
    return std::nullopt;
}

Archon::Region Archon::parseRegion(const std::string& code) {
    for (const RegionCode& entry : kRegions) {
        if (code == entry.upper || code == entry.lower) {
            return entry.region;
        }
    }
    return Region::US;
}

const std::string& Archon::languageToString(Language language) {
    static const std::string none;
    const auto number = static_cast<std::int32_t>(language);
    // An enum can be cast from any number, so both bounds are checked before indexing.
    if (number < 0 || static_cast<std::size_t>(number) >= kLanguageCount) {
        return none;
    }
    return languageCodes()[static_cast<std::size_t>(number)];
}

Archon::Language Archon::chooseMainLanguage(const std::string& deviceCode,
                                            const std::vector<std::string>& supportedCodes,
                                            const std::string& defaultCode) {
    std::string code = deviceCode;
    // An exact match comes first, so a supported "pt-PT" is not cut down to "pt".
    if (!contains(supportedCodes, code)) {
        // Only the last subtag can go: "zh-Hans-CN" becomes "zh-Hans", and "de-DE" becomes "de".
        // "zh-Hant" stays whole and, when unsupported, leads to the default language.
        const std::size_t dash = code.rfind('-');
        if (dash != std::string::npos && dash > 0 &&
            isRegionSubtag(std::string_view(code).substr(dash + 1))) {
            code.resize(dash);
        }
    }
    // A supported code still has to parse. A listed "pt-BR" is kept whole above, has no Language,
    // and so ends at the default.
    if (contains(supportedCodes, code)) {
        if (const auto language = parseLanguage(code)) {
            return *language;
        }
    }
    return parseLanguage(defaultCode).value_or(Language::English);
}

void Archon::initialize(Language mainLanguage, Language fallbackLanguage, Region region,
                        std::string subConfig) {
    if (m_initialized) {
        return;
    }
    m_main_language = mainLanguage;
    m_fallback_language = fallbackLanguage;
    m_region = region;
    m_sub_config = std::move(subConfig);
    // Set before the events fire, so that a listener calling initialize again returns at once
    // instead of firing them anew. Listeners also find all four settings in place.
    m_initialized = true;
    getSecurityProvidersEvent().fire(this);
    onGetControllersEvent().fire(this);
    dbg::print("Archon: Initialized, using main language '%s', fallback language '%s', and sub-config '%s'",
               languageToString(m_main_language).c_str(), languageToString(m_fallback_language).c_str(),
               m_sub_config.c_str());
}

void Archon::registerSecurityProvider(const std::string& databaseName,
                                      std::unique_ptr<ArchonDbSecurityProvider> provider) {
    if (!provider) {
        return;
    }
    if (m_security_providers.count(databaseName) != 0) {
        dbg::print(
            "Archon::registerSecurityProvider - WARNING - db named '%s' already has a security provider",
            databaseName.c_str());
        return;
    }
    m_security_providers.emplace(databaseName, std::move(provider));
}

// Entries are never replaced or removed, so the reference holds for as long as the registry does.
ArchonDbSecurityProvider& Archon::getSecurityProvider(const std::string& databaseName) const {
    static AlwaysValidArchonDbSecurityProvider alwaysValid;
    const auto found = m_security_providers.find(databaseName);
    return found == m_security_providers.end() ? static_cast<ArchonDbSecurityProvider&>(alwaysValid)
                                               : *found->second;
}

void Archon::addController(std::unique_ptr<ArchonController> controller) {
    // Dropping null here lets the loops over the controllers call each one without a check.
    if (controller) {
        m_controllers.push_back(std::move(controller));
    }
}

std::shared_ptr<ArchonDb> Archon::mount(const std::string& name) {
    std::string key = name;
    // Both spellings must lead to one key, or "engine" and "engine.archon" would mount two
    // databases.
    if (strings::endswith(key, ".archon")) {
        key.resize(key.size() - std::string_view(".archon").size());
    }
    if (const auto found = m_by_name.find(key); found != m_by_name.end()) {
        return found->second;
    }
    std::shared_ptr<ArchonDb> database;
    // The last controller asked decides, even when it answers with nothing.
    for (const auto& controller : m_controllers) {
        database = controller->createDb(key);
    }
    if (!database) {
        database = platformCreateEmbeddedArchonDb(key);
    }
    // The database is registered under its own name, not under `key`. The lookup above finds it
    // next time only if the two are equal.
    if (!database || !mount(database)) {
        return nullptr;
    }
    return database;
}

std::shared_ptr<ArchonDb> Archon::platformCreateEmbeddedArchonDb(const std::string& name) {
    if (!m_embedded_db_factory) {
        dbg::print(
            "Archon::platformCreateEmbeddedArchonDb - WARNING - no packages are known, '%s' cannot be made",
            name.c_str());
        return nullptr;
    }
    return m_embedded_db_factory(*this, name);
}

bool Archon::mount(const std::shared_ptr<ArchonDb>& database) {
    if (!database) {
        dbg::print("NULL pointer passed into Archon::mount");
        return false;
    }
    // Compares objects, not names: a different database with a name already in use goes on to be
    // mounted.
    if (std::find(m_mounted.begin(), m_mounted.end(), database) != m_mounted.end()) {
        dbg::print("Archon::mount - WARNING - Trying to load Archon DB '%s' twice",
                   database->getName().c_str());
        return false;
    }
    // The back pointer has to be set before the database mounts, because it takes its provider and
    // configuration choice from the registry during that call. A failed mount clears it again and
    // leaves both indexes untouched.
    database->m_archon = this;
    if (!database->mount()) {
        database->m_archon = nullptr;
        dbg::print("Archon::mount - Unable to mount '%s'", database->getName().c_str());
        return false;
    }
    // Appending keeps the list in order of age, which the backward walks rely on for newest first.
    // The map entry is overwritten, while the list still owns an older database of the same name.
    m_mounted.push_back(database);
    m_by_name[database->getName()] = database;
    dbg::print("Archon::mount - Succesfully mounted '%s'", database->getName().c_str());
    return true;
}

std::shared_ptr<File> Archon::open(const URI& uri) const {
    return openAccepted(uri, nullptr);
}

std::shared_ptr<File> Archon::openAccepted(const URI& uri, const FileFilter& accept) const {
    // An empty filter, as passed by open, lets every file through, and a missing file stays
    // missing without the filter being called.
    const auto accepted = [&accept](const std::shared_ptr<File>& file) -> std::shared_ptr<File> {
        return file && accept && !accept(*file) ? nullptr : file;
    };
    URI request = uri;
    // The first controller that translates the URI ends the round, and its result is not offered
    // to the others. The scheme is read only afterwards, so a translation may itself lead to a "?"
    // search.
    for (const auto& controller : m_controllers) {
        if (std::optional<URI> translated = controller->translate(request)) {
            request = std::move(*translated);
            break;
        }
    }
    // Remembered before the loop because the loop overwrites the scheme with each database's name.
    const bool bySymbol = request.scheme() == "?";
    if (bySymbol || request.scheme() == "?*") {
        for (auto it = m_mounted.rbegin(); it != m_mounted.rend(); ++it) {
            request.setScheme((*it)->getName());
            std::shared_ptr<File> file =
                accepted(bySymbol ? (*it)->openFile(request) : (*it)->openFileByPath(request));
            if (file) {
                return file;
            }
        }
        return nullptr;
    }
    const auto found = m_by_name.find(request.scheme());
    if (found == m_by_name.end()) {
        return nullptr;
    }
    request.setScheme(found->first);
    // A named database is asked by symbolic name first and by stored name only if that finds
    // nothing. A file that the filter refuses at the first step is not looked for again by stored
    // name.
    if (std::shared_ptr<File> file = found->second->openFile(request)) {
        return accepted(file);
    }
    return accepted(found->second->openFileByPath(request));
}

void Archon::findURIs(const std::string& scheme, const std::string& pattern,
                      std::vector<std::shared_ptr<File>>& out) const {
    // With no_except a malformed pattern sets the status instead of throwing, so it is checked
    // before use and `out` stays unchanged.
    const boost::regex expression(pattern, boost::regex::perl | boost::regex::no_except);
    if (expression.empty() || expression.status() != 0) {
        dbg::print("Archon::findURIs - error compiling regex: '%s'", pattern.c_str());
        return;
    }
    ArchonDb::FileMap found;
    found.reserve(100);
    if (scheme == "?") {
        // The newest database goes first, so its names are in the map before older ones add
        // theirs.
        for (auto it = m_mounted.rbegin(); it != m_mounted.rend(); ++it) {
            (*it)->findURIs(found, pattern, expression);
        }
    } else if (const auto database = m_by_name.find(scheme); database != m_by_name.end()) {
        database->second->findURIs(found, pattern, expression);
    }
    out.reserve(out.size() + found.size());
    for (auto& entry : found) {
        out.push_back(std::move(entry.second));
    }
}

std::optional<std::span<const std::uint32_t>> Archon::getLocalizedString(const std::string& key) {
    m_scratch_key.assign(key);
    for (auto it = m_mounted.rbegin(); it != m_mounted.rend(); ++it) {
        // Having the key is enough to end the search, even if the text itself is empty.
        if (auto text = (*it)->getLocalizedString(m_scratch_key)) {
            return text;
        }
    }
    return std::nullopt;
}

std::optional<Archon::LocalizedStyleInfo> Archon::getLocalizedStyle(const std::string& name) {
    m_scratch_key.assign(name);
    // These vectors back the spans of the previous answer, which is why that answer ends here.
    m_style_characters.clear();
    m_style_wrap_characters.clear();
    std::optional<LocalizedStyleInfo> result;
    for (auto it = m_mounted.rbegin(); it != m_mounted.rend(); ++it) {
        const std::optional<LocalizedStyleInfo> answer = (*it)->getLocalizedStyle(m_scratch_key);
        if (!answer) {
            continue;
        }
        // Font, size and flags come from the newest database that knows the style. The loop still
        // goes on, since older ones add code points: {66, 65} and then {67, 65} give 65, 66, 67.
        if (!result) {
            result = answer;
        }
        if (!answer->characters.empty()) {
            mergeSorted(m_style_characters, answer->characters, m_merge_input, m_merge_output);
        }
        if (!answer->wrap_characters.empty()) {
            mergeSorted(m_style_wrap_characters, answer->wrap_characters, m_merge_input, m_merge_output);
        }
    }
    // The spans are taken only after the last merge, because each merge swaps the buffers
    // underneath. They replace the newest database's own lists, which the copied answer still
    // refers to.
    if (result) {
        result->characters =
            m_style_characters.empty() ? std::span<const std::uint32_t>() : m_style_characters;
        result->wrap_characters =
            m_style_wrap_characters.empty() ? std::span<const std::uint32_t>() : m_style_wrap_characters;
    }
    return result;
}

}  // namespace engine
