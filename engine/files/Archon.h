#pragma once
// The process-wide registry of mounted asset databases. It resolves a URI to a readable file and lists
// the files whose names match a pattern; engine code reaches it through engine::FileSystem.
//
// A database (ArchonDb) is mounted under its name. The scheme of a URI names the database to ask;
// the schemes "?" (by symbolic name) and "?*" (by stored name) ask every mounted database, the newest
// first. Databases apply their own checks; a rejected file comes back empty, like a missing one.

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/regex_fwd.hpp>

#include "engine/core/URI.h"
#include "engine/core/casting/ClassInfo.h"
#include "engine/files/File.h"

namespace engine {

class Archon;

class ArchonDb : public class_base, public std::enable_shared_from_this<ArchonDb> {
    KR_CLASS(ArchonDb, class_base)

    // Symbolic name -> file opened under the URI (database name, symbolic name).
    using FileMap = std::unordered_map<std::string, std::shared_ptr<File>>;

    [[nodiscard]] virtual const std::string& getName() const = 0;
    // The URI's path is a symbolic name.
    [[nodiscard]] virtual std::shared_ptr<File> openFile(const URI& uri) = 0;
    // The URI's path is a stored asset name.
    [[nodiscard]] virtual std::shared_ptr<File> openFileByPath(const URI& uri) = 0;
    // Adds every symbolic name that `expression` finds anywhere in and that `result` lacks.
    virtual void findURIs(FileMap& result, const std::string& pattern, const boost::regex& expression) = 0;
    // Called once by Archon::mount, with the registry already set.
    [[nodiscard]] virtual bool mount() = 0;

    // The registry this database is mounted in; null before mounting and after a failed mount.
    [[nodiscard]] Archon* archon() const { return m_archon; }

private:
    friend class Archon;
    Archon* m_archon = nullptr;
};

class Archon {
public:
    [[nodiscard]] static Archon& instance();

    Archon(const Archon&) = delete;
    Archon& operator=(const Archon&) = delete;

    // Mounts a database under its name; a later database of the same name takes the name over.
    [[nodiscard]] bool mount(const std::shared_ptr<ArchonDb>& database);
    // Empty when no mounted database holds the URI or the database rejects the file.
    [[nodiscard]] std::shared_ptr<File> open(const URI& uri) const;
    // Appends (never empties first) a file for every name of the database `scheme` ("?": of every
    // database) that the Perl-syntax pattern finds anywhere in; a newer database's name wins.
    void findURIs(const std::string& scheme, const std::string& pattern,
                  std::vector<std::shared_ptr<File>>& out) const;

private:
    Archon() = default;
    ~Archon() = default;

    std::vector<std::shared_ptr<ArchonDb>> m_mounted;
    std::map<std::string, std::shared_ptr<ArchonDb>> m_by_name;
};

}  // namespace engine
