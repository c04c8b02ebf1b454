#include "engine/renderer/PVRTexture.h"

#include <algorithm>
#include <cstring>

#include <GLES2/gl2.h>

namespace engine {

namespace {

constexpr std::uint32_t kFlagMipmaps = 0x100;
constexpr std::uint32_t kFlagCubeMap = 0x1000;
constexpr std::uint32_t kRGBA4444 = 0x10;
constexpr std::uint32_t kRGBA8888 = 0x12;
constexpr std::uint32_t kRGB565 = 0x13;
constexpr std::uint32_t kRGB888 = 0x15;
constexpr std::uint32_t kPVRTC2 = 0x18;
constexpr std::uint32_t kPVRTC4 = 0x19;
constexpr std::uint32_t kAlpha8 = 0x1B;
constexpr std::uint32_t kRGB_PVRTC_4 = 0x8C00;
constexpr std::uint32_t kRGB_PVRTC_2 = 0x8C01;
constexpr std::uint32_t kRGBA_PVRTC_4 = 0x8C02;
constexpr std::uint32_t kRGBA_PVRTC_2 = 0x8C03;

std::uint32_t u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8U) |
           (static_cast<std::uint32_t>(p[2]) << 16U) | (static_cast<std::uint32_t>(p[3]) << 24U);
}

bool isPowerOfTwo(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

// Block (x, y) of a grid of blocksX x blocksY (powers of two) in Morton order, y in the lower bit of
// each pair; the larger dimension's remaining bits follow.
std::size_t twiddle(std::uint32_t x, std::uint32_t y, std::uint32_t blocksX, std::uint32_t blocksY) {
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
    const std::uint32_t rest = (blocksX > blocksY ? x : y) >> bits;
    return result | (static_cast<std::size_t>(rest) << (2 * bits));
}

// A block's two colours, RGB at 5 bits and alpha at 4 bits a channel.
struct Colour {
    int r, g, b, a;
};

Colour colourA(std::uint32_t word) {
    const std::uint32_t c = word & 0xFFFFU;
    if ((c & 0x8000U) != 0) {
        return {static_cast<int>((c >> 10U) & 0x1FU), static_cast<int>((c >> 5U) & 0x1FU),
                static_cast<int>((c & 0x1EU) | ((c & 0x1EU) >> 4U)), 0xF};
    }
    return {static_cast<int>(((c >> 7U) & 0x1EU) | ((c >> 11U) & 1U)),
            static_cast<int>(((c >> 3U) & 0x1EU) | ((c >> 7U) & 1U)),
            static_cast<int>(((c << 1U) & 0x1CU) | ((c >> 2U) & 3U)), static_cast<int>((c >> 11U) & 0xEU)};
}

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
    return (weighted * 255 + total * maximum / 2) / (total * maximum);
}

}  // namespace

std::optional<PVRTexture> PVRTexture::parse(const std::uint8_t* data, std::size_t size, std::string& error) {
    if (data == nullptr || size < kHeaderSize || u32(data) != kHeaderSize) {
        error = "OpenGLTextureLoader: PVR data is invalid or not latest version";
        return std::nullopt;
    }
    PVRTexture pvr;
    pvr.height = u32(data + 4);
    pvr.width = u32(data + 8);
    pvr.flags = u32(data + 16);
    pvr.mipmapCount = (pvr.flags & kFlagMipmaps) != 0 ? u32(data + 12) : 0;
    const std::uint32_t dataSize = u32(data + 20);
    pvr.alphaMask = u32(data + 40);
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
        const char* name = type == kRGBA4444  ? "RGBA 4444"
                           : type == kRGB565  ? "RGB 565"
                           : type == kRGBA8888 ? "RGBA 8888"
                           : type == kRGB888  ? "RGB 888"
                                              : "alpha 8";
        error = std::string("OpenGLTextureLoader: Cannot load PVR textures in ") + name +
                " format with multiple surfaces or more than one mipmap level";
        return std::nullopt;
    }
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
    for (std::uint32_t level = 0; level <= pvr.mipmapCount; ++level) {
        const std::size_t bytes = compressed ? compressedLevelSize(w, h, type == kPVRTC2)
                                             : static_cast<std::size_t>(w) * static_cast<std::size_t>(h) *
                                                   pvr.bitsPerPixelOfType() / 8;
        if (bytes > available - std::min(offset, available) || (compressed && offset + bytes > dataSize)) {
            error = "OpenGLTextureLoader: PVR level sizes exceed the file";
            return std::nullopt;
        }
        pvr.levels.push_back({level, w, h, bytes, pixels + offset});
        offset += bytes;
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
            return alphaMask != 0 ? kRGBA_PVRTC_2 : kRGB_PVRTC_2;
        case kPVRTC4:
            return alphaMask != 0 ? kRGBA_PVRTC_4 : kRGB_PVRTC_4;
        case kRGB565:
        case kRGB888:
            return GL_RGB;
        case kAlpha8:
            return GL_ALPHA;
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
        default:
            return 16;
    }
}

std::size_t PVRTexture::compressedLevelSize(int width, int height, bool twoBit) {
    const std::size_t w = static_cast<std::size_t>(std::max(width, twoBit ? 16 : 8));
    const std::size_t h = static_cast<std::size_t>(std::max(height, 8));
    return (w * h * (twoBit ? 2 : 4) + 7) / 8;
}

std::vector<std::uint8_t> PVRTexture::decodePVRTC(const std::uint8_t* data, std::size_t size, int width,
                                                  int height, bool twoBit) {
    if (twoBit || data == nullptr || !isPowerOfTwo(width) || !isPowerOfTwo(height) ||
        width > static_cast<int>(kMaxDimension) || height > static_cast<int>(kMaxDimension)) {
        return {};
    }
    constexpr int kBlock = 4;
    const int paddedW = std::max(width, 8);
    const int paddedH = std::max(height, 8);
    const auto blocksX = static_cast<std::uint32_t>(paddedW / kBlock);
    const auto blocksY = static_cast<std::uint32_t>(paddedH / kBlock);
    if (size < static_cast<std::size_t>(blocksX) * blocksY * 8) {
        return {};
    }
    const auto block = [&](int x, int y, std::uint32_t& modulation, std::uint32_t& colours) {
        const auto bx = static_cast<std::uint32_t>((x + static_cast<int>(blocksX)) % static_cast<int>(blocksX));
        const auto by = static_cast<std::uint32_t>((y + static_cast<int>(blocksY)) % static_cast<int>(blocksY));
        const std::uint8_t* p = data + twiddle(bx, by, blocksX, blocksY) * 8;
        modulation = u32(p);
        colours = u32(p + 4);
    };
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The two colour images are sampled at block centres and interpolated bilinearly, wrapping.
            const int fx = x - kBlock / 2;
            const int fy = y - kBlock / 2;
            const int x0 = fx >= 0 ? fx / kBlock : -1;
            const int y0 = fy >= 0 ? fy / kBlock : -1;
            const int dx = fx - x0 * kBlock;
            const int dy = fy - y0 * kBlock;
            int sumA[4] = {};
            int sumB[4] = {};
            const int corners[4][3] = {{0, 0, (kBlock - dx) * (kBlock - dy)},
                                       {1, 0, dx * (kBlock - dy)},
                                       {0, 1, (kBlock - dx) * dy},
                                       {1, 1, dx * dy}};
            for (const auto& corner : corners) {
                std::uint32_t modulation = 0;
                std::uint32_t colours = 0;
                block(x0 + corner[0], y0 + corner[1], modulation, colours);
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
            std::uint32_t modulation = 0;
            std::uint32_t colours = 0;
            block(x / kBlock, y / kBlock, modulation, colours);
            const unsigned shift = 2U * static_cast<unsigned>((y % kBlock) * kBlock + (x % kBlock));
            const std::uint32_t value = (modulation >> shift) & 3U;
            const bool punchThrough = (colours & 1U) != 0;
            static constexpr int kStandard[4] = {0, 3, 5, 8};
            static constexpr int kPunchThrough[4] = {0, 4, 4, 8};
            const int w = punchThrough ? kPunchThrough[value] : kStandard[value];
            constexpr int kTotal = kBlock * kBlock;
            std::uint8_t* out = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            for (int c = 0; c < 4; ++c) {
                const int maximum = c == 3 ? 15 : 31;
                const int a8 = to8(sumA[c], kTotal, maximum);
                const int b8 = to8(sumB[c], kTotal, maximum);
                out[c] = static_cast<std::uint8_t>((a8 * (8 - w) + b8 * w + 4) / 8);
            }
            if (punchThrough && value == 2) {
                out[3] = 0;
            }
        }
    }
    return rgba;
}

}  // namespace engine
