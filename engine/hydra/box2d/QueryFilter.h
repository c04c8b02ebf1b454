#pragma once
// Which colliders a physics query takes: sensors never, and of the others those in a category of the
// mask, optionally only those of dynamic or of awake bodies. With high precision a shape query keeps
// only colliders whose shapes really overlap the query shape; without, every collider whose bounding
// box (as the broad phase keeps it, a little larger than the shape) meets the query box.

#include <cstdint>

namespace engine::hydra::box2d {

struct QueryFilter {
    bool dynamic_bodies_only = false;
    // Tested against the collider's 16-bit category bits.
    std::int32_t collision_mask = 0xffff;
    bool awake_only = false;
    bool high_precision = true;

    // {false, 0xffff, false, true}.
    [[nodiscard]] static const QueryFilter& all();
    // {true, 0xffff, false, true}.
    [[nodiscard]] static const QueryFilter& dynamicBodies();
    // {true, 0xffff, false, false}.
    [[nodiscard]] static const QueryFilter& dynamicBodiesLowP();
};

}  // namespace engine::hydra::box2d
