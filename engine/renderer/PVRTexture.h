#pragma once
// PVR texture files (the legacy 52-byte header): the header, the levels it describes, each checked to
// lie inside the file, and the software decoder of PVRTC 4-bit data for devices without PVRTC.
//
// Header, little-endian u32 fields: header size (52), height, width, mipmap count (levels after the
// first, counted only with flag 0x100), flags (low byte the pixel type; 0x100 mipmaps, 0x1000 cube
// map), data size (bytes of one surface), bits per pixel, red, green, blue and alpha masks (a nonzero
// alpha mask selects the alpha variant of PVRTC), tag, surface count (0 counts as 1). Pixel data starts
// at the header size.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct PVRTexture {
    struct Level {
        std::uint32_t level = 0;
        int width = 0;
        int height = 0;
        std::size_t size = 0;
        const std::uint8_t* data = nullptr;
    };

    static constexpr std::uint32_t kHeaderSize = 52;
    static constexpr std::uint32_t kMaxDimension = 16384;

    std::uint32_t height = 0;
    std::uint32_t width = 0;
    std::uint32_t mipmapCount = 0;  // levels after the first, 0 without flag 0x100
    std::uint32_t flags = 0;
    std::uint32_t alphaMask = 0;
    std::uint32_t surfaceCount = 1;
    // The levels of the first surface, inside the parsed bytes (which must outlive them).
    std::vector<Level> levels;

    // The header and level table, or nothing with the loader's message in `error`.
    [[nodiscard]] static std::optional<PVRTexture> parse(const std::uint8_t* data, std::size_t size,
                                                         std::string& error);

    [[nodiscard]] std::uint32_t pixelType() const { return flags & 0xFFU; }
    [[nodiscard]] bool isCompressed() const;
    [[nodiscard]] bool isTwoBitPVRTC() const;
    // The GL format (the compressed internal format for PVRTC) and type of the pixel type.
    [[nodiscard]] std::uint32_t glFormat() const;
    [[nodiscard]] std::uint32_t glType() const;
    [[nodiscard]] std::uint32_t bitsPerPixelOfType() const;

    // Bytes of one compressed level: blocks cover at least 8 x 8 pixels (16 x 8 at 2 bits a pixel).
    [[nodiscard]] static std::size_t compressedLevelSize(int width, int height, bool twoBit);

    // Level 0 of PVRTC data decoded to 8-bit RGBA rows (in the file's row order): blocks in twiddled
    // order, two colours a block interpolated bilinearly between block centres, modulation weights 0,
    // 3, 5, 8 eighths (punch-through 0, 4, 4, 8 with zero alpha; 2-bit blocks direct or interpolated
    // from their stored neighbours). Empty when the data is too short or a size is not a power of two.
    [[nodiscard]] static std::vector<std::uint8_t> decodePVRTC(const std::uint8_t* data, std::size_t size,
                                                               int width, int height, bool twoBit);
};

}  // namespace engine
