#pragma once
// Python helpers for tests that write asset packages by hand, on top of pythonProtocHelpers():
//
//   message(kind, text)          the encoding of the archon message `kind` ("ArchonDb.Config") given
//                                in protoc's text format
//   manifest(configs, strings)   a manifest: a head with `strings` (text) and one entry per
//                                (config text, body) pair; a body is text, raw bytes (framed as they
//                                are), or None for a Config that names a body_file
//   blob(index_text, data, n)    a blob file: the index length (n, else the real one), the index, data
//   put(folder, name, data)      writes bytes or text, making the folders
//   symbols(names)               string-table text for {id: value}

#include <map>
#include <string>
#include <vector>

namespace kr::test {

[[nodiscard]] std::string pythonPackageHelpers();
// Runs a script of those helpers with `folder` as sys.argv[1] (the script is kept there); false when
// it fails.
[[nodiscard]] bool runPackageScript(const std::string& folder, const std::string& script);
// md5sum's digest (hexadecimal) of each named file of the folder, by name; names hold no white space.
[[nodiscard]] std::map<std::string, std::string> md5sums(const std::string& folder,
                                                         const std::vector<std::string>& names);

}  // namespace kr::test
