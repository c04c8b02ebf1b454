/*
 * Stores, reads and deletes a blob through the standard os::keychain::Keychain, turning text keys
 * and optional groups into its byte form. The calls share no state here, and the keychain's status
 * codes are folded into true, false or an empty optional.
 */
#include "shell/identity/KRKeychain.h"

#include "os/keychain/Keychain.h"

namespace {

using os::keychain::Bytes;

[[nodiscard]] Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Keeps "no group" apart from an empty one: std::nullopt stays std::nullopt, while "" becomes an
// empty byte vector.
[[nodiscard]] std::optional<Bytes> groupOf(const std::optional<std::string>& group) {
    return group ? std::optional<Bytes>(bytesOf(*group)) : std::nullopt;
}

}  // namespace

bool KRKeychain::setPasswordData(const Data& data, const std::string& key,
                                 const std::optional<std::string>& group, bool overwrite) {
    const os::keychain::Keychain keychain = os::keychain::Keychain::standard();
    const int added = keychain.add(os::keychain::Item{bytesOf(key), groupOf(group), data});
    if (added == os::keychain::StatusSuccess) {
        return true;
    }
    // A duplicate is retried as an update when `overwrite` is set; other failures of the add fall
    // through to false with no update tried.
    if (added == os::keychain::StatusDuplicateItem && overwrite) {
        return keychain.update(os::keychain::Query{bytesOf(key), std::nullopt}, data) ==
               os::keychain::StatusSuccess;
    }
    return false;
}

std::optional<KRKeychain::Data> KRKeychain::passwordDataForKey(const std::string& key,
                                                               const std::optional<std::string>& group) {
    Bytes data;
    if (os::keychain::Keychain::standard().copyMatching(os::keychain::Query{bytesOf(key), groupOf(group)},
                                                        data) != os::keychain::StatusSuccess) {
        return std::nullopt;
    }
    return data;
}

bool KRKeychain::removePasswordDataForKey(const std::string& key, const std::optional<std::string>& group) {
    return os::keychain::Keychain::standard().remove(os::keychain::Query{bytesOf(key), groupOf(group)}) ==
           os::keychain::StatusSuccess;
}
