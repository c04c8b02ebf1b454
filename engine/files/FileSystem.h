#pragma once
// What loaders call to reach asset files: opening by URI and listing by pattern, both answered by
// the process-wide asset database (engine::Archon). Holds no state.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/URI.h"
#include "engine/files/File.h"

namespace engine {

class FileSystem {
public:
    [[nodiscard]] static FileSystem& instance();

    // Empty when no database holds the URI; callers log their own messages.
    [[nodiscard]] std::shared_ptr<File> open(const URI& uri) const;
    // The newest database's file that `accept` takes (see Archon::openAccepted).
    [[nodiscard]] std::shared_ptr<File> openAccepted(
        const URI& uri, const std::function<bool(const File& file)>& accept) const;
    // Replaces out with a file for every asset of the database `databaseName` ("?": of every mounted
    // database) whose name the Perl-syntax pattern finds anywhere in. Each file's getURI names it.
    void findURIs(std::vector<std::shared_ptr<File>>& out, const std::string& databaseName,
                  const std::string& pattern) const;

private:
    FileSystem() = default;
};

}  // namespace engine
