#pragma once
// Reads an indexed mesh file: exactly one serialised engine.serialization.protobuf.IndexedMesh filling
// the file. The mesh takes the layout text, the vertex and index bytes, the index count (a triangle
// list of index_count / 3 triangles) and, when both corners are set, the bounds; `kind` is not read.
//
// Refused: bytes that do not parse as a whole initialised message, a missing or unreadable layout, an
// index count of 0 or less, index bytes per index other
// than 1 or 2, and an index past the last whole vertex of the vertex bytes.

#include <cstddef>
#include <string>

#include "engine/resources/StaticMeshResource.h"

namespace engine {

class IndexedMeshReader {
public:
    // Replaces `out` with the mesh of the file's bytes; false, with the reason in `error`, when they are
    // refused.
    [[nodiscard]] static bool read(const void* bytes, std::size_t size, StaticMeshResource::Data& out,
                                   std::string& error);
};

}  // namespace engine
