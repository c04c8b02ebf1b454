#pragma once
// Where one mesh lies in buffers shared with other meshes: its box, and the run of the index buffer
// that draws it (its first index as a byte offset, so that it goes to the draw as it is).

#include <cstdint>

#include "engine/math/BoundingBox.h"

namespace engine {

struct MeshRange {
    BoundingBox box;
    std::uint32_t indexCount = 0;
    std::uint32_t firstIndexOffset = 0;
};

}  // namespace engine
