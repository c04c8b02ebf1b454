#pragma once
// The database over a package folder "<name>.archondb" of the program's bundle (or of any folder of
// packages): a componentized database whose stored files are the files of the folder, read through
// the manifest files provider and the localization files provider.
//
// The process-wide registry mounts these by name: its embedded-database factory looks for the
// package folder in the bundle folder (platform::filesystem::FileSystemiOS::getResourcePath, that is
// $KR_BUNDLE_DIR, else the program's folder).
//
// A stored name is a path below the package folder; one that could leave it (absolute, "..", a
// link leading out) opens nothing, and neither does one that names something other than a regular
// file. A stored name without a file still gives a file object, which reads as empty.

#include <memory>
#include <string>

#include "engine/archon/ComponentizedLocalArchonDb.h"

namespace engine {

class CocoaDirectoryArchonDb : public ComponentizedLocalArchonDb {
    KR_CLASS(CocoaDirectoryArchonDb, ComponentizedLocalArchonDb)

    struct Passkey {
        explicit Passkey() = default;
    };

    // The database of the folder, named `name`, else after the folder's last component without its
    // extension ("engine.archondb" gives "engine"), with both providers installed. Not mounted.
    [[nodiscard]] static std::shared_ptr<CocoaDirectoryArchonDb> create(const std::string& directory,
                                                                        const std::string& name = {});
    // The package "<name>.archondb" of the folder `packages`; empty, with a diagnostic, when that is
    // not a directory or the name could not be a package's.
    [[nodiscard]] static std::shared_ptr<CocoaDirectoryArchonDb> createIn(const std::string& packages,
                                                                          const std::string& name);
    // Makes `archon` mount names from the bundle folder's packages.
    static void installEmbeddedFactory(Archon& archon);

    CocoaDirectoryArchonDb(Passkey passkey, std::string name, std::string directory);

    [[nodiscard]] const std::string& directory() const { return m_directory; }
    [[nodiscard]] std::shared_ptr<File> openPath(const URI& uri, const std::string& storedName) override;

private:
    std::string m_directory;
};

}  // namespace engine
