/*
 * Reads a PVR container into a description of its mipmap levels, and decodes PVRTC blocks to plain
 * RGBA bytes in software. Parsing comes first: it validates the header and works out where each
 * level lies, after which the format queries translate the pixel type into GL terms. Decoding is
 * independent of a parsed object and takes one level's bytes, size and bit depth. It runs in
 * passes over the whole picture, first the modulation weights, then the missing weights of 2-bit
 * blocks, then the colours, because a pixel can depend on neighbouring blocks.
 */
#include "engine/renderer/PVRTexture.h"

#include <algorithm>
#include <cstring>

#include <GLES2/gl2.h>

namespace engine {

namespace {

// Bits of the header's flags word; the pixel types follow.
constexpr std::uint32_t kFlagMipmaps = 0x100;
constexpr std::uint32_t kFlagCubeMap = 0x1000;
constexpr std::uint32_t kRGBA4444 = 0x10;
constexpr std::uint32_t kRGBA8888 = 0x12;
constexpr std::uint32_t kRGB565 = 0x13;
constexpr std::uint32_t kRGB888 = 0x15;
constexpr std::uint32_t kPVRTC2 = 0x18;
constexpr std::uint32_t kPVRTC4 = 0x19;
constexpr std::uint32_t kAlpha8 = 0x1B;
// GL's names for these come from the PVRTC extension, not from the core ES 2 header included
// above.
constexpr std::uint32_t kRGB_PVRTC_4 = 0x8C00;
constexpr std::uint32_t kRGB_PVRTC_2 = 0x8C01;
constexpr std::uint32_t kRGBA_PVRTC_4 = 0x8C02;
constexpr std::uint32_t kRGBA_PVRTC_2 = 0x8C03;

// Assembles a little-endian word byte by byte, so the address needs no alignment and the host's
// byte order does not matter. The bytes are widened before shifting so that the top one cannot
// overflow a signed int.
std::uint32_t u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8U) |
           (static_cast<std::uint32_t>(p[2]) << 16U) | (static_cast<std::uint32_t>(p[3]) << 24U);
}

// Clearing the lowest set bit leaves zero only for a power of two: 8 & 7 is 0, but 12 & 11 is 8.
// Zero and negative values are refused first.
bool isPowerOfTwo(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

// Block (x, y) of a grid of blocksX x blocksY (powers of two) in Morton order, y in the lower bit of
// each pair; the larger dimension's remaining bits follow.
std::size_t twiddle(std::uint32_t x, std::uint32_t y, std::uint32_t blocksX, std::uint32_t blocksY) {
    // Only as many bits as the smaller dimension has are interleaved. In a 4 x 2 grid, block (3,
    // 1) interleaves one bit of each to 3, then adds the remaining x bit as 4, giving 7, the last
    // of the eight blocks.
    const std::uint32_t minimum = std::min(blocksX, blocksY);
    std::size_t result = 0;
    std::uint32_t shift = 0;
    for (std::uint32_t bit = 1; bit < minimum; bit <<= 1U, shift += 2) {
        result |= ((y & bit) != 0 ? std::size_t{1} : 0) << shift;
        result |= ((x & bit) != 0 ? std::size_t{2} : 0) << shift;
    }
    std::uint32_t bits = 0;
    while ((1U << bits) < minimum) {
        ++bits;
    }
    // In a square grid nothing is left over, so this is zero whichever coordinate is picked.
    const std::uint32_t rest = (blocksX > blocksY ? x : y) >> bits;
    return result | (static_cast<std::size_t>(rest) << (2 * bits));
}

// A block's two colours, RGB at 5 bits and alpha at 4 bits a channel.
struct Colour {
    int r, g, b, a;
};

// Colour A sits in the low half of the word, whose bit 0 is the block's mode bit, so blue has one
// bit less than in colour B. Both layouts mask that bit out.
Colour colourA(std::uint32_t word) {
    const std::uint32_t c = word & 0xFFFFU;
    // The top bit marks an opaque colour. Blue has four bits here and its highest is repeated at
    // the bottom, so the full value 0x1E becomes 31 rather than 30.
    if ((c & 0x8000U) != 0) {
        return {static_cast<int>((c >> 10U) & 0x1FU), static_cast<int>((c >> 5U) & 0x1FU),
                static_cast<int>((c & 0x1EU) | ((c & 0x1EU) >> 4U)), 0xF};
    }
    // The translucent layout has 3 bits of alpha, 4 of red and green and 3 of blue, widened by
    // repeating their high bits: blue 100 becomes 10010, or 18. Alpha is only doubled, so it
    // reaches at most 14 of 15.
    return {static_cast<int>(((c >> 7U) & 0x1EU) | ((c >> 11U) & 1U)),
            static_cast<int>(((c >> 3U) & 0x1EU) | ((c >> 7U) & 1U)),
            static_cast<int>(((c << 1U) & 0x1CU) | ((c >> 2U) & 3U)), static_cast<int>((c >> 11U) & 0xEU)};
}

// Colour B is the high half and shares no bit with the mode, so blue keeps all 5 bits when opaque
// and 4 when translucent.
Colour colourB(std::uint32_t word) {
    const std::uint32_t c = word >> 16U;
    if ((c & 0x8000U) != 0) {
        return {static_cast<int>((c >> 10U) & 0x1FU), static_cast<int>((c >> 5U) & 0x1FU),
                static_cast<int>(c & 0x1FU), 0xF};
    }
    return {static_cast<int>(((c >> 7U) & 0x1EU) | ((c >> 11U) & 1U)),
            static_cast<int>(((c >> 3U) & 0x1EU) | ((c >> 7U) & 1U)),
            static_cast<int>(((c << 1U) & 0x1EU) | ((c >> 3U) & 1U)), static_cast<int>((c >> 11U) & 0xEU)};
}

// 8-bit channels from a sum of 5-bit (or 4-bit) values weighted to `total`, rounded.
int to8(int weighted, int total, int maximum) {
    // Adding half the divisor rounds to nearest. With a total of 16 and a maximum of 31, a
    // weighted sum of 256 (the value 16 throughout) gives 65528 / 496 = 132.
    return (weighted * 255 + total * maximum / 2) / (total * maximum);
}

}  // namespace

// On failure the result is empty and `error` holds the reason; on success `error` is left
// untouched. Levels are recorded as pointers into `data`, so the buffer has to outlive their use.
std::optional<PVRTexture> PVRTexture::parse(const std::uint8_t* data, std::size_t size, std::string& error) {
    if (data == nullptr || size < kHeaderSize || u32(data) != kHeaderSize) {
        error = "OpenGLTextureLoader: PVR data is invalid or not latest version";
        return std::nullopt;
    }
    PVRTexture pvr;
    pvr.height = u32(data + 4);
    pvr.width = u32(data + 8);
    pvr.flags = u32(data + 16);
    // The stored count is the number of levels beyond the base one, and it counts only when the
    // flag is set.
    pvr.mipmapCount = (pvr.flags & kFlagMipmaps) != 0 ? u32(data + 12) : 0;
    const std::uint32_t dataSize = u32(data + 20);
    pvr.alphaMask = u32(data + 40);
    // A surface count of zero is taken as one.
    pvr.surfaceCount = std::max<std::uint32_t>(1, u32(data + 48));
    if ((pvr.flags & kFlagCubeMap) != 0) {
        error = "OpenGLTextureLoader: PVR cube maps are not supported";
        return std::nullopt;
    }
    const std::uint32_t type = pvr.pixelType();
    const bool compressed = type == kPVRTC2 || type == kPVRTC4;
    if (!compressed && type != kRGBA4444 && type != kRGBA8888 && type != kRGB565 && type != kRGB888 &&
        type != kAlpha8) {
        error = "OpenGLTextureLoader: PVR loader only supports compressed PVRTC formats";
        return std::nullopt;
    }
    if (!compressed && (pvr.surfaceCount > 1 || pvr.mipmapCount > 0)) {
        const char* name = type == kRGBA4444   ? "RGBA 4444"
                           : type == kRGB565   ? "RGB 565"
                           : type == kRGBA8888 ? "RGBA 8888"
                           : type == kRGB888   ? "RGB 888"
                                               : "alpha 8";
        error = std::string("OpenGLTextureLoader: Cannot load PVR textures in ") + name +
                " format with multiple surfaces or more than one mipmap level";
        return std::nullopt;
    }
    // These limits come before the conversions to int and the size products below.
    if (pvr.width == 0 || pvr.height == 0 || pvr.width > kMaxDimension || pvr.height > kMaxDimension ||
        pvr.mipmapCount > 31) {
        error = "OpenGLTextureLoader: PVR data is invalid or not latest version";
        return std::nullopt;
    }
    const std::size_t available = size - kHeaderSize;
    const std::uint8_t* const pixels = data + kHeaderSize;
    int w = static_cast<int>(pvr.width);
    int h = static_cast<int>(pvr.height);
    std::size_t offset = 0;
    // Levels follow each other without gaps, largest first, and the base level is included, hence
    // `<=`. An 8 x 8 picture at 4 bits with one mipmap takes 32 bytes at offset 0 and 32 more at
    // offset 32, since the 4 x 4 level is padded to 8 x 8.
    for (std::uint32_t level = 0; level <= pvr.mipmapCount; ++level) {
        const std::size_t bytes = compressed ? compressedLevelSize(w, h, type == kPVRTC2)
                                             : static_cast<std::size_t>(w) * static_cast<std::size_t>(h) *
                                                   pvr.bitsPerPixelOfType() / 8;
        // Comparing with the space that remains avoids an unsigned wrap below zero. Compressed
        // levels must also stay within the data size declared in the header.
        if (bytes > available - std::min(offset, available) || (compressed && offset + bytes > dataSize)) {
            error = "OpenGLTextureLoader: PVR level sizes exceed the file";
            return std::nullopt;
        }
        pvr.levels.push_back({level, w, h, bytes, pixels + offset});
        offset += bytes;
        // Halving stops at 1, so a long, narrow picture keeps shrinking along its other side.
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    return pvr;
}

bool PVRTexture::isCompressed() const {
    return pixelType() == kPVRTC2 || pixelType() == kPVRTC4;
}

bool PVRTexture::isTwoBitPVRTC() const {
    return pixelType() == kPVRTC2;
}

std::uint32_t PVRTexture::glFormat() const {
    switch (pixelType()) {
        case kPVRTC2:
            // The alpha mask alone decides whether a PVRTC picture is uploaded with alpha.
            return alphaMask != 0 ? kRGBA_PVRTC_2 : kRGB_PVRTC_2;
        case kPVRTC4:
            return alphaMask != 0 ? kRGBA_PVRTC_4 : kRGB_PVRTC_4;
        case kRGB565:
        case kRGB888:
            return GL_RGB;
        case kAlpha8:
            return GL_ALPHA;
        // Both RGBA 4444 and RGBA 8888 end here; the component type tells them apart.
        default:
            return GL_RGBA;
    }
}

std::uint32_t PVRTexture::glType() const {
    switch (pixelType()) {
        case kRGBA4444:
            return GL_UNSIGNED_SHORT_4_4_4_4;
        case kRGB565:
            return GL_UNSIGNED_SHORT_5_6_5;
        default:
            return GL_UNSIGNED_BYTE;
    }
}

std::uint32_t PVRTexture::bitsPerPixelOfType() const {
    switch (pixelType()) {
        case kRGBA8888:
            return 32;
        case kRGB888:
            return 24;
        case kAlpha8:
            return 8;
        case kPVRTC2:
            return 2;
        case kPVRTC4:
            return 4;
        // RGBA 4444 and RGB 565 pixels are both 16 bits.
        default:
            return 16;
    }
}

std::size_t PVRTexture::compressedLevelSize(int width, int height, bool twoBit) {
    // A level occupies at least 2 x 2 blocks however small it is: 4 x 4 pixels at 4 bits still
    // take 8 * 8 * 4 / 8 = 32 bytes.
    const std::size_t w = static_cast<std::size_t>(std::max(width, twoBit ? 16 : 8));
    const std::size_t h = static_cast<std::size_t>(std::max(height, 8));
    return (w * h * (twoBit ? 2 : 4) + 7) / 8;
}

// Returns width x height RGBA pixels, top row first as stored, or an empty vector when the sizes
// are not powers of two, are too large, or the data is too short.
std::vector<std::uint8_t> PVRTexture::decodePVRTC(const std::uint8_t* data, std::size_t size, int width,
                                                  int height, bool twoBit) {
    if (data == nullptr || !isPowerOfTwo(width) || !isPowerOfTwo(height) ||
        width > static_cast<int>(kMaxDimension) || height > static_cast<int>(kMaxDimension)) {
        return {};
    }
    const int blockW = twoBit ? 8 : 4;
    constexpr int kBlockH = 4;
    // Small pictures are decoded from their padded size and cropped at output, matching the level
    // size computed above.
    const int paddedW = std::max(width, twoBit ? 16 : 8);
    const int paddedH = std::max(height, 8);
    const int blocksX = paddedW / blockW;
    const int blocksY = paddedH / kBlockH;
    if (size < static_cast<std::size_t>(blocksX) * static_cast<std::size_t>(blocksY) * 8) {
        return {};
    }
    // The remainder of a negative number is negative in C++, so n is added before the second one:
    // -1 in a grid of 4 becomes 3.
    const auto wrap = [](int v, int n) { return ((v % n) + n) % n; };
    const auto blockAt = [&](int bx, int by) {
        return data + twiddle(static_cast<std::uint32_t>(wrap(bx, blocksX)),
                              static_cast<std::uint32_t>(wrap(by, blocksY)),
                              static_cast<std::uint32_t>(blocksX), static_cast<std::uint32_t>(blocksY)) *
                          8;
    };

    // Modulation weights (0 to 8 eighths of colour B) of every pixel of the padded picture, and the
    // punch-through marks; 2-bit blocks in their interpolated modes fill the unstored half of their
    // pixels from the stored neighbours afterwards.
    static constexpr int kStandard[4] = {0, 3, 5, 8};
    // Values 1 and 2 both blend half and half; 2 also makes the pixel transparent.
    static constexpr int kPunchThrough[4] = {0, 4, 4, 8};
    const std::size_t area = static_cast<std::size_t>(paddedW) * static_cast<std::size_t>(paddedH);
    std::vector<int> weights(area, 0);
    std::vector<std::uint8_t> modes(area, 0);  // 2-bit: 0 direct, 1 both axes, 2 horizontal, 3 vertical
    std::vector<bool> punched(area, false);
    // Rows here are paddedW long, unlike those of the output, which are `width` long.
    const auto index = [paddedW](int x, int y) { return static_cast<std::size_t>(y) * paddedW + x; };
    for (int by = 0; by < blocksY; ++by) {
        for (int bx = 0; bx < blocksX; ++bx) {
            // A block is 8 bytes: 32 bits of modulation, then the colour word, whose lowest bit
            // selects the modulation mode.
            const std::uint8_t* block = blockAt(bx, by);
            std::uint32_t bits = u32(block);
            const bool modeBit = (u32(block + 4) & 1U) != 0;
            for (int y = 0; y < kBlockH; ++y) {
                for (int x = 0; x < blockW; ++x) {
                    const std::size_t i = index(bx * blockW + x, by * kBlockH + y);
                    if (!twoBit) {
                        const std::uint32_t value = (bits >> (2U * static_cast<unsigned>(y * 4 + x))) & 3U;
                        weights[i] = modeBit ? kPunchThrough[value] : kStandard[value];
                        punched[i] = modeBit && value == 2;
                    } else if (!modeBit) {
                        // One bit for each of the 32 pixels can only choose pure colour A or pure
                        // colour B.
                        weights[i] = ((bits >> static_cast<unsigned>(y * 8 + x)) & 1U) != 0 ? 8 : 0;
                    }
                }
            }
            if (!twoBit || !modeBit) {
                continue;
            }
            std::uint8_t mode = 1;
            // Bit 0 is borrowed from the first pixel as a flag, so it must be read before it is
            // overwritten below. Clear means averaging on both axes.
            if ((bits & 1U) != 0) {
                // The centre pixel's low bit tells horizontal from vertical; its high bit stands for both.
                mode = (bits & (1U << 20U)) != 0 ? 3 : 2;
                bits = (bits & (1U << 21U)) != 0 ? bits | (1U << 20U) : bits & ~(1U << 20U);
            }
            // The first pixel lost its low bit to the flag, so its high bit is copied down,
            // leaving 0 or 3 and thus weight 0 or 8.
            bits = (bits & 2U) != 0 ? bits | 1U : bits & ~1U;
            for (int y = 0; y < kBlockH; ++y) {
                for (int x = 0; x < blockW; ++x) {
                    const std::size_t i = index(bx * blockW + x, by * kBlockH + y);
                    modes[i] = mode;
                    // Two bits are stored for every second pixel in a checkerboard, 16 in all.
                    // Pixel (4, 2) is the eleventh of them, which is why its bits are 20 and 21.
                    if (((x ^ y) & 1) == 0) {
                        weights[i] = kStandard[bits & 3U];
                        bits >>= 2U;
                    }
                }
            }
        }
    }
    // This waits until every block is unpacked, as a pixel on a block's edge needs weights from
    // the next block.
    if (twoBit) {
        std::vector<int> stored = weights;
        for (int y = 0; y < paddedH; ++y) {
            for (int x = 0; x < paddedW; ++x) {
                const std::size_t i = index(x, y);
                if (modes[i] == 0 || ((x ^ y) & 1) == 0) {
                    continue;
                }
                // Each neighbour lies on the other colour of the checkerboard and so already has a
                // weight, whether its block is direct or interpolated. Wrapping keeps this true
                // because the padded sizes are even.
                const int left = stored[index(wrap(x - 1, paddedW), y)];
                const int right = stored[index(wrap(x + 1, paddedW), y)];
                const int up = stored[index(x, wrap(y - 1, paddedH))];
                const int down = stored[index(x, wrap(y + 1, paddedH))];
                // Averages are rounded: horizontal neighbours 3 and 8 give (3 + 8 + 1) / 2 = 6.
                weights[i] = modes[i] == 1   ? (left + right + up + down + 2) / 4
                             : modes[i] == 2 ? (left + right + 1) / 2
                                             : (up + down + 1) / 2;
            }
        }
    }

    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    // The four corner weights below add up to this for every pixel.
    const int total = blockW * kBlockH;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The two colour images are sampled at block centres and interpolated bilinearly, wrapping.
            const int fx = x - blockW / 2;
            const int fy = y - kBlockH / 2;
            // Left of the first centre the division would truncate to 0, so -1 is set explicitly.
            // At x = 0 with 4-pixel blocks, fx is -2 and dx is 2, an even mix of the wrapped last
            // column and the first.
            const int x0 = fx >= 0 ? fx / blockW : -1;
            const int y0 = fy >= 0 ? fy / kBlockH : -1;
            const int dx = fx - x0 * blockW;
            const int dy = fy - y0 * kBlockH;
            int sumA[4] = {};
            int sumB[4] = {};
            // Column and row step, then weight. With 4-pixel blocks, pixel (3, 2) has dx 1 and dy
            // 0, so the weights are 12, 4, 0 and 0.
            const int corners[4][3] = {{0, 0, (blockW - dx) * (kBlockH - dy)},
                                       {1, 0, dx * (kBlockH - dy)},
                                       {0, 1, (blockW - dx) * dy},
                                       {1, 1, dx * dy}};
            for (const auto& corner : corners) {
                const std::uint32_t colours = u32(blockAt(x0 + corner[0], y0 + corner[1]) + 4);
                const Colour a = colourA(colours);
                const Colour b = colourB(colours);
                const int weight = corner[2];
                sumA[0] += a.r * weight;
                sumA[1] += a.g * weight;
                sumA[2] += a.b * weight;
                sumA[3] += a.a * weight;
                sumB[0] += b.r * weight;
                sumB[1] += b.g * weight;
                sumB[2] += b.b * weight;
                sumB[3] += b.a * weight;
            }
            const std::size_t i = index(x, y);
            const int w = weights[i];
            std::uint8_t* out = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            for (int c = 0; c < 4; ++c) {
                const int maximum = c == 3 ? 15 : 31;
                const int a8 = to8(sumA[c], total, maximum);
                const int b8 = to8(sumB[c], total, maximum);
                // Blends in eighths with rounding: from 0 to 255 at weight 3 gives (765 + 4) / 8 =
                // 96.
                out[c] = static_cast<std::uint8_t>((a8 * (8 - w) + b8 * w + 4) / 8);
            }
            // Only alpha is cleared; the blended colour stays in the other channels.
            if (punched[i]) {
                out[3] = 0;
            }
        }
    }
    return rgba;
}

}  // namespace engine
