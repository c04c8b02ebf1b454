/*
 * Reads Info.json from the resource folder, parses it into a JSON document held under an id,
 * copies out one top-level string and releases the document before returning.
 */
#include "os/bundle/InfoDictionary.h"

#include <cstdint>
#include <vector>

#include "platform/filesystem/FileSystemiOS.h"
#include "platform/serialization/JsonObject.h"

namespace os::bundle {

std::optional<std::string> infoDictionaryString(const std::string& key) {
    const platform::filesystem::FileSystemiOS fs;
    const std::string path = platform::filesystem::joinPath(fs, fs.getResourcePath(), "Info.json");
    std::vector<std::uint8_t> bytes;
    if (fs.readFile(path, bytes) != platform::filesystem::ResultOk || bytes.empty()) {
        return std::nullopt;
    }
    unsigned id = 0;
    platform::serialization::loadJsonDocument(std::string(bytes.begin(), bytes.end()), {}, id);
    // An id still 0 is taken to mean that no document was loaded, so this return skips the
    // release; past it, a new early return would leave the document unreleased.
    if (id == 0) {
        return std::nullopt;
    }
    std::optional<std::string> result;
    const platform::serialization::JsonObject* root = platform::serialization::getJsonDocument(id);
    std::string value;
    if (root != nullptr && root->isObject() && root->getString(key, value)) {
        result = value;
    }
    platform::serialization::releaseJsonDocument(id);
    return result;
}

}  // namespace os::bundle
