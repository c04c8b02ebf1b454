#pragma once
// Skinning on the CPU for renderers that cannot blend bones on the GPU: a skinned mesh's vertices
// (MeshResource::getSkinnableGeometry) moved by a palette of bones into a vertex buffer of their
// own, which is drawn in place of the mesh's.
//
// Each vertex blends the first two of its influences, as the ES 2.0 skinning shader does, so both
// renderers give the same picture: its position p becomes w0 (B[i0] p) + w1 (B[i1] p) and its normal
// n the same sum of the bones' 3 x 3 parts, normalised. B[i] are the palette's rows 3 i to 3 i + 2, an
// affine matrix in rows of four floats; weights of unsigned types are read as fractions of their
// type's largest value, indices are truncated to integers, and an index past the palette adds
// nothing. The blended layout holds an f32 x 3 position at 0, an f32 x 3 normal when the mesh has one,
// then the mesh's colour, texture coordinates and point size as they are, each at the next multiple
// of four bytes; bone data is dropped.
//
// One buffer serves one drawn entry (a skinned mesh's material binding holds it) and is reused from
// frame to frame: it is blended and uploaded again only when the palette or the mesh has changed
// since its last upload, or the buffer lost its store with the drawing context. Its index buffer, the
// mesh's triangle list counted from the mesh's first vertex, is uploaded when the mesh changes.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/math/Vector4.h"
#include "engine/resources/MeshResource.h"
#include "engine/resources/VertexDescription.h"

namespace engine {
class HardwareMeshBuffer;
}

namespace engine::renderer {

class RenderBatch;

class SkinnedVertexBuffer {
public:
    SkinnedVertexBuffer();
    SkinnedVertexBuffer(const SkinnedVertexBuffer&) = delete;
    SkinnedVertexBuffer& operator=(const SkinnedVertexBuffer&) = delete;
    ~SkinnedVertexBuffer();

    // The blended layout of a mesh laid out by `source` (see above); empty without a position of two
    // or three f32 components, or without bone weights and indices.
    [[nodiscard]] static VertexDescription blendedLayout(const VertexDescription& source);

    // Blends `count` vertices of `source`, laid out by `sourceLayout`, into `out`, laid out by
    // blendedLayout(sourceLayout) (count x its stride bytes).
    static void blend(const std::uint8_t* source, const VertexDescription& sourceLayout, std::uint32_t count,
                      std::span<const Vector4<float>> palette, std::uint8_t* out);

    // Blends the mesh with the palette `palette` (whose content is told by `paletteSerial`: equal
    // serials promise equal rows) and uploads the result when that is needed (see above). False, with
    // nothing to draw, for a mesh without a copy of its vertices, a layout blendedLayout refuses, or
    // when no buffer can be made.
    [[nodiscard]] bool prepare(const MeshResource& mesh, std::span<const Vector4<float>> palette,
                               std::uint64_t paletteSerial);
    // The blended layout, the buffers and the draw of the mesh prepared last.
    void draw(RenderBatch& batch);

    // How many times the vertices were uploaded.
    [[nodiscard]] std::uint64_t uploadCount() const { return m_uploads; }
    [[nodiscard]] const VertexDescription& layout() const { return m_layout; }

private:
    [[nodiscard]] bool ensureBuffers();
    // Holds no mesh: the next prepare starts anew.
    void forget();
    [[nodiscard]] bool holdsLiveMesh() const;

    std::shared_ptr<HardwareMeshBuffer> m_vertices;
    std::shared_ptr<HardwareMeshBuffer> m_indices;
    // The mesh and copy the buffers hold: a mesh that went and another made where it was must not
    // pass for it, so a mesh held by a shared pointer is watched, not only compared.
    std::weak_ptr<const Resource> m_mesh;
    bool m_watched = false;
    const MeshResource* m_mesh_address = nullptr;
    const MeshResource::SkinnableGeometry* m_geometry = nullptr;
    std::uint64_t m_serial = 0;
    bool m_uploaded = false;
    VertexDescription m_layout;
    std::vector<std::uint8_t> m_blended;
    std::uint32_t m_index_count = 0;
    std::uint8_t m_index_size = 2;
    std::uint64_t m_uploads = 0;
};

}  // namespace engine::renderer
