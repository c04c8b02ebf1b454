/*
 * Forwards file lookups to m_files and requests for strings and styles to m_localization, treating
 * an absent component as one with nothing to give. mount() has the installed providers load their
 * data from this database, so it comes before the lookups.
 */
#include "engine/archon/ComponentizedLocalArchonDb.h"

#include <utility>

KR_CLASS_IMPL(engine::ComponentizedLocalArchonDb, engine::ArchonDb, "engine::ComponentizedLocalArchonDb")

namespace engine {

ComponentizedLocalArchonDb::ComponentizedLocalArchonDb(std::string name) : m_name(std::move(name)) {}

// Without a files provider the localization provider's load() gets empty pointers from here, which
// it takes for absent tables, and succeeds.
std::shared_ptr<File> ComponentizedLocalArchonDb::openFile(const URI& uri) {
    return m_files ? m_files->openFile(uri) : nullptr;
}

std::shared_ptr<File> ComponentizedLocalArchonDb::openFileByPath(const URI& uri) {
    return m_files ? m_files->openFileByPath(uri) : nullptr;
}

void ComponentizedLocalArchonDb::findURIs(FileMap& result, const std::string& pattern,
                                          const boost::regex& expression) {
    // Without a provider the caller's map is left as it was, not cleared.
    if (m_files) {
        m_files->findURIs(result, pattern, expression);
    }
}

std::optional<std::span<const std::uint32_t>> ComponentizedLocalArchonDb::getLocalizedString(
    const std::string& key) {
    return m_localization ? m_localization->getLocalizedString(key) : std::nullopt;
}

void ComponentizedLocalArchonDb::getLocalizedStringKeys(std::set<std::string>& keys) {
    if (m_localization) {
        m_localization->getLocalizedStringKeys(keys);
    }
}

std::optional<Archon::LocalizedStyleInfo> ComponentizedLocalArchonDb::getLocalizedStyle(
    const std::string& name) {
    return m_localization ? m_localization->getLocalizedStyle(name) : std::nullopt;
}

void ComponentizedLocalArchonDb::getLocalizedStyleNames(std::set<std::string>& names) {
    if (m_localization) {
        m_localization->getLocalizedStyleNames(names);
    }
}

bool ComponentizedLocalArchonDb::mount() {
    // An absent provider counts as loaded, so a database with neither mounts successfully.
    if (m_files && !m_files->load(*this)) {
        return false;
    }
    return !m_localization || m_localization->load(*this);
}

}  // namespace engine
