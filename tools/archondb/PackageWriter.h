#pragma once
// Builds an asset database package, the folder "<name>.archondb", from a folder of assets and a
// PackageDescription: the manifest "manifest.db", the stored files, the blob files, the configuration
// body files and the localization files, in the formats the engine's asset databases read.
//
// The output is the same for the same input: files, configurations, names and string ids come in a
// fixed order. A string used by every configuration goes to the manifest head's string table; one
// used by only some goes to the body of each that uses it.

#include <map>
#include <string>

#include "engine/files/MD5.h"
#include "tools/archondb/PackageDescription.h"

namespace kr::tools {

class PackageWriter {
public:
    // Stored name -> MD5 of the content, for every asset of the package, loose or packed in a blob.
    using Digests = std::map<std::string, engine::MD5::Digest>;

    // Writes outputDir/<name>.archondb; an older package of that name is replaced only once the new
    // one is whole. False, with `error` saying why, when the sources or the description cannot make a
    // package. `digests`, when given, receives the digests of what was written.
    [[nodiscard]] static bool write(const PackageDescription& description, const std::string& sourceDir,
                                    const std::string& outputDir, std::string& error,
                                    Digests* digests = nullptr);
};

}  // namespace kr::tools
