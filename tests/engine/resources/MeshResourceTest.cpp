/*
 * Decides, case by case, which uploads a MeshResource keeps as geometry for merging: small
 * triangle lists with float positions and indices of 1 or 2 bytes that stay within the vertices.
 * KeptMesh stands in for a real mesh and passes its data straight to the base class. Before each
 * case the mesh is given good data, so a refusal must also clear what was kept earlier.
 */
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/resources/MeshResource.h"

namespace {

using engine::MeshResource;
using engine::VertexDescription;

// A mesh that hands its data to the base as the static meshes do after an upload.
class KeptMesh final : public MeshResource {
public:
    void keep(const VertexDescription& layout, const std::vector<std::uint8_t>& vertices,
              const std::vector<std::uint8_t>& indices, std::uint32_t indexCount, std::uint32_t indexSize) {
        // The layout goes first, because keepMergeableGeometry is not passed one and needs the
        // stride to count the vertices.
        setVertexDescription(layout);
        keepMergeableGeometry(vertices.data(), vertices.size(), indices.data(), indices.size(), indexCount,
                              indexSize);
    }
    void bind(engine::renderer::RenderBatch& /*batch*/) override {}
    void draw(engine::renderer::RenderBatch& /*batch*/) override {}
    [[nodiscard]] std::optional<engine::BoundingBox> getBounds() const override { return std::nullopt; }
};

// Copies the values in the byte order of the machine, which is also how they are read back as
// indices.
template <class T>
std::vector<std::uint8_t> bytesOf(const std::vector<T>& values) {
    std::vector<std::uint8_t> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

TEST(MeshResource, KeepsOnlySmallTriangleListsWhoseIndicesNameTheirVertices) {
    // Twenty floats, 80 bytes. A position and a texture coordinate take 12 + 8 = 20 bytes, which
    // makes four vertices, numbered 0 to 3. A position of two floats with a normal of three takes
    // 20 bytes as well.
    const std::vector<float> quad = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 0, 1};
    const std::vector<std::uint16_t> two = {0, 1, 2, 0, 2, 3};
    struct Case {
        const char* what;
        std::string layout;
        std::vector<std::uint8_t> vertices;
        std::vector<std::uint8_t> indices;
        std::uint32_t index_count;
        std::uint32_t index_size;
        bool kept;
    };
    // Each refused case is meant to break a single rule. Index 4 is one past the four vertices, 9
    // indices of 2 bytes need 18 bytes where 12 are given, and 4 indices are not a multiple of 3.
    // Three 32-bit indices do fit in their 12 bytes, so only their width is at fault. The large
    // mesh has one vertex more than the limit, at 8 bytes each.
    const std::vector<Case> cases = {
        {"a textured quad", "vertex<f32,3>|tex_coord<f32,2>", bytesOf(quad), bytesOf(two), 6, 2, true},
        {"bytes as indices", "vertex<f32,3>|tex_coord<f32,2>", bytesOf(quad), {0, 1, 2, 0, 2, 3}, 6, 1, true},
        {"normals move with the matrix", "vertex<f32,2>|normal<f32,3>", bytesOf(quad), bytesOf(two), 6, 2,
         true},
        {"an index past the vertices", "vertex<f32,3>|tex_coord<f32,2>", bytesOf(quad),
         bytesOf(std::vector<std::uint16_t>{0, 1, 4}), 3, 2, false},
        {"more indices than bytes", "vertex<f32,3>|tex_coord<f32,2>", bytesOf(quad), bytesOf(two), 9, 2,
         false},
        {"not whole triangles", "vertex<f32,3>|tex_coord<f32,2>", bytesOf(quad), bytesOf(two), 4, 2, false},
        {"32-bit indices", "vertex<f32,3>|tex_coord<f32,2>", bytesOf(quad),
         bytesOf(std::vector<std::uint32_t>{0, 1, 2}), 3, 4, false},
        {"a position of integers", "vertex<i32,3>|tex_coord<f32,2>", bytesOf(quad), bytesOf(two), 6, 2,
         false},
        {"bones", "vertex<f32,3>|bone_weights<u8,2>", bytesOf(quad), bytesOf(two), 6, 2, false},
        {"more vertices than merging pays for", "vertex<f32,2>",
         std::vector<std::uint8_t>((MeshResource::kMaxMergeableVertices + 1) * 8), bytesOf(two), 6, 2, false},
        {"no vertices", "vertex<f32,3>", {}, bytesOf(two), 6, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeptMesh mesh;
        // With a stride of 12 the 80 bytes hold six whole vertices, so the indices up to 3 are
        // valid and this call is kept.
        mesh.keep(VertexDescription::fromString("vertex<f32,3>"), bytesOf(quad), bytesOf(two), 6, 2);
        ASSERT_NE(mesh.getMergeableGeometry(), nullptr);
        // Whatever the mesh kept before is replaced or forgotten.
        mesh.keep(VertexDescription::fromString(c.layout), c.vertices, c.indices, c.index_count,
                  c.index_size);
        const MeshResource::MergeableGeometry* const geometry = mesh.getMergeableGeometry();
        // Stops the test on a mismatch, as the checks below read through the pointer.
        ASSERT_EQ(geometry != nullptr, c.kept);
        if (geometry == nullptr) {
            continue;
        }
        const std::uint32_t stride = mesh.getVertexDescription().getStride();
        // The division rounds down, and the kept bytes are expected to end with the last whole
        // vertex.
        EXPECT_EQ(geometry->vertex_count, c.vertices.size() / stride);
        EXPECT_EQ(geometry->vertices,
                  std::vector<std::uint8_t>(c.vertices.begin(),
                                            c.vertices.begin() + geometry->vertex_count * stride));
        // Indices are kept with 16 bits whatever width they came in, so the case with single bytes
        // gives the same list. Every case that is kept must use these six indices.
        EXPECT_EQ(geometry->indices, two);
    }
}

}  // namespace
