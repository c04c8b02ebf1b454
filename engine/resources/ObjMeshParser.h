#pragma once
// Reads the subset of Wavefront OBJ that meshes are exported in.
//
// Lines are cut at line feeds; a carriage return before one, blanks and anything from "#" on are
// ignored. Read: "v x y z" positions (a fourth value ignored), "vt u [v [w]]" texture coordinates
// (u and v used), "vn x y z" normals and "f" faces of three or more corners, each "v", "v/vt", "v//vn"
// or "v/vt/vn" (1-based numbers into the lists, counted over the whole file); polygons are fanned
// from their first corner into triangles. A missing texture coordinate or normal reads as zeros. Other
// lines (objects, groups, smoothing, materials) and lines whose numbers do not read are skipped.
//
// The mesh: one vertex per distinct (position, normal, texture coordinate), 32 bytes laid out as
// vertex<f32,3>|normal<f32,3>|tex_coord<f32,2>, in the order first used; 16-bit indices, three per
// triangle; bounds over the vertices' positions. A face number outside its list, a malformed corner or
// more distinct vertices than 16-bit indices can number refuses the whole file.

#include <string>
#include <string_view>

#include "engine/resources/StaticMeshResource.h"

namespace engine {

class ObjMeshParser {
public:
    static constexpr std::size_t kMaxVertices = 65536;

    // The layout of every mesh read from OBJ text, of the sprite and of the unit cube.
    [[nodiscard]] static const VertexDescription& layout();

    // Replaces `out` with the mesh of `text`; false, with the reason in `error`, when the text is
    // refused. A text without faces gives an empty mesh.
    [[nodiscard]] static bool parse(std::string_view text, StaticMeshResource::Data& out, std::string& error);
};

}  // namespace engine
