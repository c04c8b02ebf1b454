#pragma once
// A camera pass's matrices and the values derived from them, as op 0 of the command stream carries
// them (392 bytes, little-endian IEEE floats; matrices row-major with column vectors, translation in
// elements 3, 7 and 11):
//
//   0 projection P   64 view V   128 i32 viewport width   132 i32 viewport height
//   136 P x V   200 inverse of P   264 inverse of V (camera to world)
//   328 forward   340 up   352 side   364 camera world position (3 floats each)
//   376 pixels_to_world_units_ratio (x, y)   384 world_units_to_pixels_ratio (x, y)

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace engine::renderer {

struct TransformBlock {
    float projection[16] = {};
    float view[16] = {};
    std::int32_t viewport_width = 0;
    std::int32_t viewport_height = 0;
    float view_projection[16] = {};
    float inverse_projection[16] = {};
    float inverse_view[16] = {};
    float forward[3] = {};
    float up[3] = {};
    float side[3] = {};
    float position[3] = {};
    float pixels_to_world_units_ratio[2] = {};
    float world_units_to_pixels_ratio[2] = {};

    // Fills the derived fields from the projection, the view and the viewport size. A singular
    // projection or view leaves its inverse as it was; a ratio whose span is 0 is left 0.
    void update();
};

static_assert(sizeof(TransformBlock) == 392 && std::is_trivially_copyable_v<TransformBlock> &&
              std::is_standard_layout_v<TransformBlock>);
static_assert(offsetof(TransformBlock, viewport_width) == 128 &&
              offsetof(TransformBlock, view_projection) == 136 &&
              offsetof(TransformBlock, inverse_projection) == 200 &&
              offsetof(TransformBlock, inverse_view) == 264 && offsetof(TransformBlock, forward) == 328 &&
              offsetof(TransformBlock, position) == 364 &&
              offsetof(TransformBlock, pixels_to_world_units_ratio) == 376 &&
              offsetof(TransformBlock, world_units_to_pixels_ratio) == 384);

}  // namespace engine::renderer
