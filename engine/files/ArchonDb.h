#pragma once
// One mounted asset database, known by a name that is also its URI scheme. It opens files by symbolic
// name (the names its manifest gives assets) or by stored name (the asset's own name in the package),
// lists them, and answers localized strings and styles. Always held by std::shared_ptr.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>

#include <boost/regex_fwd.hpp>

#include "engine/core/URI.h"
#include "engine/core/casting/ClassInfo.h"
#include "engine/files/Archon.h"
#include "engine/files/File.h"

namespace engine {

class ArchonDb : public class_base, public std::enable_shared_from_this<ArchonDb> {
    KR_CLASS(ArchonDb, class_base)

    // Symbolic name -> file opened under the URI (database name, symbolic name).
    using FileMap = std::unordered_map<std::string, std::shared_ptr<File>>;

    [[nodiscard]] virtual const std::string& getName() const = 0;
    // The URI's path is a symbolic name.
    [[nodiscard]] virtual std::shared_ptr<File> openFile(const URI& uri) = 0;
    // The URI's path is a stored asset name.
    [[nodiscard]] virtual std::shared_ptr<File> openFileByPath(const URI& uri) = 0;
    // Adds every symbolic name that `expression` finds anywhere in and that `result` lacks, when its
    // file passes the security provider.
    virtual void findURIs(FileMap& result, const std::string& pattern, const boost::regex& expression) = 0;
    [[nodiscard]] virtual std::optional<std::span<const std::uint32_t>> getLocalizedString(
        const std::string& key) = 0;
    virtual void getLocalizedStringKeys(std::set<std::string>& keys) = 0;
    [[nodiscard]] virtual std::optional<Archon::LocalizedStyleInfo> getLocalizedStyle(
        const std::string& name) = 0;
    virtual void getLocalizedStyleNames(std::set<std::string>& names) = 0;
    // Called once by Archon::mount, with the registry already set.
    [[nodiscard]] virtual bool mount() = 0;
    // The stored file of that name, reporting `uri`, without the security provider's check: the
    // primitive the database's own readers rest on. Names that could leave the package open nothing.
    [[nodiscard]] virtual std::shared_ptr<File> openPath(const URI& uri, const std::string& storedName) = 0;

    // The registry this database is mounted in; null before mounting and after a failed mount.
    [[nodiscard]] Archon* archon() const { return m_archon; }

private:
    friend class Archon;
    Archon* m_archon = nullptr;
};

}  // namespace engine
