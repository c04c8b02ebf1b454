/*
 * Checks how VertexDescription packs elements into words, parses layout text, closes gaps, hashes,
 * scores and compares. Most tests build descriptions with fromString, and describe turns a result
 * into one line of text, so that a whole layout is compared at once. Parser messages are caught
 * with a PrintCapture, and hashes are held against a Python implementation fed with the same
 * words.
 */
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/resources/VertexDescription.h"
#include "tests/support/Python.h"

namespace {

using engine::VertexDescription;
using Element = VertexDescription::Element;

// "slot:type,count,offset,size" for each present slot, then "stride=N".
std::string describe(const VertexDescription& d) {
    std::ostringstream out;
    // Slots are listed in slot order, whatever their order in the layout text, so expected strings
    // have to follow the slot order too.
    for (std::size_t slot = 0; slot < VertexDescription::SlotCount; ++slot) {
        if (const auto e = d.getElement(slot)) {
            out << VertexDescription::slotName(slot) << ":" << VertexDescription::typeKeyword(e->type())
                << "," << e->count() << "," << e->offset() << "," << e->size() << " ";
        }
    }
    out << "stride=" << d.getStride();
    return out.str();
}

TEST(VertexDescription, ElementWordsPackSizeOffsetCountAndType) {
    // From the top: type in bits 28-31, count in 20-27, offset in 10-19, size in 0-9. In the
    // second word 6 is the type, 0x04 the count, 12 << 10 gives 0x3000 and the size of 16 bytes
    // gives 0x10.
    EXPECT_EQ(Element::make(VertexDescription::DataType_F32, 3, 0).word(), 0x6030000CU);
    EXPECT_EQ(Element::make(VertexDescription::DataType_F32, 4, 12).word(), 0x60403010U);
    // Fields keep their low bits: 300 components of f64 are 2400 bytes.
    const Element wide = Element::make(VertexDescription::DataType_F64, 300, 1030);
    // The masks leave a size of 352, an offset of 6 and a count of 44.
    EXPECT_EQ(wide.size(), 2400U & 0x3FFU);
    EXPECT_EQ(wide.offset(), 1030U & 0x3FFU);
    EXPECT_EQ(wide.count(), 300U & 0xFFU);
    EXPECT_EQ(wide.type(), 7U);
}

TEST(VertexDescription, LayoutTextGivesTheLayoutOrTheEmptyOneWithItsMessage) {
    struct Case {
        const char* text;
        const char* layout;
        const char* message;  // empty: none
    };
    // Padding takes up bytes but no slot: 12 + 4 puts the color at 16. A bad type or count
    // discards even the elements already read, while text without brackets gives the empty layout
    // silently. A repeated name replaces the slot but keeps the earlier bytes, so the second color
    // sits at 4 and the stride is 20. The huge count keeps its low eight bits, 255, and its size
    // the low ten, 1020, while the stride ends at the 32-bit maximum.
    const Case cases[] = {
        {"vertex<f32,3>|normal<f32,3>|tex_coord<f32,2>",
         "vertex:f32,3,0,12 normal:f32,3,12,12 tex_coord:f32,2,24,8 stride=32", ""},
        {"vertex < f32 , 3 >", "vertex:f32,3,0,12 stride=12", ""},
        {"vertex<f32,3>|padding<u8,4>|color<u8,4>", "vertex:f32,3,0,12 color:u8,4,16,4 stride=20", ""},
        {"vertex<f32,3>|spacer<u8,4>|color<u8,4>", "vertex:f32,3,0,12 color:u8,4,16,4 stride=20",
         "VertexDescription::fromString - WARNING - 'spacer' is not a valid name specifier, treating as "
         "padding."},
        {"vertex<f32,3>|", "vertex:f32,3,0,12 stride=12", ""},
        {"vertex f32 3", "stride=0", ""},
        {"", "stride=0", ""},
        {"vertex<f32,3>|normal<f16,3>", "stride=0",
         "VertexDescription::fromString - ERROR - 'f16' is not a valid data type, returning empty "
         "VertexDescription."},
        {"vertex<f32,3>|normal<f32,-1>", "stride=0",
         "VertexDescription::fromString - ERROR - '-1' is not a valid element count for 'normal', returning "
         "empty "
         "VertexDescription."},
        {"color<u8,4>|color<f32,4>", "color:f32,4,4,16 stride=20", ""},
        {"tex_coord2<i16,2>|point_size<f64,1>|bone_weights<u16,4>|bone_indices<i8,4>",
         "tex_coord2:i16,2,0,4 point_size:f64,1,4,8 bone_weights:u16,4,12,8 bone_indices:i8,4,20,4 stride=24",
         ""},
        {"vertex<u32,99999999999>", "vertex:u32,255,0,1020 stride=4294967295", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The capture has to exist before fromString runs, and a new one for each case keeps
        // messages from counting for the next.
        dbg::PrintCapture capture;
        EXPECT_EQ(describe(VertexDescription::fromString(c.text)), c.layout);
        if (*c.message != '\0') {
            EXPECT_TRUE(capture.contains(c.message)) << testing::PrintToString(capture.messages());
        } else {
            EXPECT_TRUE(capture.messages().empty()) << testing::PrintToString(capture.messages());
        }
    }
}

TEST(VertexDescription, PredefinedLayoutsAreThoseOfTheirText) {
    EXPECT_EQ(VertexDescription::predefinedVertex(), VertexDescription::fromString("vertex<f32,3>"));
    EXPECT_EQ(VertexDescription::predefinedVertexColor(),
              VertexDescription::fromString("vertex<f32,3>|color<f32,4>"));
    EXPECT_EQ(VertexDescription::predefinedVertexTexCoords(),
              VertexDescription::fromString("vertex<f32,3>|tex_coord<f32,2>"));
    EXPECT_EQ(VertexDescription::predefinedVertexColor().getStride(), 28U);
}

TEST(VertexDescription, RemovingAnElementClosesItsGap) {
    // The normal fills bytes 12 to 23; taking it out moves the texture coordinates from 24 to 12
    // and the stride from 32 to 20. Removing it again changes nothing.
    VertexDescription d = VertexDescription::fromString("vertex<f32,3>|normal<f32,3>|tex_coord<f32,2>");
    d.removeElement(VertexDescription::Slot_Normal);
    EXPECT_EQ(describe(d), "vertex:f32,3,0,12 tex_coord:f32,2,12,8 stride=20");
    d.removeElement(VertexDescription::Slot_Normal);
    EXPECT_EQ(describe(d), "vertex:f32,3,0,12 tex_coord:f32,2,12,8 stride=20");
    EXPECT_EQ(d, VertexDescription::predefinedVertexTexCoords());
}

// The hash is MurmurHash3 x86-32 chained over little-endian words; the reference is computed in Python.
TEST(VertexDescription, HashChainsMurmurOverTheStrideAndTheSlots) {
    const std::vector<VertexDescription> layouts = {
        VertexDescription(),
        VertexDescription::fromString("vertex<f32,3>|normal<f32,3>|tex_coord<f32,2>"),
        VertexDescription::fromString("bone_indices<u8,4>"),
    };
    std::string words = "[";
    for (const VertexDescription& d : layouts) {
        words += "[" + std::to_string(d.getStride());
        for (std::size_t slot = 0; slot < VertexDescription::SlotCount; ++slot) {
            const auto e = d.getElement(slot);
            // An absent slot still adds a word of all ones, so each layout gives one word for the
            // stride and one for every slot.
            words += "," + std::to_string(e ? e->word() : 0xFFFFFFFFU);
        }
        words += "],";
    }
    words += "]";
    // Each word is hashed as a four-byte message of its own, with the hash so far as the seed,
    // starting from 0. One line is printed per layout, in the order of the vector.
    std::istringstream expected(kr::test::runPython(R"(
import struct
def murmur(data, seed):
    c1, c2, m = 0xcc9e2d51, 0x1b873593, 0xffffffff
    h = seed
    n = len(data) // 4
    for (k,) in struct.iter_unpack('<I', data[:n * 4]):
        k = (k * c1) & m; k = ((k << 15) | (k >> 17)) & m; k = (k * c2) & m
        h ^= k; h = ((h << 13) | (h >> 19)) & m; h = (h * 5 + 0xe6546b64) & m
    tail = data[n * 4:]
    k = 0
    for i, b in enumerate(tail):
        k |= b << (8 * i)
    if tail:
        k = (k * c1) & m; k = ((k << 15) | (k >> 17)) & m; k = (k * c2) & m; h ^= k
    h ^= len(data)
    h ^= h >> 16; h = (h * 0x85ebca6b) & m; h ^= h >> 13; h = (h * 0xc2b2ae35) & m; h ^= h >> 16
    return h
for words in )" + words + R"(:
    h = 0
    for w in words:
        h = murmur(struct.pack('<I', w), h)
    print(h)
)"));
    for (const VertexDescription& d : layouts) {
        std::uint32_t reference = 0;
        expected >> reference;
        EXPECT_EQ(d.hash(), reference) << describe(d);
    }
}

TEST(VertexDescription, FewerMissingElementsOutscoreAgreeingTypes) {
    const VertexDescription mesh = VertexDescription::fromString("vertex<f32,3>|normal<f32,3>");
    const VertexDescription exact = VertexDescription::fromString("vertex<f32,3>|normal<f32,3>");
    const VertexDescription wantsMore =
        VertexDescription::fromString("vertex<f32,3>|normal<f32,3>|tex_coord<f32,2>");
    const VertexDescription otherTypes = VertexDescription::fromString("vertex<i16,2>|normal<u8,4>");
    // The middle part is 255 less the wanted elements that the mesh lacks, and the 4 comes from
    // the two elements that agree. The missing tex_coord costs 65536, far more than the 4 lost
    // when both types differ, as the last check confirms.
    EXPECT_EQ(mesh.matchScore(exact), 0xFF000000U + 255U * 65536U + 4U);
    EXPECT_EQ(mesh.matchScore(wantsMore), 0xFF000000U + 254U * 65536U + 4U);
    EXPECT_EQ(mesh.matchScore(otherTypes), 0xFF000000U + 255U * 65536U);
    EXPECT_GT(mesh.matchScore(otherTypes), mesh.matchScore(wantsMore));
}

TEST(VertexDescription, EqualityComparesStrideSizeOffsetAndTypeButNotTheCount) {
    VertexDescription a = VertexDescription::fromString("vertex<f32,3>");
    VertexDescription b = a;
    EXPECT_EQ(a, b);
    // The same bits 0-19 and 28-31 with another count.
    b.setElement(VertexDescription::Slot_Vertex,
                 Element(a.getElement(VertexDescription::Slot_Vertex)->word() ^ (1U << 20)));
    // Flipping bit 20 turns the count 3 into 2 and leaves size, offset and type alone.
    EXPECT_EQ(a, b);
    // Three i32 also take 12 bytes at offset 0, so only the type differs here.
    b.setElement(VertexDescription::Slot_Vertex, Element::make(VertexDescription::DataType_I32, 3, 0));
    EXPECT_NE(a, b);
    VertexDescription c = a;
    c.setElement(VertexDescription::Slot_Normal, Element::make(VertexDescription::DataType_F32, 3, 12));
    EXPECT_NE(a, c);
    // Starting again from a leaves the stride, 16 against 12, as the only difference.
    c = a;
    c.setStride(16);
    EXPECT_NE(a, c);
}

}  // namespace
