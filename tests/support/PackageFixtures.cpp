/*
 * Runs Python and md5sum as child processes to make asset packages and take digests of their
 * files. runPackageScript() puts the helpers in front of the caller's script and runs the two as
 * one program, so the script calls them without an import.
 */
#include "tests/support/PackageFixtures.h"

#include <fstream>
#include <sstream>

#include "tests/support/Protoc.h"
#include "tests/support/Python.h"

namespace kr::test {

std::string pythonPackageHelpers() {
    // The protoc helpers come first because these functions build on encode() and frame(). In
    // blob() the length is a little-endian 32-bit number, and passing n makes it differ from the
    // index's real length.
    return pythonProtocHelpers() + R"(
import os, struct
ARCHON = 'engine.serialization.protobuf.archon.'
def message(kind, text=''):
    return encode(ARCHON + kind, text)
def manifest(configs, strings=''):
    out = frame(message('ArchonDb', 'config_count: %d %s' % (len(configs), strings)))
    for config, body in configs:
        out += frame(message('ArchonDb.Config', config))
        if isinstance(body, bytes):
            out += frame(body)
        elif body is not None:
            out += frame(message('ArchonDb.ConfigBody', body))
    return out
def blob(index_text, data, n=None):
    index = message('ArchonBlob', index_text)
    return struct.pack('<I', len(index) if n is None else n) + index + data
def put(folder, name, data):
    path = os.path.join(folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data if isinstance(data, bytes) else data.encode())
def symbols(names):
    return ' '.join('strings { id: %d value: "%s" }' % (i, v) for i, v in sorted(names.items()))
)";
}

bool runPackageScript(const std::string& folder, const std::string& script) {
    const std::string path = folder + "/packages.py";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before Python opens it.
    std::ofstream(path, std::ios::binary) << pythonPackageHelpers() << script;
    return runCommand(shellQuote(pythonPath()) + " " + shellQuote(path) + " " + shellQuote(folder))
               .exit_code == 0;
}

std::map<std::string, std::string> md5sums(const std::string& folder, const std::vector<std::string>& names) {
    // Changing into the folder makes md5sum print the names as given, which become the map's keys;
    // "--" keeps a name with a leading dash from being read as an option.
    std::string command = "cd " + shellQuote(folder) + " && md5sum --";
    for (const std::string& name : names) {
        command += " " + shellQuote(name);
    }
    std::map<std::string, std::string> digests;
    std::istringstream lines(runCommand(command).output);
    std::string digest;
    std::string name;
    // Extraction splits on white space, so a name with a space in it would shift the pairs after
    // it.
    while (lines >> digest >> name) {
        digests[name] = digest;
    }
    return digests;
}

}  // namespace kr::test
