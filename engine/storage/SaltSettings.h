#pragma once
// The salt of secure storage files: a table of bytes, the length of the slice that enters a digest,
// and the modulus that turns a file's seed into the slice's start.
//
// Preset 1 is the one the program uses. Its table is the setting kSaltTableSetting of
// platform::serialization::SecureKeys, whose default is the table built into the program, so files
// keep verifying unless whoever configures the program sets another table before the first secure
// store opens. Every other preset, and a configured table too short for the slice, gives settings
// without a table, under which nothing verifies and nothing is written.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine::storage {

struct SaltSettings {
    static constexpr const char* kSaltTableSetting = "engine.storage.salt_table";
    static constexpr std::uint32_t kBuiltinTableSize = 16384;
    static constexpr std::uint32_t kBuiltinSaltLength = 256;
    // The last slice, starting at kBuiltinOffsetModulus - 1, ends exactly at the end of the table.
    static constexpr std::uint32_t kBuiltinOffsetModulus = kBuiltinTableSize - kBuiltinSaltLength + 1;

    using Digest = std::array<std::uint8_t, 16>;

    [[nodiscard]] static SaltSettings fromPreset(int preset);
    // The table built into the program (the default of kSaltTableSetting).
    [[nodiscard]] static std::vector<std::uint8_t> builtinTable();

    // MD5 of the payload followed by saltLength table bytes from (the seed's low 32 bits, unsigned)
    // modulo offsetModulus. None when the settings hold no usable salt.
    [[nodiscard]] std::optional<Digest> digest(const std::string& payload, std::uint64_t seed) const;
    [[nodiscard]] bool usable() const;

    std::vector<std::uint8_t> table;
    std::uint32_t saltLength = 0;
    std::uint32_t offsetModulus = 0;
};

}  // namespace engine::storage
