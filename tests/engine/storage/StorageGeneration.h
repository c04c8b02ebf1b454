#pragma once
// The values a store holds at generation g, for the tests that kill a writer mid-flush: every value
// depends on g alone and the sizes change from one generation to the next, so a file that mixed two
// writes, or stopped inside one, cannot pass for either.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/StorageBackend.h"

namespace kr::test {

inline constexpr const char* kGenerationKey = "generation";

[[nodiscard]] inline std::string generationText(int generation) {
    std::string text;
    const int repeats = 1 + (generation * 7) % 300;
    for (int i = 0; i < repeats; ++i) {
        text += "g" + std::to_string(generation) + ";";
    }
    return text;
}

[[nodiscard]] inline std::vector<unsigned char> generationBytes(int generation) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>((generation * 37) % 5000));
    std::uint32_t state = static_cast<std::uint32_t>(generation);
    for (unsigned char& byte : bytes) {
        state = state * 1664525U + 1013904223U;
        byte = static_cast<unsigned char>(state >> 24);
    }
    return bytes;
}

inline void writeGeneration(engine::storage::StorageBackend& store, int generation) {
    store.setInt(generation, kGenerationKey, nullptr);
    store.setString(generationText(generation).c_str(), "text", "progress");
    store.setData(generationBytes(generation), "blob", "progress");
    store.setUInt64(static_cast<std::uint64_t>(generation) * 0x9e3779b97f4a7c15ULL, "check", "progress");
}

// True when every value is that of the store's own generation.
[[nodiscard]] inline bool holdsOneGeneration(const engine::storage::StorageBackend& store) {
    const int generation = store.getInt(-1, kGenerationKey, nullptr);
    std::vector<unsigned char> bytes;
    store.getData(bytes, "blob", "progress");
    return store.getString("", "text", "progress") == generationText(generation) &&
           bytes == generationBytes(generation) &&
           store.getUInt64(0, "check", "progress") ==
               static_cast<std::uint64_t>(generation) * 0x9e3779b97f4a7c15ULL;
}

}  // namespace kr::test
