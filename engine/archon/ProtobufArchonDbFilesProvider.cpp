/*
 * Loads a database's catalogue into lookup tables, then answers name lookups from them. load reads
 * the manifest, fills m_assets with one entry per stored name, points m_symbolic at those entries
 * and finally notes in each packed entry the blob that holds it. The lookups find an entry by
 * symbolic or stored name and pass it to openAsset, the one place where files are opened for
 * callers and put to the security provider. The database and the security provider are held by
 * plain pointers, so both must outlive this object.
 */
#include "engine/archon/ProtobufArchonDbFilesProvider.h"

#include <optional>

#include <boost/regex.hpp>

#include "engine/archon/ArchonManifest.h"
#include "engine/core/dbg/Print.h"
#include "engine/files/ArchonDbSecurityProvider.h"
#include "engine/serialization/Serialization.h"

namespace engine {

namespace {

constexpr const char* kManifestName = "manifest.db";

// The whole stored file; false for one that is missing, empty or too large to be a catalogue file.
bool readCatalogue(ComponentizedLocalArchonDb& database, const std::string& storedName,
                   std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    const std::shared_ptr<File> file = database.openPath(URI(), storedName);
    if (!file) {
        return false;
    }
    // The size is tested before the read, so an oversized file is never brought into memory; a
    // file of exactly the limit is still read.
    if (file->getSize() > serialization::kTotalBytesLimit) {
        dbg::print("ProtobufArchonDbFilesProvider::load - WARNING - '%s' of '%s' is larger than %d bytes",
                   storedName.c_str(), database.getName().c_str(), serialization::kTotalBytesLimit);
        return false;
    }
    file->readAll(bytes);
    return !bytes.empty();
}

}  // namespace

ProtobufArchonDbFilesProvider::~ProtobufArchonDbFilesProvider() = default;

bool ProtobufArchonDbFilesProvider::load(ComponentizedLocalArchonDb& database) {
    m_database = &database;
    // A repeated load starts from empty tables. The symbolic names go first because their values
    // point into m_assets.
    m_symbolic.clear();
    m_blobs.clear();
    m_assets.clear();
    Archon* const archon = database.archon();
    if (archon == nullptr) {
        dbg::print("ProtobufArchonDbFilesProvider::load - WARNING - '%s' is not in a registry",
                   database.getName().c_str());
        return false;
    }
    m_security_provider = &archon->getSecurityProvider(database.getName());
    // A database without a configuration of its own takes both the language and the
    // sub-configuration from the registry; the two are not mixed.
    const auto& own = database.configuration();
    const std::string& language = Archon::languageToString(own ? own->language : archon->getMainLanguage());
    const std::string& subConfig = own ? own->sub_config : archon->getSubConfig();

    std::vector<std::uint8_t> bytes;
    if (!readCatalogue(database, kManifestName, bytes)) {
        dbg::print("ProtobufArchonDbFilesProvider::load - WARNING - '%s' has no readable %s",
                   database.getName().c_str(), kManifestName);
        return false;
    }
    const std::optional<ArchonManifest> manifest = ArchonManifest::read(
        bytes, subConfig, language,
        [&database](const std::string& storedName, std::vector<std::uint8_t>& body) {
            return readCatalogue(database, storedName, body);
        },
        database.getName());
    if (!manifest) {
        return false;
    }

    for (const std::string& stored : manifest->assets()) {
        const ArchonName name(stored);
        m_assets.emplace(name, AssetEntry{name, nullptr});
    }
    // The stored pointers stay valid because std::map does not move its nodes on insertion;
    // erasing an asset later would leave its symbolic names dangling.
    for (const ArchonManifest::SymbolicName& symbolic : manifest->symbolicNames()) {
        // The manifest reader has checked that every symbolic name stands for an asset.
        m_symbolic.emplace(symbolic.name, &m_assets.at(ArchonName(symbolic.path)));
    }
    ComponentizedLocalArchonDb* const owner = &database;
    const ArchonBlobFile::Opener opener = [owner](const URI& uri, const std::string& storedName) {
        return owner->openPath(uri, storedName);
    };
    // The predicate looks in m_assets, so the asset table must be complete before the first blob
    // is loaded.
    const ArchonBlobFile::Predicate accept = [this](const ArchonName& name) { return isAsset(name); };
    for (const std::string& stored : manifest->blobs()) {
        std::unique_ptr<ArchonBlobFile> blob = ArchonBlobFile::load(ArchonName(stored), opener, accept);
        if (!blob) {
            return false;
        }
        m_blobs.push_back(std::move(blob));
    }
    // A name packed in two blobs opens from the one listed later.
    for (const auto& blob : m_blobs) {
        // Each pass overwrites the blob of an entry: if blobs A and B, in that order, both hold x,
        // the entry of x ends with B. Names that are in no blob keep a null pointer and open as
        // loose files. The at call throws for a name outside the table, so this relies on the
        // accept predicate given to the blob loader.
        for (const auto& [name, entry] : *blob) {
            m_assets.at(name).blob = blob.get();
        }
    }
    return true;
}

std::shared_ptr<File> ProtobufArchonDbFilesProvider::openAsset(const URI& uri,
                                                               const AssetEntry& asset) const {
    std::shared_ptr<File> file = asset.blob != nullptr ? asset.blob->open(uri, asset.name)
                                                       : m_database->openPath(uri, asset.name.get());
    // The file is tested again after validate because validate takes the pointer by reference and
    // may replace it; what is returned is the replacement, not necessarily the file opened above.
    if (!file || !m_security_provider->validate(asset.name.get(), file) || !file) {
        return nullptr;
    }
    return file;
}

std::shared_ptr<File> ProtobufArchonDbFilesProvider::openFile(const URI& uri) {
    const auto found = m_symbolic.find(uri.path());
    return found == m_symbolic.end() ? nullptr : openAsset(uri, *found->second);
}

std::shared_ptr<File> ProtobufArchonDbFilesProvider::openFileByPath(const URI& uri) {
    const auto found = m_assets.find(ArchonName(uri.path()));
    return found == m_assets.end() ? nullptr : openAsset(uri, found->second);
}

void ProtobufArchonDbFilesProvider::findURIs(ArchonDb::FileMap& result, const std::string& /*pattern*/,
                                             const boost::regex& expression) {
    for (const auto& [symbolic, asset] : m_symbolic) {
        // Names already in the result are skipped before anything is opened, so an earlier find
        // wins. The search is not anchored: the expression "fog" also finds "dark_fog_2".
        if (result.count(symbolic) != 0 || !boost::regex_search(symbolic, expression)) {
            continue;
        }
        // Listing opens and validates each match, so its cost grows with the files matched, and a
        // file that is refused is left out without ending the search.
        if (std::shared_ptr<File> file = openAsset(URI(m_database->getName(), symbolic), *asset)) {
            result.emplace(symbolic, std::move(file));
        }
    }
}

}  // namespace engine
