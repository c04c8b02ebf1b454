/*
 * Keeps a table from key to function and fills it in a fixed order. registerProviders adds the
 * common keys, then the platform's, and then reads the configuration files, which needs
 * "application.target" from the platform's keys to choose among per-target values. Each string
 * kept from the files gets a function that looks it up when asked. Several functions hold a
 * pointer to the service, so it must stay at one address for as long as they may be called.
 */
#include "platform/information/InformationService.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "platform/application/ApplicationData.h"
#include "platform/filesystem/FileSystemiOS.h"
#include "platform/serialization/JsonObject.h"

namespace platform::information {

namespace fsys = platform::filesystem;

const std::string& InformationService::serviceName() {
    static const std::string name = "information";
    return name;
}

const std::string& InformationService::libraryVersion() {
    static const std::string version = "8";
    return version;
}

InformationService::InformationService(const application::ApplicationData& launchRecord)
    : m_launch_record(launchRecord) {}

InformationService::~InformationService() = default;

void InformationService::registerProvider(const std::string& key, const InformationProvider& provider,
                                          bool replace) {
    if (replace) {
        m_providers[key] = provider;
    } else {
        // emplace does nothing when the key is present, which is what makes the first registration
        // win.
        m_providers.emplace(key, provider);
    }
}

void InformationService::registerCommonProviders() {
    registerProvider(
        "library.version", [] { return std::optional<std::any>(libraryVersion()); }, false);
    registerProvider(
        "application.launch_count",
        [this] { return std::optional<std::any>(m_launch_record.getLaunchCount()); }, false);
    // The cast settles the type getValue has to ask for: a double is found, while a float or int
    // query gets no value.
    registerProvider(
        "application.time_elapsed_since_last_launch",
        [this] {
            return std::optional<std::any>(
                static_cast<double>(m_launch_record.getTimeElapsedSinceLastLaunch()));
        },
        false);
    registerProvider(
        "application.time_elapsed_during_last_background",
        [this] {
            return std::optional<std::any>(
                static_cast<double>(m_launch_record.getTimeElapsedDuringLastBackground()));
        },
        false);
}

void InformationService::registerProviders() {
    // Every registration keeps an existing provider, so the earlier groups win over the later ones.
    registerCommonProviders();
    registerPlatformProviders();
    loadConfiguration();
    for (const auto& entry : m_configuration) {
        const std::string& key = entry.first;
        // The key is captured by copy and the string looked up at each query, so a later
        // loadConfiguration can change the answers of keys already registered.
        registerProvider(
            key, [this, key] { return getConfigurationValue(key); }, false);
    }
}

void InformationService::loadConfiguration() {
    const fsys::FileSystemiOS fs;
    const std::string folder =
        fsys::joinPath(fs, fs.getResourcePath(), fsys::joinPath(fs, "serviceconfigs", "information"));
    std::unique_ptr<fsys::DirectoryHandle> directory;
    if (fs.openDirectory(folder, directory) != fsys::ResultOk) {
        return;
    }
    std::set<fsys::DirectoryEntry> entries;
    const int listed = fs.readDirectory(directory.get(), entries);
    // Closed before the result is looked at, so a failed listing releases the directory too.
    fs.closeDirectory(directory);
    if (listed != fsys::ResultOk) {
        return;
    }
    std::vector<std::string> selectors;
    // On a tablet the selector is "ipad", so {"url": {"iphone": "p", "ipad": "t"}} is served as
    // url = "t".
    if (const auto target = getValue<std::string>("application.target")) {
        selectors.push_back(*target);
    }
    for (const fsys::DirectoryEntry& entry : entries) {
        if (entry.kind != fsys::KindFile) {
            continue;
        }
        std::vector<std::uint8_t> bytes;
        if (fs.readFile(fsys::joinPath(fs, folder, entry.name), bytes) != fsys::ResultOk) {
            continue;
        }
        unsigned id = 0;
        serialization::loadJsonDocument(std::string(bytes.begin(), bytes.end()), selectors, id);
        if (id == 0) {
            continue;
        }
        const serialization::JsonObject* root = serialization::getJsonDocument(id);
        // Only an object's members have names to serve under.
        if (root != nullptr && root->isObject()) {
            for (const auto& child : root->getChildren()) {
                std::string value;
                // Numbers, booleans and nested objects are passed over. When two files hold the
                // same key, the one later in the set's order wins.
                if (child->isValue() && child->asString(value)) {
                    m_configuration[child->getName()] = value;
                }
            }
        }
        // The strings were copied out, so the service keeps nothing that points into the document.
        serialization::releaseJsonDocument(id);
    }
}

std::optional<std::any> InformationService::getConfigurationValue(const std::string& key) const {
    const auto found = m_configuration.find(key);
    if (found == m_configuration.end()) {
        return std::nullopt;
    }
    return std::any(found->second);
}

}  // namespace platform::information
