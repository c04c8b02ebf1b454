#pragma once
// Reads a database's manifest "manifest.db" and keeps what it says of the one configuration chosen
// from it, every name resolved through the manifest's string table.
//
// The manifest is a sequence of length-delimited records (serialization::DelimitedMessageReader): an
// ArchonDb head, then config_count entries, each an ArchonDb.Config followed by its ArchonDb.ConfigBody
// unless the Config names a body_file. The first entry whose sub-configuration and language equal the
// wanted ones (exact, case-sensitive) is read and nothing after it; the bodies of the entries before
// it are skipped unparsed. A body_file holds a Config equal in both fields to the manifest's, then
// the body. A head with config_count 0 gives a configuration with nothing in it.
//
// The string table is the head's strings and then the body's, a later id replacing an earlier one.
//
// A manifest is refused as a whole, with a diagnostic naming the database and the reason, when it is
// empty or over serialization::kTotalBytesLimit, a record is cut off or does not parse, no entry is
// the wanted configuration, a body file is unsafe, missing or for another configuration, an id is
// not in the string table, a stored name (asset, blob or body file) could leave the package
// (isRelativeNameInside), a symbolic name comes twice or names something that is not an asset.
// Nothing outside the package is ever asked for: body files are read only under names that pass.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class ArchonManifest {
public:
    struct SymbolicName {
        std::string name;
        std::string path;  // the stored name of an asset of the configuration
        bool operator==(const SymbolicName&) const = default;
    };

    // Fills bytes with the whole stored file of that name; false when there is none.
    using StoredFileReader =
        std::function<bool(const std::string& storedName, std::vector<std::uint8_t>& bytes)>;

    [[nodiscard]] static std::optional<ArchonManifest> read(const std::vector<std::uint8_t>& bytes,
                                                            const std::string& subConfig,
                                                            const std::string& language,
                                                            const StoredFileReader& readStored,
                                                            const std::string& databaseName);

    // Stored names of the configuration's assets, each once, in manifest order.
    [[nodiscard]] const std::vector<std::string>& assets() const { return m_assets; }
    // Stored names of its blob files, in manifest order.
    [[nodiscard]] const std::vector<std::string>& blobs() const { return m_blobs; }
    // In manifest order, each name once.
    [[nodiscard]] const std::vector<SymbolicName>& symbolicNames() const { return m_symbolic_names; }

private:
    ArchonManifest() = default;

    std::vector<std::string> m_assets;
    std::vector<std::string> m_blobs;
    std::vector<SymbolicName> m_symbolic_names;
};

}  // namespace engine
