#pragma once
// Many draws of small meshes as one: the shader materials hand a run of entries that draw alike
// (same mesh layout, binding textures and constant values) to this writer, which transforms each
// entry's vertices by its model-view matrix on the CPU, gives them the entry's colour, and appends
// them with their indices to the batch's streams behind one streamed draw (op 57). The entries keep
// the order they are given in, so blending composes them exactly as separate draws would.
//
// Merged vertices are laid out by streamLayoutFor: the position as three floats at byte 0, then the
// texture coordinates and the point size as the mesh has them, then the colour as four floats, each
// element on a 4-byte boundary. Normals are left out: a program that reads them cannot draw merged
// vertices (programReads); so are texture coordinates when no texture is bound, which lets the pass
// choose its untextured program. The program that draws them sees view-space positions, so it gets the
// identity as model-view matrix and the projection as model-view-projection matrix.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/math/Matrix4.h"
#include "engine/resources/VertexDescription.h"

namespace engine {
class OpenGLGPUProgramResource;
}

namespace engine::renderer {

class RenderBatch;
struct RenderQueueEntry;

class MergedDrawWriter {
public:
    // 16-bit indices reach this many vertices; a longer run is split into several draws.
    static constexpr std::uint32_t kMaxVerticesPerDraw = 65536;

    // The layout merged vertices of meshes laid out as `source` take; empty for a layout whose
    // vertices cannot be moved on the CPU (no float position, bones, a colour not of four floats or
    // bytes). Texture coordinates are kept only for `textured` draws (a texture in either unit).
    [[nodiscard]] static std::optional<VertexDescription> streamLayoutFor(const VertexDescription& source,
                                                                          bool textured);
    // Whether `program` can draw merged vertices of `stream`: every attribute it reads is there.
    [[nodiscard]] static bool programReads(const OpenGLGPUProgramResource& program,
                                           const VertexDescription& stream);
    // Whether moving the vertices by `m` keeps them points: the bottom row is (0, 0, 0, 1).
    [[nodiscard]] static bool isAffine(const Matrix4& m);
    // Whether two entries of one material draw alike but for their matrices and colours: meshes with
    // merged geometry of one layout, and bindings with the same textures and constant values.
    [[nodiscard]] static bool drawAlike(const RenderQueueEntry& a, const RenderQueueEntry& b);

    // Appends the entries' vertices, laid out as `stream` (streamLayoutFor of their meshes' layout),
    // and their indices to the batch's streams, and records the draws that read them. Every entry
    // must have merged geometry of that layout.
    static void record(RenderBatch& batch, const VertexDescription& stream,
                       std::span<RenderQueueEntry* const> entries);
};

}  // namespace engine::renderer
