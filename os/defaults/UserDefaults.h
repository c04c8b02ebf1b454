#pragma once
// The user defaults: strings and byte blocks stored under names.
//
// They live in the file "userdefaults" of the program's data folder (FileSystemiOS::getDataPath),
// readable and writable by the user alone (0600). Every operation reads the file afresh; changes
// replace it whole (written beside it, then renamed). A file that cannot be read or does not decode is
// left as it is: lookups find nothing in it and changes fail.
//
// File format (binary record, little-endian):
//   uint32 version, 1
//   uint32 entry count
//   per entry, in ascending key order: string key, uint8 kind (1 string, 2 data), bytes value
// where "string" and "bytes" are a uint32 length followed by that many bytes.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace os::defaults {

using Bytes = std::vector<std::uint8_t>;
using Value = std::variant<std::string, Bytes>;

class UserDefaults {
public:
    explicit UserDefaults(std::string path);
    // The program's defaults in its data folder.
    [[nodiscard]] static UserDefaults standard();

    [[nodiscard]] const std::string& getPath() const { return m_path; }

    [[nodiscard]] std::optional<Value> objectForKey(const std::string& key) const;
    // False when the file cannot be read or written.
    [[nodiscard]] bool setObject(const Value& value, const std::string& key) const;
    // True also when there was nothing to remove.
    [[nodiscard]] bool removeObjectForKey(const std::string& key) const;

private:
    [[nodiscard]] bool load(std::map<std::string, Value>& entries) const;
    [[nodiscard]] bool store(const std::map<std::string, Value>& entries) const;

    std::string m_path;
};

}  // namespace os::defaults
