#pragma once
// A mesh: vertices, indexed triangles in groups, the materials and the bones it is bound to.
//
// Vertex and index data live in the file's sections (File.h): a rigid mesh's in sections 1 and 2, a
// deformable mesh's in sections 3 and 4. Once its section is freed a mesh still tells its counts, but
// copies nothing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "os/model/ExtendedData.h"
#include "os/model/VertexLayout.h"

namespace os::model {

struct Material;

struct Mesh {
    struct TriangleGroup {
        // Index into material_bindings, or -1.
        int material_index = -1;
        std::uint32_t first_triangle = 0;
        std::uint32_t triangle_count = 0;
    };

    struct BoneBinding {
        std::string bone_name;
    };

    // The vertex arrays, each vertex_count entries of its width or empty.
    struct VertexData {
        std::vector<float> positions;  // 3
        std::vector<float> normals;    // 3
        std::vector<float> colors;     // 4
        std::vector<float> uv0;        // 2
        std::vector<float> uv1;        // 2
        int influences = 0;
        std::vector<std::uint32_t> bone_indices;  // influences, each below the bone binding count
        std::vector<float> bone_weights;          // influences
    };

    // Bound to one bone (or none) as a whole: no per-vertex weights to blend.
    [[nodiscard]] bool isRigid() const { return bone_bindings.size() <= 1; }
    [[nodiscard]] int vertexCount() const { return vertex_count; }
    [[nodiscard]] int indexCount() const { return index_count; }
    [[nodiscard]] int triangleGroupCount() const { return static_cast<int>(triangle_groups.size()); }

    // Writes every vertex, converted to the layout, at `stride` bytes from one to the next. False,
    // writing nothing, when the vertex data was freed, a member does not fit in the stride or the
    // destination is smaller than vertexCount * stride.
    [[nodiscard]] bool copyVertices(const VertexLayout& layout, std::size_t stride, void* destination,
                                    std::size_t destinationSize) const;
    // Writes every index with 2 or 4 bytes each. False, writing nothing, when the index data was
    // freed, the size is neither, an index does not fit in 2 bytes or the destination is smaller than
    // indexCount * bytesPerIndex.
    [[nodiscard]] bool copyIndices(int bytesPerIndex, void* destination, std::size_t destinationSize) const;

    std::string name;
    int vertex_count = 0;
    int index_count = 0;
    VertexData vertices;
    std::vector<std::uint32_t> indices;
    std::vector<TriangleGroup> triangle_groups;
    std::vector<const Material*> material_bindings;
    std::vector<BoneBinding> bone_bindings;
    ExtendedData extended_data;
    bool vertices_freed = false;
    bool indices_freed = false;
};

// Scales the "BoneWeights" member of `count` vertices laid out by the layout so that each vertex's
// weights sum to one (to 255 or 65535 exactly for the normalized types); a vertex without weight gets
// all of it on its first. False when the layout has no such member or it does not fit.
[[nodiscard]] bool normalizeBoneWeights(int count, const VertexLayout& layout, std::size_t stride,
                                        void* vertices, std::size_t size);

}  // namespace os::model
