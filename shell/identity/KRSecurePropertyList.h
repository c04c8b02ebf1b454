#pragma once
// A small dictionary of settings kept in a property-list file with a time stamp and a checksum, so
// that a file changed outside the program is recognised and read as empty. Callers change
// `properties` in place and call flush to write them.
//
// File: an XML property list whose root dictionary holds
//   "data"  dictionary  the stored properties
//   "ts"    integer     the time of the last write, seconds since 1970 (32 bits)
//   "hmac"  data (32)   HMAC-SHA-256, under the install's key, of the canonical bytes below
// Canonical bytes: the label "KRSecurePropertyList/2", "ts" as 8 bytes little-endian (signed), then
// the "data" dictionary encoded as a value, where a value is one tag byte and its payload:
//   'd' dictionary: count (u64 LE), then per entry in ascending byte order of the UTF-8 keys: key
//       length (u64 LE), key bytes, value
//   'a' array: count (u64 LE), then each item      's' string: length (u64 LE), UTF-8 bytes
//   'b' data: length (u64 LE), bytes               'i' integer: 8 bytes LE (signed)
//   'r' real: the 8 bytes of the IEEE double, LE   'D' date: the same, seconds since 2001
//   't' true, 'f' false (no payload)
// so every key and every value of the dictionary, arrays and dates included, is covered. The key is
// 32 random bytes in the file "securepropertylist.key" of the program's data folder, made on first use
// and readable by the user alone (0600).
//
// Files of the earlier form, with "checksum" (data, 16 bytes) in place of "hmac", still read: an MD5
// digest over the property bytes of "data" (keys in ascending UTF-16 order; for each key only its
// value: dictionaries recursively, integers as 8 bytes LE signed, reals as the 8 bytes of a double
// LE, booleans as one byte 1 or 0, strings as UTF-8, data as its bytes; arrays and dates give nothing)
// followed by 256 bytes of the salt table starting at "ts" modulo 1024. The table is the setting
// kSaltTableSetting of platform::serialization::SecureKeys, by default the table built into the
// program. A negative "ts" does not verify. Flushing such a file writes it in the keyed form.
//
// Any property-list format reads (XML or binary). Every reading failure (no file, a file that does
// not parse, entries of the wrong types, a checksum that does not match, no key) starts from empty
// properties; the old file stays until the next flush replaces it. One owner on one thread.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "os/plist/PropertyList.h"

class KRSecurePropertyList {
public:
    static constexpr const char* kSaltTableSetting = "shell.secure_property_list.salt_table";
    static constexpr std::uint32_t kSaltLength = 256;
    static constexpr std::uint32_t kSaltModulus = 1024;
    static constexpr const char* kKeyFileName = "securepropertylist.key";

    // How the file read when the list was made.
    enum class Source {
        NoFile,      // nothing at the path
        Rejected,    // a file that did not parse or verify; the properties start empty
        LegacyForm,  // verified by the earlier MD5 checksum
        KeyedForm,   // verified by its HMAC
    };

    // Reads and verifies the file at `path`.
    explicit KRSecurePropertyList(std::string path);

    [[nodiscard]] os::plist::Dictionary& properties() { return m_properties; }
    [[nodiscard]] const os::plist::Dictionary& properties() const { return m_properties; }
    [[nodiscard]] const std::string& path() const { return m_path; }
    [[nodiscard]] Source source() const { return m_source; }

    // Writes the properties with the current time, making the file's folder when it is missing. The
    // file is replaced whole or left as it was; false, with a warning, when it could not be written.
    [[nodiscard]] bool flush();
    // The properties become a copy of `dictionary`.
    void replaceStore(const os::plist::Dictionary& dictionary);
    // The file's modification time; none when its attributes cannot be read.
    [[nodiscard]] std::optional<std::chrono::system_clock::time_point> lastModified() const;

    // The table built into the program, the default of kSaltTableSetting (kSaltModulus - 1 +
    // kSaltLength bytes).
    [[nodiscard]] static std::vector<std::uint8_t> builtinSaltTable();
    // The install's key file in the program's data folder.
    [[nodiscard]] static std::string keyPath();

private:
    [[nodiscard]] bool verifies(const os::plist::Dictionary& root, os::plist::Dictionary& data);

    std::string m_path;
    os::plist::Dictionary m_properties;
    Source m_source = Source::NoFile;
};
