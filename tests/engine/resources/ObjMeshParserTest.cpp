/*
 * Feeds OBJ text to the mesh parser and compares the raw vertex and index bytes it produces with
 * expected numbers. The helpers turn those bytes back into floats and ints, and parsed reports a
 * parse error with its message. Expected values come from a second reader run in Python for the
 * unit cube, and from hand-worked tables for face forms, bad input and the 16-bit limit. Vertices
 * are numbered in the order in which faces first use them, so the index lists depend on face order
 * and not on the order of the v lines.
 */
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/resources/ObjMeshParser.h"
#include "engine/resources/StaticMeshLoader.h"
#include "tests/support/Python.h"

namespace {

using engine::ObjMeshParser;
using Data = engine::StaticMeshResource::Data;

// The text is pasted into a Python ''' literal below, so it must hold no triple quote and no
// backslash.
const char* const kCube = engine::StaticMeshLoader::unitCubeObj();

// Copies the bytes with memcpy instead of casting the pointer, which avoids alignment and aliasing
// trouble. Bytes left over after the last whole float are dropped by the division.
std::vector<float> floatsOf(const Data& data) {
    std::vector<float> values(data.vertices.size() / sizeof(float));
    std::memcpy(values.data(), data.vertices.data(), values.size() * sizeof(float));
    return values;
}

std::vector<int> indicesOf(const Data& data) {
    std::vector<int> indices;
    // Writing the bound as i + 1 < size keeps an empty buffer out of the loop, where size - 1
    // would wrap around. A lone last byte is ignored.
    for (std::size_t i = 0; i + 1 < data.indices.size(); i += 2) {
        std::uint16_t index = 0;
        std::memcpy(&index, &data.indices[i], 2);
        indices.push_back(index);
    }
    return indices;
}

Data parsed(const std::string& text) {
    Data data;
    std::string error;
    // The check is not fatal: after a failed parse the caller still gets whatever is in data, and
    // its own expectations run on that.
    EXPECT_TRUE(ObjMeshParser::parse(text, data, error)) << error;
    return data;
}

// The same mesh, made by an independent reader in Python: vertices in first-use order, one per
// distinct (position, normal, texture coordinate).
TEST(ObjMeshParser, TheUnitCubeHas24VerticesAnd36IndicesAsAReferenceReaderMakesThem) {
    const Data data = parsed(kCube);
    // The script prints the two counts, then the floats, then the indices, and the stream reads
    // them in that order. A face corner is written position/texture/normal, but the tuple is
    // joined as position, normal, texture coordinate, which is the layout the parser's vertices
    // must have.
    std::istringstream reference(kr::test::runPython(std::string("text = '''") + kCube + R"('''
p, n, t, verts, idx = [], [], [], [], []
for line in text.split('\n'):
    w = line.split()
    if not w: continue
    if w[0] == 'v': p.append([float(x) for x in w[1:4]])
    elif w[0] == 'vn': n.append([float(x) for x in w[1:4]])
    elif w[0] == 'vt': t.append([float(x) for x in w[1:3]])
    elif w[0] == 'f':
        for c in w[1:4]:
            a, b, d = (int(x) for x in c.split('/'))
            v = tuple(p[a - 1] + n[d - 1] + t[b - 1])
            if v not in verts: verts.append(v)
            idx.append(verts.index(v))
print(len(verts), len(idx))
print(' '.join(repr(x) for v in verts for x in v))
print(' '.join(str(i) for i in idx))
)"));
    // If the script prints nothing, both counts are 0: the two expectations fail and the vectors
    // below stay empty.
    std::size_t vertexCount = 0;
    std::size_t indexCount = 0;
    reference >> vertexCount >> indexCount;
    EXPECT_EQ(vertexCount, 24U);
    EXPECT_EQ(indexCount, 36U);
    // Eight floats a vertex: three for position, three for the normal and two for the texture
    // coordinate. That makes 32 bytes, the stride checked below.
    std::vector<float> floats(vertexCount * 8);
    for (float& f : floats) {
        reference >> f;
    }
    std::vector<int> indices(indexCount);
    for (int& i : indices) {
        reference >> i;
    }
    EXPECT_EQ(floatsOf(data), floats);
    EXPECT_EQ(indicesOf(data), indices);
    EXPECT_EQ(data.index_count, 36U);
    EXPECT_EQ(data.index_type, 2U);
    EXPECT_EQ(data.triangle_count, 12U);
    EXPECT_EQ(data.description.getStride(), 32U);
    ASSERT_TRUE(data.bounds.has_value());
    EXPECT_EQ(*data.bounds, engine::BoundingBox({-0.5F, -0.5F, -0.5F}, {0.5F, 0.5F, 0.5F}));
}

// Every face form is read, polygons are fanned from their first corner, and what a face leaves out
// reads as zeros.
TEST(ObjMeshParser, FaceFormsAndPolygonsGiveTheirTriangles) {
    // The second vt has one component, so its missing v reads as 0. The fifth position is used by
    // the five-corner face alone.
    const std::string lists = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 2 2\nvt 0.25 0.75\nvt 0.5\nvn 0 0 1\n";
    struct Case {
        const char* faces;
        std::vector<int> indices;
        std::size_t vertices;
        std::uint32_t triangles;
    };
    // A face of n corners gives n - 2 triangles that share its first corner: f 1 2 3 4 5 becomes 0
    // 1 2, 0 2 3 and 0 3 4. Corners that repeat an earlier combination reuse its index, so two
    // triangles over four positions need four vertices and not six.
    const Case cases[] = {
        {"f 1 2 3\n", {0, 1, 2}, 3, 1},
        {"f 1/1 2/1 3/2\n", {0, 1, 2}, 3, 1},
        {"f 1//1 2//1 3//1\n", {0, 1, 2}, 3, 1},
        {"f 1/1/1 2/1/1 3/1/1 4/1/1\n", {0, 1, 2, 0, 2, 3}, 4, 2},
        {"f 1 2 3 4 5\n", {0, 1, 2, 0, 2, 3, 0, 3, 4}, 5, 3},
        {"f 1 2 3\nf 1 3 4\n", {0, 1, 2, 0, 2, 3}, 4, 2},
        {"f 1//1 2 3\nf 1 2 3\n", {0, 1, 2, 3, 1, 2}, 4, 2},  // the first corner differs in its normal alone
        {"f 1 2\nf 1\n", {}, 0, 0},                           // fewer than three corners draw nothing
        {"", {}, 0, 0},
        {"f 01 +2 0003 # a comment\n", {0, 1, 2}, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faces);
        const Data data = parsed(lists + c.faces);
        EXPECT_EQ(indicesOf(data), c.indices);
        EXPECT_EQ(data.vertices.size(), c.vertices * 32);
        EXPECT_EQ(data.triangle_count, c.triangles);
        EXPECT_EQ(data.index_count, c.indices.size());
        // The lists hold positions in each case, so the bounds must come from the vertices that
        // faces use and be absent when there are none.
        EXPECT_EQ(data.bounds.has_value(), c.vertices != 0);
    }
    // Each corner uses another form. 1/2 takes the second vt and no normal, giving u 0.5 and v 0;
    // 2//1 takes the normal alone; 3/1/1 takes both.
    const std::vector<float> floats = floatsOf(parsed(lists + "f 1/2 2//1 3/1/1\n"));
    EXPECT_EQ(floats, (std::vector<float>{0, 0, 0, 0, 0, 0, 0.5F,  0,  //
                                          1, 0, 0, 0, 0, 1, 0,     0,  //
                                          1, 1, 0, 0, 0, 1, 0.25F, 0.75F}));
}

TEST(ObjMeshParser, ABlenderStyleExportWithCarriageReturnsReads) {
    const std::string text =
        "# Blender v2.93.0 OBJ File: ''\r\n# www.blender.org\r\nmtllib plane.mtl\r\no Plane\r\n"
        "v -1.000000 0.000000 1.000000\r\nv 1.000000 0.000000 1.000000\r\nv -1.000000 0.000000 -1.000000\r\n"
        "v 1.000000 0.000000 -1.000000\r\nvt 1.000000 0.000000\r\nvt 0.000000 1.000000\r\nvt 0.000000 "
        "0.000000\r\n"
        "vt 1.000000 1.000000\r\nvn 0.0000 1.0000 0.0000\r\nusemtl None\r\ns off\r\n"
        "f 2/1/1 3/2/1 1/3/1\r\nf 2/1/1 4/4/1 3/2/1\r\n";
    const Data data = parsed(text);
    EXPECT_EQ(data.triangle_count, 2U);
    // The first face makes vertices 0, 1 and 2. The second starts with 2/1/1 again, which is 0,
    // adds 4/4/1 as 3, and ends with 3/2/1, which is 1.
    EXPECT_EQ(indicesOf(data), (std::vector<int>{0, 1, 2, 0, 3, 1}));
    ASSERT_TRUE(data.bounds.has_value());
    EXPECT_EQ(*data.bounds, engine::BoundingBox({-1, 0, -1}, {1, 0, 1}));
    EXPECT_EQ(floatsOf(data)[3 * 8 + 6], 1.0F);  // the fourth vertex's u
}

TEST(ObjMeshParser, NumbersOutsideTheirListsAndMalformedCornersRefuseTheFile) {
    const std::string lists = "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvn 0 0 1\n";
    // The lists have three positions, one texture coordinate and one normal, so 4, /2 and //2 are
    // just past the end. Zero and negative numbers are refused too, and the last number is too
    // large for 64 bits.
    const char* const faces[] = {
        "f 0 1 2\n",
        "f 1 2 4\n",
        "f -1 -2 -3\n",
        "f 1/2 2 3\n",
        "f 1//2 2 3\n",
        "f 1/1/1/1 2 3\n",
        "f 1/ 2 3\n",
        "f 1// 2 3\n",
        "f a 2 3\n",
        "f 1/1/ 2 3\n",
        "f 99999999999999999999 2 3\n",
    };
    for (const char* face : faces) {
        SCOPED_TRACE(face);
        Data data;
        std::string error;
        EXPECT_FALSE(ObjMeshParser::parse(lists + "f 1 2 3\n" + face, data, error));
        EXPECT_NE(error.find("line 7"), std::string::npos) << error;
        EXPECT_TRUE(data.vertices.empty());
        EXPECT_TRUE(data.indices.empty());
    }
}

// Degenerate faces of one position each make one vertex per face.
TEST(ObjMeshParser, MoreVerticesThan16BitIndicesNumberAreRefused) {
    // Face n uses position n three times, so it adds one vertex and three equal indices, and count
    // faces give count vertices.
    const auto text = [](std::size_t count) {
        std::string t;
        for (std::size_t i = 0; i < count; ++i) {
            t += "v " + std::to_string(i) + " 0 0\n";
        }
        for (std::size_t i = 1; i <= count; ++i) {
            const std::string n = std::to_string(i);
            t += "f " + n + " " + n + " " + n + "\n";
        }
        return t;
    };
    Data data;
    std::string error;
    // 65536 vertices are numbered 0 to 65535, the largest value a 16-bit index holds; one more has
    // no number and must be refused.
    ASSERT_TRUE(ObjMeshParser::parse(text(65536), data, error)) << error;
    EXPECT_EQ(data.vertices.size(), 65536U * 32U);
    EXPECT_EQ(indicesOf(data).back(), 65535);
    EXPECT_FALSE(ObjMeshParser::parse(text(65537), data, error));
    EXPECT_NE(error.find("more than 65536 distinct vertices"), std::string::npos) << error;
}

}  // namespace
