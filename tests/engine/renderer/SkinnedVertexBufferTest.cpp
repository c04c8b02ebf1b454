/*
 * Builds single vertices byte by byte, blends them on the CPU and compares the result with
 * positions and normals worked out by hand. The first test runs a table of weight and index
 * formats through one path: describe the layout, fill the vertex, ask blendedLayout for the output
 * format, then call blend and read the floats back. The second test checks the stride chosen for
 * various layouts, then blends a vertex with four influences. Both use one palette of three rows
 * per bone, so bone i takes entries 3i to 3i + 2.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/math/Vector4.h"
#include "engine/renderer/SkinnedVertexBuffer.h"
#include "engine/resources/VertexDescription.h"

namespace {

using engine::VertexDescription;
using engine::renderer::SkinnedVertexBuffer;
using Element = VertexDescription::Element;

// Three bones: 0 moves by (2, 0, 0), 1 scales by 2, 2 turns a quarter about z ((x, y) to (-y, x)).
const std::vector<Vector4<float>> kPalette = {
    {1, 0, 0, 2},  {0, 1, 0, 0}, {0, 0, 1, 0},  //
    {2, 0, 0, 0},  {0, 2, 0, 0}, {0, 0, 2, 0},  //
    {0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0},  //
};

// A vertex at (1, 1, 0) with normal (0, 1, 0) and texture coordinates (0.25, 0.75), its two
// influences in the weights' type `weightType`, its indices as u16 (or u8 with `byteIndices`).
struct Case {
    // Streamed into each failure message, since all cases run in one loop.
    const char* what;
    VertexDescription::DataType weightType;
    // Raw stored numbers, not fractions: a full weight is 255 for u8, 65535 for u16 and 1 for
    // floats.
    double weights[2];
    // Bone numbers into the palette. Bones 0 to 2 exist, so 3 is the first one past its end.
    double indices[2];
    bool byteIndices;
    float position[3];
    float normal[3];
};

// Converts the value to the given type and copies its bytes to the address, 1 for u8, 2 for u16
// and 4 otherwise. The copy asks for no alignment and breaks no aliasing rule, though the target
// is a plain byte buffer. The caller must leave room for that many bytes.
void put(std::uint8_t* at, VertexDescription::DataType type, double value) {
    switch (type) {
        case VertexDescription::DataType_U8: {
            const auto v = static_cast<std::uint8_t>(value);
            std::memcpy(at, &v, 1);
            return;
        }
        case VertexDescription::DataType_U16: {
            const auto v = static_cast<std::uint16_t>(value);
            std::memcpy(at, &v, 2);
            return;
        }
        // Any type but the two unsigned ones is written as a float, which suits the table because
        // its only other type is F32.
        default: {
            const auto v = static_cast<float>(value);
            std::memcpy(at, &v, 4);
            return;
        }
    }
}

// Each vertex blends two influences by their weights (unsigned types as fractions of their largest
// value); an index past the palette adds nothing; the normal is the bones' turn of it, normalised.
TEST(SkinnedVertexBuffer, BlendsPositionsAndNormalsByTheirTwoInfluences) {
    // Half of the kept normal (0, 1, 0) plus half of the turned one (-1, 0, 0) is (-0.5, 0.5, 0),
    // whose length is h, about 0.7071. Dividing by it gives (-h, h, 0).
    const float h = std::sqrt(0.5F);
    // In the first case bone 0 sends (1, 1) to (3, 1) and bone 1 sends it to (2, 2), so x is 0.25
    // * 3 + 0.75 * 2 = 2.25 and y is 0.25 + 1.5 = 1.75. For the index past the palette only 0.5 *
    // (2, 2) = (1, 1) is left: the remaining weight is not scaled up to make a whole. Without any
    // weight the normal stays zero instead of being divided by a zero length.
    const Case cases[] = {
        {"a quarter of the move, three quarters of the scale",
         VertexDescription::DataType_F32,
         {0.25, 0.75},
         {0, 1},
         false,
         {2.25F, 1.75F, 0},
         {0, 1, 0}},
        {"a whole u8 weight", VertexDescription::DataType_U8, {255, 0}, {1, 0}, false, {2, 2, 0}, {0, 1, 0}},
        {"a whole u16 weight",
         VertexDescription::DataType_U16,
         {65535, 0},
         {0, 1},
         false,
         {3, 1, 0},
         {0, 1, 0}},
        {"u8 indices", VertexDescription::DataType_F32, {0, 1}, {0, 2}, true, {-1, 1, 0}, {-1, 0, 0}},
        {"half moved, half turned",
         VertexDescription::DataType_F32,
         {0.5, 0.5},
         {0, 2},
         false,
         {1, 1, 0},
         {-h, h, 0}},
        {"an index past the palette",
         VertexDescription::DataType_F32,
         {0.5, 0.5},
         {3, 1},
         false,
         {1, 1, 0},
         {0, 1, 0}},
        {"no weight at all", VertexDescription::DataType_F32, {0, 0}, {0, 1}, false, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const std::uint32_t weightSize = VertexDescription::typeSize(c.weightType) * 2;
        // The indices follow the two weights directly: at 40 for float weights, 36 for u16 and 34
        // for u8.
        const std::uint32_t indexOffset = 32 + weightSize;
        VertexDescription layout;
        layout.setElement(VertexDescription::Slot_Vertex,
                          Element::make(VertexDescription::DataType_F32, 3, 0));
        layout.setElement(VertexDescription::Slot_Normal,
                          Element::make(VertexDescription::DataType_F32, 3, 12));
        layout.setElement(VertexDescription::Slot_TexCoord,
                          Element::make(VertexDescription::DataType_F32, 2, 24));
        layout.setElement(VertexDescription::Slot_BoneWeights, Element::make(c.weightType, 2, 32));
        const auto indexType =
            c.byteIndices ? VertexDescription::DataType_U8 : VertexDescription::DataType_U16;
        layout.setElement(VertexDescription::Slot_BoneIndices, Element::make(indexType, 2, indexOffset));
        // The stride covers both indices, so float weights with u16 indices make a vertex of 40 +
        // 4 = 44 bytes.
        layout.setStride(indexOffset + VertexDescription::typeSize(indexType) * 2);

        std::vector<std::uint8_t> vertex(layout.getStride());
        // Position, normal and texture coordinates in the order of offsets 0, 12 and 24. These 32
        // bytes are the same in every case.
        const float fixed[8] = {1, 1, 0, 0, 1, 0, 0.25F, 0.75F};
        std::memcpy(vertex.data(), fixed, sizeof fixed);
        for (std::uint32_t k = 0; k < 2; ++k) {
            put(vertex.data() + 32 + k * VertexDescription::typeSize(c.weightType), c.weightType,
                c.weights[k]);
            put(vertex.data() + indexOffset + k * VertexDescription::typeSize(indexType), indexType,
                c.indices[k]);
        }

        const VertexDescription blended = SkinnedVertexBuffer::blendedLayout(layout);
        // The stride must hold before blend runs, because out has room for exactly 32 bytes.
        ASSERT_EQ(blended.getStride(), 32U) << c.what;
        EXPECT_FALSE(blended.has(VertexDescription::Slot_BoneWeights)) << c.what;
        EXPECT_FALSE(blended.has(VertexDescription::Slot_BoneIndices)) << c.what;
        EXPECT_EQ(blended.getElement(VertexDescription::Slot_Normal)->offset(), 12U) << c.what;
        EXPECT_EQ(blended.getElement(VertexDescription::Slot_TexCoord)->offset(), 24U) << c.what;
        float out[8] = {};
        SkinnedVertexBuffer::blend(vertex.data(), layout, 1, kPalette, reinterpret_cast<std::uint8_t*>(out));
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(out[i], c.position[i], 1e-6) << c.what << ", position " << i;
            EXPECT_NEAR(out[3 + i], c.normal[i], 1e-6) << c.what << ", normal " << i;
        }
        // The texture coordinates are passed through without arithmetic, so they are compared
        // exactly.
        EXPECT_EQ(out[6], 0.25F) << c.what;
        EXPECT_EQ(out[7], 0.75F) << c.what;
    }
}

// Layouts the blend cannot serve, and the ones it lays out anew: a two-component position becomes
// three, each passenger starts on four bytes, and a third and fourth influence are dropped as the
// ES 2.0 shader drops them.
TEST(SkinnedVertexBuffer, LaysOutWhatItCanBlend) {
    struct Layout {
        const char* text;
        std::uint32_t stride;  // 0: refused
    };
    // The refused ones lack bone data, have a position that is not f32 or have four position
    // components. In the colour layout three bytes end at 15, the texture coordinates move up to
    // 16, and the stride is 16 + 8 = 24. With a u8 normal the stride is 12, room for the position
    // alone, so that normal is left out.
    const Layout layouts[] = {
        {"vertex<f32,3>|tex_coord<f32,2>", 0},
        {"vertex<f32,3>|bone_weights<u8,2>", 0},
        {"vertex<u16,3>|bone_weights<u8,2>|bone_indices<u8,2>", 0},
        {"vertex<f32,4>|bone_weights<u8,2>|bone_indices<u8,2>", 0},
        {"vertex<f32,2>|bone_weights<u8,2>|bone_indices<u8,2>", 12},
        {"vertex<f32,3>|color<u8,3>|tex_coord<f32,2>|bone_weights<u16,2>|bone_indices<u16,2>", 24},
        {"vertex<f32,3>|normal<u8,3>|bone_weights<u16,2>|bone_indices<u16,2>", 12},
    };
    for (const Layout& l : layouts) {
        EXPECT_EQ(SkinnedVertexBuffer::blendedLayout(VertexDescription::fromString(l.text)).getStride(),
                  l.stride)
            << l.text;
    }

    // Four influences: only the first two count.
    const VertexDescription four =
        VertexDescription::fromString("vertex<f32,3>|bone_weights<f32,4>|bone_indices<u8,4>");
    std::vector<std::uint8_t> vertex(four.getStride());
    // Position, then four weights. The last two are whole weights, so counting them by mistake
    // would show clearly.
    const float data[7] = {1, 1, 0, 0.5F, 0.5F, 1, 1};
    std::memcpy(vertex.data(), data, sizeof data);
    const std::uint8_t bones[4] = {0, 1, 2, 2};
    // The indices start after seven floats, at byte 28.
    std::memcpy(vertex.data() + 28, bones, sizeof bones);
    float out[3] = {};
    SkinnedVertexBuffer::blend(vertex.data(), four, 1, kPalette, reinterpret_cast<std::uint8_t*>(out));
    // Bones 0 and 1 at one half each give 0.5 * (3, 1) + 0.5 * (2, 2) = (2.5, 1.5). Counting the
    // other two would add (-1, 1) twice and give (0.5, 3.5).
    EXPECT_NEAR(out[0], 2.5F, 1e-6);
    EXPECT_NEAR(out[1], 1.5F, 1e-6);
    EXPECT_NEAR(out[2], 0.0F, 1e-6);
}

}  // namespace
