#pragma once
// Writes the digest table of a package as C++ source: the definition of
// engine::detail::ScriptsArchonDbSecurityProvider::shippedTable, whose entries are the package's
// stored names (in strcmp order) with the MD5 digests of their contents. The build compiles it into
// the engine, so that the table always describes the package the same build packed.

#include <string>

#include "tools/archondb/PackageWriter.h"

namespace kr::tools {

class DigestTableWriter {
public:
    [[nodiscard]] static std::string source(const PackageWriter::Digests& digests,
                                            const std::string& packageName);
    // Writes the source to `path` unless the file already holds it (so that nothing recompiles for a
    // package that did not change). False, with `error` set, when it cannot be written.
    [[nodiscard]] static bool write(const std::string& path, const std::string& source, std::string& error);
};

}  // namespace kr::tools
