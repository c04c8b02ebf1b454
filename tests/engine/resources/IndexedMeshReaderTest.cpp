/*
 * Feeds IndexedMeshReader::read with messages that protoc encodes from text, and checks either the
 * Data it fills or the error it writes. mesh() composes the text from a layout, index bytes and a
 * count, and quoted() spells the raw bytes within it. No field gives the width of an index: the
 * expected width is the number of index bytes divided by the count, rounded down, and many of the
 * cases turn on that quotient.
 */
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/resources/IndexedMeshReader.h"
#include "tests/support/Protoc.h"

namespace {

using engine::IndexedMeshReader;
using Data = engine::StaticMeshResource::Data;

constexpr const char* kType = "engine.serialization.protobuf.IndexedMesh";

// Bytes as a string literal of protoc's text format.
std::string quoted(const std::vector<std::uint8_t>& bytes) {
    std::string out = "\"";
    // Room for the backslash, three octal digits and the terminating zero. A byte is at most 377
    // in octal, so it fits.
    char escape[5];
    for (const std::uint8_t b : bytes) {
        // Three digits are written even for small bytes, so that a digit that follows cannot be
        // read as part of the escape: 200 becomes \310 and 1 becomes \001.
        std::snprintf(escape, sizeof escape, "\\%03o", b);
        out += escape;
    }
    return out + "\"";
}

// Three vertices of a "vertex<f32,3>" layout (36 bytes).
const std::vector<std::uint8_t> kVertices(36, 0);

std::string mesh(const std::string& layout, const std::vector<std::uint8_t>& indices, int count,
                 const std::string& more = "") {
    // An empty layout leaves the field out altogether rather than sending an empty string. The
    // text in more goes last and can add any further fields.
    return kr::test::protocEncode(kType, (layout.empty() ? "" : "vertex_description: \"" + layout + "\" ") +
                                             "vertex_data: " + quoted(kVertices) +
                                             " index_data: " + quoted(indices) +
                                             " index_count: " + std::to_string(count) + " " + more);
}

TEST(IndexedMeshReader, AMeshProtocEncodedReadsWithItsCountsLayoutAndBounds) {
    struct Case {
        std::vector<std::uint8_t> indices;
        int count;
        std::string more;
        std::uint32_t type;
        std::uint32_t triangles;
        bool bounds;
    };
    // In the first case 12 bytes over 6 indices give 2 bytes each and 6 / 3 = 2 triangles. In the
    // second 12 / 7 rounds down to 1 byte, the seventh index completes no triangle, and a single
    // corner yields no bounds. In the third 24 / 12 is 2 again, with 4 triangles.
    const Case cases[] = {
        {{0, 0, 1, 0, 2, 0, 2, 0, 1, 0, 0, 0},
         6,
         "bounds_min { x: -1 y: -2 z: -3 } bounds_max { x: 1 y: 2 z: 3 } kind: KIND_5",
         2,
         2,
         true},
        {{0, 1, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0}, 7, "bounds_max { x: 1 y: 2 z: 3 }", 1, 2, false},
        {std::vector<std::uint8_t>(24, 0), 12, "", 2, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const std::string bytes = mesh("vertex<f32,3>", c.indices, c.count, c.more);
        Data data;
        std::string error;
        ASSERT_TRUE(IndexedMeshReader::read(bytes.data(), bytes.size(), data, error)) << error;
        EXPECT_EQ(data.description, engine::VertexDescription::predefinedVertex());
        EXPECT_EQ(data.vertices, kVertices);
        // The index bytes are kept whole, even the five that 7 one-byte indices leave over in the
        // second case.
        EXPECT_EQ(data.indices, c.indices);
        EXPECT_EQ(data.index_count, static_cast<std::uint32_t>(c.count));
        EXPECT_EQ(data.index_type, c.type);
        EXPECT_EQ(data.triangle_count, c.triangles);
        ASSERT_EQ(data.bounds.has_value(), c.bounds);
        if (c.bounds) {
            EXPECT_EQ(*data.bounds, engine::BoundingBox({-1, -2, -3}, {1, 2, 3}));
        }
    }
}

TEST(IndexedMeshReader, MeshesTheRendererCannotDrawSafelyAreRefused) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const std::vector<std::uint8_t> six(12, 0);
    // With a count of 6, the widths come out as 24 / 6 = 4, 18 / 6 = 3 and 5 / 6 = 0, and none of
    // them is 1 or 2. The index cases have a good width but name a vertex beyond 0 to 2, and their
    // message gives the position first, then the value. Both strings of raw bytes pass their
    // length, since the first contains zeros that would otherwise end it early.
    const Case cases[] = {
        {"no layout", mesh("", six, 6), "no vertex layout"},
        {"no indices", mesh("vertex<f32,3>", six, 0), "index count is 0"},
        {"a negative count", mesh("vertex<f32,3>", six, -6), "index count is -6"},
        {"32-bit indices", mesh("vertex<f32,3>", std::vector<std::uint8_t>(24, 0), 6), "not 8- or 16-bit"},
        {"3 bytes per index", mesh("vertex<f32,3>", std::vector<std::uint8_t>(18, 0), 6), "not 8- or 16-bit"},
        {"fewer bytes than indices", mesh("vertex<f32,3>", std::vector<std::uint8_t>(5, 0), 6),
         "not 8- or 16-bit"},
        {"an index past the vertices", mesh("vertex<f32,3>", {0, 0, 1, 0, 3, 0}, 3),
         "index 2 is 3, past the 3"},
        {"an 8-bit index past the vertices", mesh("vertex<f32,3>", {0, 1, 200}, 3), "index 2 is 200"},
        {"a layout of no vertex", mesh("vertex<f16,3>", six, 6), "describes no vertex"},
        // protoc would not encode it: field 6 holding a v3f of x = 1 and y = 2 only.
        {"a bounds corner without z",
         mesh("vertex<f32,3>", six, 6) + std::string("\x32\x0a\x0d\x00\x00\x80\x3f\x15\x00\x00\x00\x40", 12),
         "not one whole"},
        {"not a message", std::string("\xff\xff\xff", 3), "not one whole"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Data data;
        std::string error;
        EXPECT_FALSE(IndexedMeshReader::read(c.bytes.data(), c.bytes.size(), data, error));
        // The reason is only a part of the message, so its other words may change without breaking
        // the case.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

}  // namespace
