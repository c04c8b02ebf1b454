#pragma once
// The base of every mesh: something that puts its vertex and index buffers in place and records a
// draw into the frame's batch, laid out by its vertex description, with optional bounds for culling.
// Render code asks a mesh to bind, sets up the vertex layout from the description, then asks it to
// draw.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/math/BoundingBox.h"
#include "engine/resources/Resource.h"
#include "engine/resources/VertexDescription.h"

namespace engine {

namespace renderer {
class RenderBatch;
}
class HardwareMeshBuffer;

class MeshResource : public Resource {
    KR_CLASS(MeshResource, Resource)

    // Scripts know these names.
    enum PrimitiveType : std::uint32_t {
        LineStrip = 0,
        LineLoop = 1,
        LineList = 2,
        TriangleStrip = 3,
        TriangleFan = 4,
        TriangleList = 5,
        PointList = 6,
    };

    // "builtin://unit_cube_mesh" (scripts: MeshResource.builtin_cube).
    [[nodiscard]] static const URI& builtinCube();

    ~MeshResource() override;

    [[nodiscard]] const VertexDescription& getVertexDescription() const { return m_vertex_description; }
    [[nodiscard]] std::uint32_t getVertexDescriptionHash() const { return m_vertex_description_hash; }
    // Copies the layout and caches its hash.
    void setVertexDescription(const VertexDescription& description);

    // Records the binds of the mesh's buffers.
    virtual void bind(renderer::RenderBatch& batch) = 0;
    // Records the mesh's draw.
    virtual void draw(renderer::RenderBatch& batch) = 0;
    [[nodiscard]] virtual std::optional<BoundingBox> getBounds() const = 0;

    // A copy in memory of a small indexed triangle list, so that renderers can merge many draws of
    // such meshes into one, transforming the vertices themselves: `vertex_count` vertices of the
    // mesh's layout and indices that each name one of them.
    struct MergeableGeometry {
        std::vector<std::uint8_t> vertices;
        std::vector<std::uint16_t> indices;
        std::uint32_t vertex_count = 0;
    };
    static constexpr std::uint32_t kMaxMergeableVertices = 64;
    // Null unless the mesh's data is such a list: at most kMaxMergeableVertices vertices whose
    // position is 2 or 3 floats and that carry no bone data (bones move a vertex before its matrix
    // does).
    [[nodiscard]] const MergeableGeometry* getMergeableGeometry() const {
        return m_mergeable ? &*m_mergeable : nullptr;
    }

    // A copy in memory of a skinned mesh's own vertices, in the mesh's layout with its bone weights and
    // indices, and of its triangle list with indices counted from its first vertex, for renderers
    // that blend the bones themselves (no skinning on the GPU).
    struct SkinnableGeometry {
        std::vector<std::uint8_t> vertices;
        std::vector<std::uint32_t> indices;
        std::uint32_t vertex_count = 0;
    };
    // Null for a mesh that keeps no such copy.
    [[nodiscard]] virtual const SkinnableGeometry* getSkinnableGeometry() const { return nullptr; }

protected:
    MeshResource() = default;
    MeshResource(ResourceLoader* loader, URI uri) : Resource(loader, std::move(uri)) {}

    // The buffer in `slot`, asked for and kept among the dependencies when the slot is empty; null
    // when no buffer can be made.
    HardwareMeshBuffer* ensureBuffer(HardwareMeshBuffer*& slot);

    // Keeps the copy above of a triangle list just uploaded, laid out by the mesh's current vertex
    // description, with `indexSize`-byte indices (1 or 2); anything else forgets the copy.
    void keepMergeableGeometry(const std::uint8_t* vertices, std::size_t vertexBytes,
                               const std::uint8_t* indices, std::size_t indexBytes, std::uint32_t indexCount,
                               std::uint32_t indexSize);
    void forgetMergeableGeometry() { m_mergeable.reset(); }

private:
    VertexDescription m_vertex_description;
    std::uint32_t m_vertex_description_hash = 0;
    std::optional<MergeableGeometry> m_mergeable;
};

}  // namespace engine
