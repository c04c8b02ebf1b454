#pragma once
// The main bundle's info dictionary: the JSON object in the file "Info.json" of the bundle folder
// (FileSystemiOS::getResourcePath), with the keys an application bundle describes itself by:
//
//   {"CFBundleDisplayName": "Runner", "CFBundleIdentifier": "org.example.runner",
//    "CFBundleVersion": "1.0.3"}
//
// It is read at every call, so a bundle folder set later is followed.

#include <optional>
#include <string>

namespace os::bundle {

// The string stored under the key at the top level; none when the file, the key or a string value
// is missing.
[[nodiscard]] std::optional<std::string> infoDictionaryString(const std::string& key);

}  // namespace os::bundle
