#pragma once
// The localization provider of a componentized database: loads the string table
// "localization/lstrings.lstrings" (one LocalizedStrings message) and the style table
// "localization/styles.styles" (one LocalizedStyles), both opened by symbolic name through the
// database so that they pass its security provider, and answers lookups by key and by style name.
//
// A database without the string table has no strings and no styles (the style table is then not
// looked at); a table that is present but is not a whole, initialised message of its kind, or is
// larger than serialization::kTotalBytesLimit, fails the load and with it the mount. Of two entries
// of one key or name the later answers. A style without a font is listed but answers nothing.
// Answers point into the loaded messages, which live as long as the provider.

#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>

#include "engine/archon/ComponentizedLocalArchonDb.h"

namespace engine::serialization::protobuf::archon {
class LocalizedString;
class LocalizedStrings;
class LocalizedStyle;
class LocalizedStyles;
}  // namespace engine::serialization::protobuf::archon

namespace engine {

class LocalizationArchonDbFilesProvider : public ComponentizedLocalArchonDb::LocalizationProvider {
public:
    static constexpr const char* kStringsName = "localization/lstrings.lstrings";
    static constexpr const char* kStylesName = "localization/styles.styles";

    LocalizationArchonDbFilesProvider();
    ~LocalizationArchonDbFilesProvider() override;

    [[nodiscard]] bool load(ComponentizedLocalArchonDb& database) override;
    [[nodiscard]] std::optional<std::span<const std::uint32_t>> getLocalizedString(
        const std::string& key) override;
    void getLocalizedStringKeys(std::set<std::string>& keys) override;
    [[nodiscard]] std::optional<Archon::LocalizedStyleInfo> getLocalizedStyle(
        const std::string& name) override;
    void getLocalizedStyleNames(std::set<std::string>& names) override;

private:
    using Strings = serialization::protobuf::archon::LocalizedStrings;
    using Styles = serialization::protobuf::archon::LocalizedStyles;

    std::unique_ptr<Strings> m_strings;
    std::unique_ptr<Styles> m_styles;
    std::map<std::string, const serialization::protobuf::archon::LocalizedString*> m_string_index;
    std::map<std::string, const serialization::protobuf::archon::LocalizedStyle*> m_style_index;
    std::span<const std::uint32_t> m_wrap_characters;
};

}  // namespace engine
