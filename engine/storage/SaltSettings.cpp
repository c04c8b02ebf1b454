#include "engine/storage/SaltSettings.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "engine/core/dbg/Print.h"
#include "platform/crypto/Digest.h"
#include "platform/serialization/secure_binary/SecureKeys.h"

namespace engine::storage {

namespace {

// The built-in table: SplitMix64 from a fixed start, each output's bytes least significant first.
// It is computed at compile time, so it sits in read-only data and never changes between builds.
constexpr std::uint64_t kTableSeed = 0x6b72'5f73'746f'7265ULL;

constexpr std::array<std::uint8_t, SaltSettings::kBuiltinTableSize> makeBuiltinTable() {
    std::array<std::uint8_t, SaltSettings::kBuiltinTableSize> table{};
    std::uint64_t state = kTableSeed;
    for (std::size_t at = 0; at < table.size(); at += 8) {
        state += 0x9e37'79b9'7f4a'7c15ULL;
        std::uint64_t z = state;
        z = (z ^ (z >> 30U)) * 0xbf58'476d'1ce4'e5b9ULL;
        z = (z ^ (z >> 27U)) * 0x94d0'49bb'1331'11ebULL;
        z ^= z >> 31U;
        for (std::size_t byte = 0; byte < 8; ++byte) {
            table[at + byte] = static_cast<std::uint8_t>(z >> (8 * byte));
        }
    }
    return table;
}

constexpr std::array<std::uint8_t, SaltSettings::kBuiltinTableSize> kBuiltinTable = makeBuiltinTable();

}  // namespace

std::vector<std::uint8_t> SaltSettings::builtinTable() {
    return {kBuiltinTable.begin(), kBuiltinTable.end()};
}

SaltSettings SaltSettings::fromPreset(int preset) {
    SaltSettings settings;
    if (preset != 1) {
        return settings;
    }
    std::vector<std::uint8_t> table =
        platform::serialization::SecureKeys::get(kSaltTableSetting, builtinTable());
    const std::size_t needed = std::size_t{kBuiltinOffsetModulus} - 1 + kBuiltinSaltLength;
    if (table.size() < needed) {
        dbg::print(
            "SaltSettings::fromPreset - WARNING - the setting %s holds %zu bytes, fewer than the %zu "
            "a salt slice needs; secure stores can neither read nor write",
            kSaltTableSetting, table.size(), needed);
        return settings;
    }
    settings.table = std::move(table);
    settings.saltLength = kBuiltinSaltLength;
    settings.offsetModulus = kBuiltinOffsetModulus;
    return settings;
}

bool SaltSettings::usable() const {
    // The slice must lie inside the table for every offset the modulus can give.
    return offsetModulus != 0 && saltLength != 0 &&
           std::size_t{offsetModulus} - 1 + saltLength <= table.size();
}

std::optional<SaltSettings::Digest> SaltSettings::digest(const std::string& payload,
                                                         std::uint64_t seed) const {
    if (!usable()) {
        return std::nullopt;
    }
    // Unsigned, so that a seed whose low half is negative as a signed number still lands in the table.
    const std::uint32_t offset = static_cast<std::uint32_t>(seed) % offsetModulus;
    const platform::crypto::Md5Pointer context = platform::crypto::md5Create();
    if (!context) {
        return std::nullopt;
    }
    std::size_t at = 0;
    // The payload can exceed what one update takes.
    while (at < payload.size()) {
        const std::size_t piece = std::min<std::size_t>(payload.size() - at, std::size_t{1} << 30U);
        platform::crypto::md5Update(*context, payload.data() + at, static_cast<unsigned int>(piece));
        at += piece;
    }
    platform::crypto::md5Update(*context, table.data() + offset, saltLength);
    Digest out{};
    if (!platform::crypto::md5Final(out.data(), static_cast<unsigned int>(out.size()), *context)) {
        return std::nullopt;
    }
    return out;
}

}  // namespace engine::storage
