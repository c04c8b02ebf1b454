#pragma once
// What a new collider is made from: its material, whether it is a trigger (a sensor, which reports
// overlaps and never collides), its collision filter (categories, mask and group go into Box2D's
// 16-bit filter fields) and the tag its fixture keeps. The defaults make a solid collider of no
// density in the default category that collides with the default category.

#include <cstdint>

namespace krlb {
class Ref;
}

namespace engine::hydra::box2d {

struct ColliderDef {
    // Each key of the table that holds a value of the field's script type overrides the field:
    // "density", "friction", "restitution" (numbers), "is_trigger" (a boolean), "group_index",
    // "collision_categories", "collision_mask" and "tag" (numbers, truncated).
    void readTable(const krlb::Ref& table);

    float density = 0.0F;
    float friction = 0.2F;
    float restitution = 0.0F;
    bool is_trigger = false;
    std::int32_t group_index = 0;
    std::int32_t collision_categories = 1;
    std::int32_t collision_mask = 1;
    std::int32_t tag = 0;
};

}  // namespace engine::hydra::box2d
