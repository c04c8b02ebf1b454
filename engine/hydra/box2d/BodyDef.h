#pragma once
// What a physics body is made from: its type, starting velocities, damping and flags, and the tag its
// body record keeps. A component is given one as initial data, or the same keys in a script table;
// composite components take one for each sub-body. The defaults are Box2D's: a static body that may
// sleep, awake, free to rotate and enabled.

#include <cstdint>

#include "engine/core/casting/ClassInfo.h"
#include "engine/math/Vector2.h"

struct b2BodyDef;

namespace krlb {
class Ref;
}

namespace engine::hydra::box2d {

class BodyDef : public class_base {
    KR_CLASS(BodyDef, class_base)

    static constexpr std::int32_t kStatic = 0;
    static constexpr std::int32_t kKinematic = 1;
    static constexpr std::int32_t kDynamic = 2;

    BodyDef() = default;
    BodyDef(const BodyDef&) = default;
    BodyDef& operator=(const BodyDef&) = default;
    ~BodyDef() override = default;

    // Each key of the table that holds a value of the field's script type overrides the field:
    // "body_type" and "tag" (numbers, truncated), "linear_velocity" (a v2f), "angular_velocity",
    // "linear_damping", "angular_damping" (numbers), "auto_lock", "initially_awake",
    // "fixed_rotation", "initially_active" (booleans). Other keys and values are ignored.
    void readTable(const krlb::Ref& table);

    // The Box2D definition of these fields (no bullet, gravity scale 1); position and angle are the
    // caller's. An unknown body type makes a static body, with a diagnostic.
    void toBox2D(b2BodyDef& out) const;

    std::int32_t body_type = kStatic;
    Vector2<float> linear_velocity;
    float angular_velocity = 0.0F;
    float linear_damping = 0.0F;
    float angular_damping = 0.0F;
    // The body may fall asleep.
    bool auto_lock = true;
    bool initially_awake = true;
    bool fixed_rotation = false;
    bool initially_active = true;
    // Kept in 16 bits by the body record.
    std::int32_t tag = 0;
};

}  // namespace engine::hydra::box2d
