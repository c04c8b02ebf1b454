/*
 * Takes one locale name from the environment and cuts it at "_", "." and "@" to get language codes
 * and a territory. Both public functions start from localeName and answer empty for a neutral
 * locale; preferredLanguages puts the entries of LANGUAGE ahead of the locale's own language.
 */
#include "os/device/Locale.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace os::device {

namespace {

[[nodiscard]] std::string localeName() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // An empty variable counts as unset and the search goes on to the next name.
        if (value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return {};
}

// The part of a locale name before the territory, codeset and modifier.
[[nodiscard]] std::string languagePart(const std::string& name) {
    return name.substr(0, name.find_first_of("_.@"));
}

[[nodiscard]] bool isNeutral(const std::string& name) {
    // Comparing only the language part also catches "C.UTF-8", which is cut to "C".
    const std::string language = languagePart(name);
    return name.empty() || language == "C" || language == "POSIX";
}

[[nodiscard]] std::string languageCode(const std::string& name) {
    std::string code = languagePart(name);
    // Empty means unusable, and the caller skips it. The lambdas take unsigned char because
    // isalpha and tolower are undefined for negative char values.
    if (code.size() < 2 || code.size() > 3 ||
        !std::all_of(code.begin(), code.end(), [](unsigned char c) { return std::isalpha(c) != 0; })) {
        return {};
    }
    std::transform(code.begin(), code.end(), code.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return code;
}

}  // namespace

std::vector<std::string> preferredLanguages() {
    const std::string locale = localeName();
    std::vector<std::string> languages;
    if (isNeutral(locale)) {
        return languages;
    }
    auto add = [&](const std::string& name) {
        const std::string code = languageCode(name);
        if (!code.empty() && std::find(languages.begin(), languages.end(), code) == languages.end()) {
            languages.push_back(code);
        }
    };
    const char* list = std::getenv("LANGUAGE");
    const std::string preferred = list != nullptr ? list : "";
    // "de_AT:de:en" gives de, de and en, and add drops the repeat. An empty list or a doubled
    // colon yields empty pieces, which add drops too.
    for (std::size_t at = 0; at <= preferred.size();) {
        const std::size_t end = std::min(preferred.find(':', at), preferred.size());
        add(preferred.substr(at, end - at));
        at = end + 1;
    }
    // Added last, so that the locale's language ranks below those of LANGUAGE.
    add(locale);
    return languages;
}

std::string currentCountryCode() {
    const std::string locale = localeName();
    const std::size_t underscore = locale.find('_');
    // An underscore after "." or "@" belongs to the codeset or modifier. When neither sign is
    // present, find_first_of returns npos, the largest value, and the comparison is false.
    if (isNeutral(locale) || underscore == std::string::npos || underscore > locale.find_first_of(".@")) {
        return {};
    }
    std::string territory = locale.substr(underscore + 1);
    territory = territory.substr(0, territory.find_first_of(".@"));
    const bool letters =
        std::all_of(territory.begin(), territory.end(), [](unsigned char c) { return std::isalpha(c) != 0; });
    const bool digits =
        std::all_of(territory.begin(), territory.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    // all_of is true for an empty string, so the size tests are what refuse a name such as "de_".
    if (!((territory.size() == 2 && letters) || (territory.size() == 3 && digits))) {
        return {};
    }
    std::transform(territory.begin(), territory.end(), territory.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return territory;
}

}  // namespace os::device
