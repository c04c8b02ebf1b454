/*
 * Checks the parsing of PVR files and the decoding of PVRTC blocks into RGBA bytes. Parsing is fed
 * headers packed by Python, with bodies just large enough or one byte short, and must yield either
 * the levels or an exact error text. Decoding is fed four identical blocks, and its picture is
 * compared as hex with one that a separate numpy script works out from the same two words.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/renderer/PVRTexture.h"
#include "tests/support/Python.h"

namespace {

using engine::PVRTexture;

// A header by Python's struct: height, width, mipmaps, flags, data size, bits, masks, tag, surfaces.
std::string header(int height, int width, int mipmaps, int flags, int dataSize, int bits, int alphaMask,
                   int surfaces, std::size_t body) {
    // Packs 13 little-endian 32-bit words, 52 bytes in all, which is also the value of the first
    // word. `body` zero bytes follow, independently of `dataSize`, so a case can claim more data
    // than it holds. Python prints the whole as hex because its output is read as text.
    return kr::test::fromHex(kr::test::runPython(
        "import struct\nprint((struct.pack('<13I', 52, " + std::to_string(height) + ", " +
        std::to_string(width) + ", " + std::to_string(mipmaps) + ", " + std::to_string(flags) + ", " +
        std::to_string(dataSize) + ", " + std::to_string(bits) + ", 0, 0, 0, " + std::to_string(alphaMask) +
        ", 0x21525650, " + std::to_string(surfaces) + ") + bytes(" + std::to_string(body) + ")).hex())"));
}

TEST(PVRTexture, HeadersAreCheckedAndLevelsSizedWithinTheFile) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* error;  // null: parses
        std::size_t levels;
    };
    // The "short" case is one byte less than a header. The 4444 and 565 cases carry 64 bytes,
    // enough for their surfaces or levels, so it is the format rule that refuses them and not the
    // size check. A mipmap count of 3 gives 4 levels, since the base level is not counted. The
    // 8888 image needs 3 x 2 x 4 = 24 bytes, and 23 are refused.
    const std::vector<Case> cases = {
        {"short", std::string(51, '\0'), "OpenGLTextureLoader: PVR data is invalid or not latest version", 0},
        {"cube map", header(8, 8, 0, 0x1019, 32, 4, 0, 1, 32),
         "OpenGLTextureLoader: PVR cube maps are not supported", 0},
        {"4444 with two surfaces", header(4, 4, 0, 0x10, 32, 16, 0, 2, 64),
         "OpenGLTextureLoader: Cannot load PVR textures in RGBA 4444 format with multiple surfaces or more "
         "than "
         "one mipmap level",
         0},
        {"565 with mipmaps", header(4, 4, 2, 0x113, 32, 16, 0, 1, 64),
         "OpenGLTextureLoader: Cannot load PVR textures in RGB 565 format with multiple surfaces or more "
         "than one "
         "mipmap level",
         0},
        {"unknown type", header(4, 4, 0, 0x20, 32, 16, 0, 1, 64),
         "OpenGLTextureLoader: PVR loader only supports compressed PVRTC formats", 0},
        {"pvrtc 4 with 3 mipmaps", header(8, 8, 3, 0x119, 128, 4, 0, 1, 128), nullptr, 4},
        {"pvrtc level past the file", header(8, 8, 3, 0x119, 128, 4, 0, 1, 127),
         "OpenGLTextureLoader: PVR level sizes exceed the file", 0},
        {"rgba 8888", header(2, 3, 0, 0x12, 24, 32, 0, 1, 24), nullptr, 1},
        {"rgba 8888 short", header(2, 3, 0, 0x12, 24, 32, 0, 1, 23),
         "OpenGLTextureLoader: PVR level sizes exceed the file", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto pvr =
            PVRTexture::parse(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size(), error);
        // A refused file must give no result and the exact message; the level count of such a case
        // is not looked at.
        if (c.error != nullptr) {
            EXPECT_FALSE(pvr);
            EXPECT_EQ(error, c.error);
            continue;
        }
        ASSERT_TRUE(pvr);
        EXPECT_EQ(pvr->levels.size(), c.levels);
    }
    // 8, 4, 2 and 1 pixels a side all round up to the 8 x 8 minimum: 32 bytes each.
    std::string error;
    const std::string bytes = header(8, 8, 3, 0x119, 128, 4, 0, 1, 128);
    const auto pvr =
        PVRTexture::parse(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), error);
    ASSERT_TRUE(pvr);
    // Only the stored size is held at the minimum: the reported widths go on halving as 8, 4, 2,
    // 1.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(pvr->levels[i].size, 32U);
        EXPECT_EQ(pvr->levels[i].width, 8 >> i);
    }
    EXPECT_EQ(pvr->glFormat(), 0x8C00U);
}

// Four blocks of the same modulation and colour words.
std::vector<std::uint8_t> uniformBlocks(std::uint32_t modulation, std::uint32_t colours) {
    // Each block is 8 bytes, the modulation word first and then the colours. The 32 bytes make an
    // 8 x 8 picture at 4 bits a pixel or 16 x 8 at 2 bits. As the blocks are equal, their order in
    // memory does not affect the picture.
    std::vector<std::uint8_t> data(4 * 8);
    for (std::size_t i = 0; i < 4; ++i) {
        std::memcpy(&data[i * 8], &modulation, 4);
        std::memcpy(&data[i * 8 + 4], &colours, 4);
    }
    return data;
}

// Every block alike: the bilinear interpolation of equal colours is that colour, so each pixel is the
// mix of colours A and B its modulation bits select, as numpy computes it from the bit fields.
TEST(PVRTexture, UniformBlocksDecodeToTheirModulatedColours) {
    struct Case {
        const char* name;
        std::uint32_t modulation;
        std::uint32_t colours;
    };
    // 0xE4 holds the 2-bit values 0, 1, 2, 3 from the low end, one for each pixel of a row, and
    // 0x1B holds them reversed, so both cases use all four weights. The lowest bit of the colours
    // selects punch-through: it is 0 in the first case and 1 in the second.
    const Case cases[] = {
        {"opaque, standard weights", 0xE4E4E4E4U, 0xFC1F83E0U},  // A opaque (bit 15), B opaque (bit 31)
        {"translucent, punch-through", 0x1B1B1B1BU, 0x4A5B3C6DU},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> data = uniformBlocks(c.modulation, c.colours);
        const std::vector<std::uint8_t> rgba = PVRTexture::decodePVRTC(data.data(), data.size(), 8, 8, false);
        ASSERT_EQ(rgba.size(), 8U * 8U * 4U);
        // The script mixes in eighths, rounding to nearest. In the first case A is green and B is
        // magenta; pixel 1 has weight 3, so red is (255 * 3 + 4) // 8 = 96 and green is (255 * 5 +
        // 4) // 8 = 159. With punch-through, value 2 mixes half and half but forces alpha to 0.
        const std::string expected = kr::test::runPython(R"(
import numpy as np
m, c = )" + std::to_string(c.modulation) + ", " + std::to_string(c.colours) +
                                                         R"(
def expand(v, bits, to):
    return (v * 255 * 2 + to) // (2 * to)
def colour(h, b):
    if h & 0x8000:
        r, g = (h >> 10) & 31, (h >> 5) & 31
        bl = (h & 31) if b else ((h & 0x1e) | ((h & 0x1e) >> 4))
        return [expand(r, 5, 31), expand(g, 5, 31), expand(bl, 5, 31), 255]
    a, r, g = (h >> 12) & 7, (h >> 8) & 15, (h >> 4) & 15
    r5, g5 = (r << 1) | (r >> 3), (g << 1) | (g >> 3)
    bl = (h & 15) if b else ((h >> 1) & 7)
    b5 = ((bl << 1) | (bl >> 3)) if b else ((bl << 2) | (bl >> 1))
    return [expand(r5, 5, 31), expand(g5, 5, 31), expand(b5, 5, 31), expand(a << 1, 4, 15)]
A, B = np.array(colour(c & 0xffff, False)), np.array(colour(c >> 16, True))
punch = c & 1
weights = [0, 4, 4, 8] if punch else [0, 3, 5, 8]
out = []
for y in range(8):
    for x in range(8):
        v = (m >> (2 * ((y % 4) * 4 + x % 4))) & 3
        p = (A * (8 - weights[v]) + B * weights[v] + 4) // 8
        if punch and v == 2:
            p[3] = 0
        out += list(p)
print(bytes(out).hex())
)");
        EXPECT_EQ(kr::test::toHex(rgba.data(), rgba.size()) + "\n", expected);
    }
    // Missing data, or 31 bytes where 8 x 8 pixels need 32, gives an empty result instead of a
    // partial picture.
    EXPECT_TRUE(PVRTexture::decodePVRTC(nullptr, 0, 8, 8, false).empty());
    EXPECT_TRUE(PVRTexture::decodePVRTC(std::vector<std::uint8_t>(31).data(), 31, 8, 8, false).empty());
}

// 2-bit blocks, all alike, in each modulation mode: numpy spreads the stored weights over the picture
// and fills the unstored checkerboard half by rolling the array, as the modes say.
TEST(PVRTexture, TwoBitBlocksDecodeInEachModulationMode) {
    struct Case {
        const char* name;
        std::uint32_t modulation;
        std::uint32_t colours;
    };
    // Bit 0 of the colours is 0 for direct mode, where each modulation bit picks A or B outright.
    // Otherwise bit 0 of the modulation chooses: 0 averages both axes, 1 averages one axis, which
    // bit 20 names. The last two cases differ in that bit alone.
    const Case cases[] = {
        {"direct", 0x9A3C5AF0U, 0xFC1F83E0U},
        {"both axes", 0x6C93B5D8U, 0xFC1F83E1U},
        {"horizontal", 0x6C83B5D9U, 0xFC1F83E1U},
        {"vertical", 0x6C93B5D9U, 0xFC1F83E1U},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> data = uniformBlocks(c.modulation, c.colours);
        const std::vector<std::uint8_t> rgba = PVRTexture::decodePVRTC(data.data(), data.size(), 16, 8, true);
        ASSERT_EQ(rgba.size(), 16U * 8U * 4U);
        // Only pixels with x ^ y even have a stored 2-bit weight, 16 to a block. Bits 0 and 20
        // double as mode flags, so before the weights are read each used flag is overwritten with
        // its upper neighbour, leaving that pixel weight 0 or 8. Rolling the array wraps at the
        // picture's edges.
        const std::string expected = kr::test::runPython(R"(
import numpy as np
m, c = )" + std::to_string(c.modulation) + ", " + std::to_string(c.colours) +
                                                         R"(
A = np.array([round(((c >> 10) & 31) * 255 / 31), round(((c >> 5) & 31) * 255 / 31),
              round(((c & 0x1e) | ((c & 0x1e) >> 4)) * 255 / 31), 255])
B = np.array([round(((c >> 26) & 31) * 255 / 31), round(((c >> 21) & 31) * 255 / 31),
              round(((c >> 16) & 31) * 255 / 31), 255])
ys, xs = np.mgrid[0:8, 0:16]
if not c & 1:
    w = np.where((m >> ((ys % 4) * 8 + xs % 8)) & 1, 8, 0)
else:
    bits = m
    mode = (3 if bits & (1 << 20) else 2) if bits & 1 else 1
    if bits & 1:
        bits = bits | (1 << 20) if bits & (1 << 21) else bits & ~(1 << 20)
    bits = bits | 1 if bits & 2 else bits & ~1
    block = np.zeros((4, 8), int)
    stored = [(x, y) for y in range(4) for x in range(8) if (x ^ y) & 1 == 0]
    for k, (x, y) in enumerate(stored):
        block[y, x] = [0, 3, 5, 8][(bits >> (2 * k)) & 3]
    full = np.tile(block, (2, 2))
    l, r = np.roll(full, 1, 1), np.roll(full, -1, 1)
    u, d = np.roll(full, 1, 0), np.roll(full, -1, 0)
    fill = {1: (l + r + u + d + 2) // 4, 2: (l + r + 1) // 2, 3: (u + d + 1) // 2}[mode]
    w = np.where((xs ^ ys) & 1, fill, full)
out = (A * (8 - w[..., None]) + B * w[..., None] + 4) // 8
print(out.astype(np.uint8).tobytes().hex())
)");
        EXPECT_EQ(kr::test::toHex(rgba.data(), rgba.size()) + "\n", expected);
    }
}

}  // namespace
