/*
 * Opens databases that are stored as package folders on disk. create() builds a database over a
 * folder and installs its two providers, while createIn() first checks a name and looks for its
 * folder. The factory given to the registry calls createIn() with the bundle's resource folder.
 * File requests end in openPath(), which turns a stored name into a path inside the folder and
 * wraps it in a file object.
 */
#include "engine/archon/CocoaDirectoryArchonDb.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "engine/archon/LocalizationArchonDbFilesProvider.h"
#include "engine/archon/ProtobufArchonDbFilesProvider.h"
#include "engine/core/dbg/Print.h"
#include "engine/files/LocalFile.h"
#include "platform/filesystem/FileSystemiOS.h"

KR_CLASS_IMPL(engine::CocoaDirectoryArchonDb, engine::ComponentizedLocalArchonDb,
              "engine::CocoaDirectoryArchonDb")

namespace engine {

namespace {

namespace fs = std::filesystem;

constexpr const char* kPackageExtension = ".archondb";

// Runs during static initialisation, so Archon::instance() has to work before main(). The comma
// operator drops the call's void result and gives the constant a value to hold.
const bool g_embedded_factory_installed =
    (CocoaDirectoryArchonDb::installEmbeddedFactory(Archon::instance()), true);

}  // namespace

CocoaDirectoryArchonDb::CocoaDirectoryArchonDb(Passkey /*passkey*/, std::string name, std::string directory)
    : ComponentizedLocalArchonDb(std::move(name)), m_directory(std::move(directory)) {}

std::shared_ptr<CocoaDirectoryArchonDb> CocoaDirectoryArchonDb::create(const std::string& directory,
                                                                       const std::string& name) {
    std::string databaseName = name;
    if (databaseName.empty()) {
        // A trailing slash leaves an empty last component: "/x/engine.archondb/" has no filename,
        // so its parent "/x/engine.archondb" is taken, and the stem is "engine". Only the last
        // extension goes: "a.b.archondb" gives "a.b".
        fs::path path = fs::path(directory).lexically_normal();
        if (!path.has_filename()) {
            path = path.parent_path();
        }
        databaseName = path.stem().string();
    }
    auto database = std::make_shared<CocoaDirectoryArchonDb>(Passkey(), std::move(databaseName), directory);
    database->setFilesProvider(std::make_unique<ProtobufArchonDbFilesProvider>());
    database->setLocalizationProvider(std::make_unique<LocalizationArchonDbFilesProvider>());
    return database;
}

std::shared_ptr<CocoaDirectoryArchonDb> CocoaDirectoryArchonDb::createIn(const std::string& packages,
                                                                         const std::string& name) {
    // A name from outside must not reach another folder than the packages'.
    if (!isRelativeNameInside(name) || name.find('/') != std::string::npos || name == ".") {
        dbg::print("Archon::platformCreateEmbeddedArchonDb - WARNING - '%s' cannot name a package",
                   name.c_str());
        return nullptr;
    }
    const std::string path = (fs::path(packages) / (name + kPackageExtension)).string();
    std::error_code error;
    // The overload with an error_code does not throw, so a missing folder and a failed query both
    // end in the diagnostic.
    if (!fs::is_directory(path, error)) {
        dbg::print("Archon::platformCreateEmbeddedArchonDb: '%s' does not exist in the application bundle",
                   path.c_str());
        return nullptr;
    }
    return create(path);
}

void CocoaDirectoryArchonDb::installEmbeddedFactory(Archon& archon) {
    // The resource folder is asked for at each call, not once at installation.
    archon.setEmbeddedDbFactory(
        [](Archon& /*registry*/, const std::string& name) -> std::shared_ptr<ArchonDb> {
            return createIn(platform::filesystem::FileSystemiOS().getResourcePath(), name);
        });
}

std::shared_ptr<File> CocoaDirectoryArchonDb::openPath(const URI& uri, const std::string& storedName) {
    const std::optional<std::string> path = resolvedPathUnder(m_directory, storedName);
    if (!path) {
        dbg::print("CocoaDirectoryArchonDb::openPath - WARNING - '%s' could leave the package '%s'",
                   storedName.c_str(), getName().c_str());
        return nullptr;
    }
    // status() follows links, so a link to a regular file counts as one. A name without a file
    // gets past the test because exists() is false for it, whereas a directory is stopped here.
    std::error_code error;
    const fs::file_status status = fs::status(*path, error);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        dbg::print("CocoaDirectoryArchonDb::openPath - WARNING - '%s' of '%s' is not a file",
                   storedName.c_str(), getName().c_str());
        return nullptr;
    }
    return std::make_shared<LocalFileImpl>(uri, *path);
}

}  // namespace engine
