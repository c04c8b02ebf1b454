/*
 * Forwards each request to the process-wide registry and adds no caching or checks of its own.
 * Opening returns whatever the registry returns, while a search first empties the caller's list.
 */
#include "engine/files/FileSystem.h"

#include "engine/files/Archon.h"

namespace engine {

FileSystem& FileSystem::instance() {
    static FileSystem fileSystem;
    return fileSystem;
}

std::shared_ptr<File> FileSystem::open(const URI& uri) const {
    return Archon::instance().open(uri);
}

std::shared_ptr<File> FileSystem::openAccepted(const URI& uri,
                                               const std::function<bool(const File& file)>& accept) const {
    return Archon::instance().openAccepted(uri, accept);
}

void FileSystem::findURIs(std::vector<std::shared_ptr<File>>& out, const std::string& databaseName,
                          const std::string& pattern) const {
    // Emptied here so that files from an earlier search do not stay in the list.
    out.clear();
    Archon::instance().findURIs(databaseName, pattern, out);
}

}  // namespace engine
