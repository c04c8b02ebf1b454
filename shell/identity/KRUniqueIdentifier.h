#pragma once
// The device's stable identifier, answered by the information key "hw.uuid".
//
// It is kept in the keychain under the storage key, with the user defaults as the fallback store;
// when neither holds one, it is made from the program's vendor identifier or, when there is none or it
// is degenerate, from a new random UUID. The first answer is kept for the life of the process.

#include <string>

class KRUniqueIdentifier {
public:
    KRUniqueIdentifier() = delete;

    // Empty only when no identifier could be made at all (no random source).
    [[nodiscard]] static std::string uniqueIdentifier();

    // The key of the identifier in the keychain and in the user defaults.
    [[nodiscard]] static const std::string& storageKey();
    // A vendor identifier is refused unless some character after the first is a letter or digit
    // other than the first character, so all zeros (with or without hyphens) is refused.
    [[nodiscard]] static bool isUsableVendorIdentifier(const std::string& identifier);
    // Forgets the identifier kept for the process, so that the next call reads the stores again
    // (tests and tools that switch the data folder).
    static void forgetCachedIdentifier();
};
