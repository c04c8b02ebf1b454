#pragma once
// The keychain: small secret blobs kept as generic-password items, each named by its generic
// attribute and optionally placed in an access group.
//
// The items live in the file "keychain" of the program's data folder (FileSystemiOS::getDataPath),
// readable and writable by the user alone (0600). Every operation reads the file afresh, so several
// processes of the program see each other's items; changes replace the file whole (written beside it,
// then renamed), so a crash leaves the old items or the new ones. A file that cannot be read or does
// not decode is left as it is: reads find nothing in it and changes fail.
//
// File format (binary record, little-endian):
//   uint32 version, 1
//   uint32 item count
//   per item: bytes generic, uint8 has group (0 or 1), bytes group, bytes data
// where "bytes" is a uint32 length followed by that many bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace os::keychain {

// The status codes of the keychain services.
enum Status : int {
    StatusSuccess = 0,
    StatusIO = -36,
    StatusDuplicateItem = -25299,
    StatusItemNotFound = -25300,
    StatusDecode = -26275,
};

using Bytes = std::vector<std::uint8_t>;

struct Item {
    Bytes generic;
    std::optional<Bytes> accessGroup;
    Bytes data;
};

// Matches the items with this generic attribute; in the given access group only, or in any group when
// none is given.
struct Query {
    Bytes generic;
    std::optional<Bytes> accessGroup;
};

class Keychain {
public:
    // The keychain at `path`.
    explicit Keychain(std::string path);
    // The program's keychain in its data folder.
    [[nodiscard]] static Keychain standard();

    [[nodiscard]] const std::string& getPath() const { return m_path; }

    // StatusDuplicateItem when an item with the same generic attribute and group exists (no group is a
    // group of its own).
    [[nodiscard]] int add(const Item& item) const;
    // The data of the first matching item.
    [[nodiscard]] int copyMatching(const Query& query, Bytes& data) const;
    // Replaces the data of every matching item.
    [[nodiscard]] int update(const Query& query, const Bytes& data) const;
    // Deletes every matching item.
    [[nodiscard]] int remove(const Query& query) const;

private:
    [[nodiscard]] int load(std::vector<Item>& items) const;
    [[nodiscard]] int store(const std::vector<Item>& items) const;

    std::string m_path;
};

}  // namespace os::keychain
