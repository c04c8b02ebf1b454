/*
 * Answers one lasting identifier string for the install. uniqueIdentifier tries the copy in
 * memory, then the keychain, then the user defaults, and makes a new identifier when none of them
 * has a usable one. A new one goes to the keychain, or to the defaults if that fails, under the
 * same storageKey the lookup uses. A static object registers the function with the information
 * service during static initialization.
 */
#include "shell/identity/KRUniqueIdentifier.h"

#include <cctype>
#include <optional>
#include <variant>
#include <vector>

#include "os/defaults/UserDefaults.h"
#include "os/device/Device.h"
#include "platform/information/InformationServiceiOS.h"
#include "platform/str/EncodedString.h"
#include "shell/identity/KRKeychain.h"

namespace {

// Empty means nothing is cached yet.
std::string g_cachedIdentifier;

// A stored identifier must be UTF-8 text; anything else counts as no identifier, so that a damaged
// store is replaced rather than answered with an empty identifier.
[[nodiscard]] std::optional<std::string> identifierFrom(const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> decoded;
    // The conversion serves as a validity check; its output is dropped and the original bytes are
    // returned.
    platform::str::convertEncoding(decoded, platform::str::encodingUtf32LittleEndian, data.data(),
                                   static_cast<unsigned int>(data.size()), platform::str::encodingUtf8);
    if (decoded.empty()) {
        return std::nullopt;
    }
    return std::string(data.begin(), data.end());
}

[[nodiscard]] std::optional<std::string> storedIdentifier() {
    if (const auto data = KRKeychain::passwordDataForKey(KRUniqueIdentifier::storageKey(), std::nullopt)) {
        if (auto identifier = identifierFrom(*data)) {
            return identifier;
        }
    }
    const os::defaults::UserDefaults defaults = os::defaults::UserDefaults::standard();
    const auto stored = defaults.objectForKey(KRUniqueIdentifier::storageKey());
    if (!stored) {
        return std::nullopt;
    }
    // Text found in the defaults is stored back as bytes under the same key, so later lookups take
    // the byte path below.
    if (const auto* text = std::get_if<std::string>(&*stored)) {
        const std::vector<std::uint8_t> data(text->begin(), text->end());
        static_cast<void>(defaults.setObject(data, KRUniqueIdentifier::storageKey()));
        return identifierFrom(data);
    }
    return identifierFrom(std::get<std::vector<std::uint8_t>>(*stored));
}

[[nodiscard]] std::string makeIdentifier() {
    if (auto vendor = os::device::identifierForVendor();
        vendor && KRUniqueIdentifier::isUsableVendorIdentifier(*vendor)) {
        return *vendor;
    }
    return os::device::makeUUIDString();
}

const struct UniqueIdentifierRegistration {
    UniqueIdentifierRegistration() {
        platform::information::InformationServiceiOS::setUniqueIdentifierSource(
            &KRUniqueIdentifier::uniqueIdentifier);
    }
} kRegistration;

}  // namespace

const std::string& KRUniqueIdentifier::storageKey() {
    static const std::string key = "__K5T2w9QmZr41xPb6LdVh3E";
    return key;
}

// Looks for a letter or digit that differs from the first character. "00000000-0000" fails, since
// the dash is skipped and the rest are zeros, while "A0" passes at its second character. Empty and
// one-character strings fail too.
bool KRUniqueIdentifier::isUsableVendorIdentifier(const std::string& identifier) {
    for (std::size_t i = 1; i < identifier.size(); ++i) {
        if (std::isalnum(static_cast<unsigned char>(identifier[i])) != 0 && identifier[i] != identifier[0]) {
            return true;
        }
    }
    return false;
}

std::string KRUniqueIdentifier::uniqueIdentifier() {
    if (!g_cachedIdentifier.empty()) {
        return g_cachedIdentifier;
    }
    if (auto stored = storedIdentifier()) {
        g_cachedIdentifier = *stored;
        return g_cachedIdentifier;
    }
    std::string identifier = makeIdentifier();
    // An empty identifier is neither stored nor cached, so the next call tries again.
    if (identifier.empty()) {
        return identifier;
    }
    const std::vector<std::uint8_t> data(identifier.begin(), identifier.end());
    // Overwriting matters when the keychain holds a damaged item: the lookup passed over it, and a
    // plain add would fail as a duplicate.
    if (!KRKeychain::setPasswordData(data, storageKey(), std::nullopt, true)) {
        static_cast<void>(os::defaults::UserDefaults::standard().setObject(data, storageKey()));
    }
    g_cachedIdentifier = identifier;
    return g_cachedIdentifier;
}

// Clears the copy in memory only; the next call reads the stores again and normally finds the same
// identifier.
void KRUniqueIdentifier::forgetCachedIdentifier() {
    g_cachedIdentifier.clear();
}
