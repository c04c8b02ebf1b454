/*
 * Keeps named strings and byte blocks in one file by decoding the whole file into a map and
 * encoding the whole map again. A lookup loads and searches; a change loads, edits the map and
 * stores it, so a failed load ends the change before the file is touched. Only the path is kept
 * between calls.
 */
#include "os/defaults/UserDefaults.h"

#include <utility>

#include "platform/filesystem/FileSystemiOS.h"
#include "platform/serialization/binary/BinaryDecoder.h"
#include "platform/serialization/binary/BinaryEncoder.h"

namespace os::defaults {

namespace {

constexpr std::uint32_t kFormatVersion = 1;
constexpr std::uint8_t kKindString = 1;
constexpr std::uint8_t kKindData = 2;

namespace fsys = platform::filesystem;

}  // namespace

UserDefaults::UserDefaults(std::string path) : m_path(std::move(path)) {}

UserDefaults UserDefaults::standard() {
    const fsys::FileSystemiOS fs;
    return UserDefaults(fsys::joinPath(fs, fs.getDataPath(), "userdefaults"));
}

bool UserDefaults::load(std::map<std::string, Value>& entries) const {
    entries.clear();
    const fsys::FileSystemiOS fs;
    Bytes bytes;
    const int result = fs.readFile(m_path, bytes);
    // A missing or empty file counts as an empty set of defaults, so the first setObject can
    // create it. Other read errors fail, which keeps a later store from replacing entries that
    // could not be read.
    if (result == fsys::ResultNotFound || (result == fsys::ResultOk && bytes.empty())) {
        return true;
    }
    if (result != fsys::ResultOk) {
        return false;
    }
    platform::serialization::BinaryDecoder decoder(bytes);
    if (decoder.decodeUInt32() != kFormatVersion) {
        return false;
    }
    const std::uint32_t count = decoder.decodeUInt32();
    if (decoder.failed()) {
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string key = decoder.decodeString();
        const std::uint8_t kind = decoder.decodeUInt8();
        Bytes value = decoder.decodeBytes();
        // A damaged entry ends the loop whatever count the file claims, and the entries decoded so
        // far are dropped, so that a partial map is not stored back over the file.
        if (decoder.failed() || (kind != kKindString && kind != kKindData)) {
            entries.clear();
            return false;
        }
        // Both kinds are stored as length-prefixed bytes, so only the kind byte tells which type
        // of the variant to rebuild.
        if (kind == kKindString) {
            entries[std::move(key)] = std::string(value.begin(), value.end());
        } else {
            entries[std::move(key)] = std::move(value);
        }
    }
    return true;
}

bool UserDefaults::store(const std::map<std::string, Value>& entries) const {
    platform::serialization::BinaryEncoder encoder;
    encoder.encodeUInt32(kFormatVersion);
    encoder.encodeUInt32(static_cast<std::uint32_t>(entries.size()));
    // The ascending key order of the file comes from std::map's own iteration order.
    for (const auto& [key, value] : entries) {
        encoder.encodeString(key);
        if (const auto* text = std::get_if<std::string>(&value)) {
            encoder.encodeUInt8(kKindString);
            encoder.encodeBytes(Bytes(text->begin(), text->end()));
        } else {
            encoder.encodeUInt8(kKindData);
            encoder.encodeBytes(std::get<Bytes>(value));
        }
    }
    const fsys::FileSystemiOS fs;
    const Bytes& bytes = encoder.getBuffer();
    return fsys::writePrivateFile(fs, m_path, bytes.data(), static_cast<unsigned>(bytes.size())) ==
           fsys::ResultOk;
}

std::optional<Value> UserDefaults::objectForKey(const std::string& key) const {
    std::map<std::string, Value> entries;
    if (!load(entries)) {
        return std::nullopt;
    }
    const auto found = entries.find(key);
    if (found == entries.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool UserDefaults::setObject(const Value& value, const std::string& key) const {
    std::map<std::string, Value> entries;
    if (!load(entries)) {
        return false;
    }
    // Replaces an existing entry even when it held the other type.
    entries[key] = value;
    return store(entries);
}

bool UserDefaults::removeObjectForKey(const std::string& key) const {
    std::map<std::string, Value> entries;
    if (!load(entries)) {
        return false;
    }
    // erase returns 0 for an absent key, and the short circuit then reports success without
    // rewriting the file.
    return entries.erase(key) == 0 || store(entries);
}

}  // namespace os::defaults
