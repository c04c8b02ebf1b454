#pragma once
// The files provider of a componentized database: reads the package's "manifest.db" (ArchonManifest
// gives the format), keeps the one configuration chosen for the database's language and
// sub-configuration (its own, else the registry's), loads the configuration's blob files, and opens
// assets by symbolic or stored name, loose or as windows of a blob file. Every file it hands out,
// listed or opened, has passed the database's security provider, which is asked with the asset's
// stored name.
//
// The manifest's names, its blob indexes and every size and offset in them are checked before use;
// a manifest or blob file that fails a check fails the load as a whole, with a diagnostic, and the
// database does not mount. The tables are filled by the one load and do not change afterwards.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/archon/ArchonBlobFile.h"
#include "engine/archon/ComponentizedLocalArchonDb.h"
#include "engine/files/ArchonName.h"

namespace engine {

class ArchonDbSecurityProvider;

class ProtobufArchonDbFilesProvider : public ComponentizedLocalArchonDb::FilesProvider {
public:
    struct AssetEntry {
        ArchonName name;
        const ArchonBlobFile* blob = nullptr;  // none for an asset stored as a file of its own
    };

    ProtobufArchonDbFilesProvider() = default;
    ~ProtobufArchonDbFilesProvider() override;

    // The database must be in a registry (ArchonDb::archon), whose security provider for its name
    // guards every file.
    [[nodiscard]] bool load(ComponentizedLocalArchonDb& database) override;
    [[nodiscard]] std::shared_ptr<File> openFile(const URI& uri) override;
    [[nodiscard]] std::shared_ptr<File> openFileByPath(const URI& uri) override;
    // In ascending order of the symbolic names; stored names that no symbolic name stands for are
    // never listed.
    void findURIs(ArchonDb::FileMap& result, const std::string& pattern,
                  const boost::regex& expression) override;

    [[nodiscard]] bool isAsset(const ArchonName& name) const { return m_assets.count(name) != 0; }
    [[nodiscard]] const std::map<ArchonName, AssetEntry>& assets() const { return m_assets; }
    [[nodiscard]] const std::vector<std::unique_ptr<ArchonBlobFile>>& blobs() const { return m_blobs; }

private:
    [[nodiscard]] std::shared_ptr<File> openAsset(const URI& uri, const AssetEntry& asset) const;

    ComponentizedLocalArchonDb* m_database = nullptr;
    ArchonDbSecurityProvider* m_security_provider = nullptr;
    std::map<ArchonName, AssetEntry> m_assets;
    std::vector<std::unique_ptr<ArchonBlobFile>> m_blobs;
    std::map<std::string, const AssetEntry*> m_symbolic;
};

}  // namespace engine
