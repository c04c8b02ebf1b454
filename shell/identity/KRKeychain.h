#pragma once
// Small byte blobs in the keychain as generic-password items named by a key, optionally in a shared
// access group (none: no group in the item or the query).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class KRKeychain {
public:
    using Data = std::vector<std::uint8_t>;

    KRKeychain() = delete;

    // Adds the item; when one with the key exists already, replaces its data if `overwrite` is true
    // (in whatever group it is) and answers false otherwise.
    [[nodiscard]] static bool setPasswordData(const Data& data, const std::string& key,
                                              const std::optional<std::string>& group, bool overwrite);
    [[nodiscard]] static std::optional<Data> passwordDataForKey(const std::string& key,
                                                                const std::optional<std::string>& group);
    // True when an item was deleted.
    [[nodiscard]] static bool removePasswordDataForKey(const std::string& key,
                                                       const std::optional<std::string>& group);
};
