/*
 * Keeps two parsed protobuf messages and, over them, two maps from a key or style name to its
 * entry inside the message. load() empties all of these, then parses the string table and the
 * style table and fills the maps. Lookups search a map and give spans straight into the messages,
 * without copying the code points. A new load() therefore invalidates the spans handed out before
 * it.
 */
#include "engine/archon/LocalizationArchonDbFilesProvider.h"

#include "engine/core/dbg/Print.h"
#include "engine/serialization/Serialization.h"
#include "engine/serialization/protobuf/archon.pb.h"

namespace engine {

namespace {

// The span only refers to the field, so the message must outlive it and stay unchanged. An empty
// field gives an empty span without its data pointer being asked for.
template <class Field>
std::span<const std::uint32_t> codePoints(const Field& field) {
    return field.empty() ? std::span<const std::uint32_t>()
                         : std::span<const std::uint32_t>(field.data(), field.size());
}

// False, with a diagnostic, for a table that is present but unusable.
bool parseTable(google::protobuf::MessageLite& message, const std::shared_ptr<File>& file,
                const std::string& databaseName, const char* storedName) {
    // Comes before the parse so that an oversized file is not parsed at all and gets its own
    // diagnostic. A file of exactly the limit passes.
    if (file->getSize() > serialization::kTotalBytesLimit) {
        dbg::print("LocalizationArchonDbFilesProvider::load - WARNING - '%s' of '%s' is larger than %d bytes",
                   storedName, databaseName.c_str(), serialization::kTotalBytesLimit);
        return false;
    }
    if (!serialization::parseFromFile(message, file)) {
        dbg::print("LocalizationArchonDbFilesProvider::load - WARNING - '%s' of '%s' is not a whole %s",
                   storedName, databaseName.c_str(), message.GetTypeName().c_str());
        return false;
    }
    return true;
}

}  // namespace

LocalizationArchonDbFilesProvider::LocalizationArchonDbFilesProvider()
    : m_strings(std::make_unique<Strings>()), m_styles(std::make_unique<Styles>()) {}

// Defined here because the header only declares the message types, and unique_ptr needs them
// complete to delete them.
LocalizationArchonDbFilesProvider::~LocalizationArchonDbFilesProvider() = default;

bool LocalizationArchonDbFilesProvider::load(ComponentizedLocalArchonDb& database) {
    // The maps and the span point into the messages, so they are emptied before the messages are
    // cleared. If the string table then fails to parse, the index is still empty and no key is
    // found, whatever the message holds.
    m_string_index.clear();
    m_style_index.clear();
    m_wrap_characters = {};
    m_strings->Clear();
    m_styles->Clear();

    const std::shared_ptr<File> stringsFile = database.openFile(URI(database.getName(), kStringsName));
    if (!stringsFile) {
        return true;
    }
    if (!parseTable(*m_strings, stringsFile, database.getName(), kStringsName)) {
        return false;
    }
    // The message must not change after this, or the stored pointers could dangle. Assignment
    // through [] lets a later entry replace an earlier one of the same key.
    for (const auto& entry : m_strings->strings()) {
        m_string_index[entry.key()] = &entry;
    }

    const std::shared_ptr<File> stylesFile = database.openFile(URI(database.getName(), kStylesName));
    if (!stylesFile) {
        return true;
    }
    if (!parseTable(*m_styles, stylesFile, database.getName(), kStylesName)) {
        return false;
    }
    m_wrap_characters = codePoints(m_styles->wrap_characters());
    for (const auto& style : m_styles->styles()) {
        m_style_index[style.name()] = &style;
    }
    return true;
}

std::optional<std::span<const std::uint32_t>> LocalizationArchonDbFilesProvider::getLocalizedString(
    const std::string& key) {
    const auto found = m_string_index.find(key);
    if (found == m_string_index.end()) {
        return std::nullopt;
    }
    // A key whose text is empty gives an empty span, not nullopt, so it can be told from an
    // unknown key.
    return codePoints(found->second->text());
}

void LocalizationArchonDbFilesProvider::getLocalizedStringKeys(std::set<std::string>& keys) {
    for (const auto& entry : m_string_index) {
        keys.insert(entry.first);
    }
}

std::optional<Archon::LocalizedStyleInfo> LocalizationArchonDbFilesProvider::getLocalizedStyle(
    const std::string& name) {
    const auto found = m_style_index.find(name);
    if (found == m_style_index.end() || !found->second->has_font()) {
        return std::nullopt;
    }
    const auto& style = *found->second;
    Archon::LocalizedStyleInfo info;
    info.font = style.font();
    info.size = style.size();
    info.bool_4 = style.bool_4();
    info.characters = codePoints(style.prepack_characters());
    // The wrap characters belong to the whole style table, so each style gets the same span.
    info.wrap_characters = m_wrap_characters;
    // When the width is not set, the default of LocalizedStyleInfo stays; a plain assignment would
    // put the message's default in its place.
    if (style.has_outline_width()) {
        info.outline_width = style.outline_width();
    }
    info.prepack_glyphs = style.prepack_glyphs();
    info.hinting = style.hinting();
    return info;
}

// Adds to what the set already holds.
void LocalizationArchonDbFilesProvider::getLocalizedStyleNames(std::set<std::string>& names) {
    for (const auto& entry : m_style_index) {
        names.insert(entry.first);
    }
}

}  // namespace engine
