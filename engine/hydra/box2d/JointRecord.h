#pragma once
// The record behind one joint (the user data of each of its Box2D joints): the joints it is made of
// (a spring is a distance joint and a prismatic joint, every other kind one joint), its kind, its
// breaking limits and signal, its label and the handles that name it. The Box2D component system
// places it in the world's pool; it lives until Box2D destroys its joints with a body, or until it
// breaks: breaking marks it destroyed at once (every handle reads invalid) and the system destroys
// its joints, and the record, later in the same step.
//
// Box2D's distance joint takes a stiffness and a damping where scripts give a frequency and a damping
// ratio; the record keeps what was given, so that it reads back as given, and converts it for the
// bodies' present masses. A distance joint springs only between a minimum and a maximum length that
// differ, so a soft one has them opened to Box2D's widest, and a rigid one has both at its length.

#include <cstdint>
#include <limits>
#include <string>

#include "engine/hydra/box2d/HandleList.h"
#include "engine/hydra/box2d/JointBreakSignal.h"
#include "engine/hydra/box2d/JointKind.h"

class b2DistanceJoint;
class b2Joint;

namespace engine::hydra {
class World;
}

namespace engine::hydra::box2d {

class Joint;

struct JointRecord {
    // The spring's frequency and damping ratio as given converted to the first distance joint's
    // stiffness and damping, its limits opened for a soft joint (frequency above 0) and closed on
    // the length for a rigid one.
    void applySoftness();
    // Only the stiffness and damping, for masses that may have changed since; the limits and the
    // solver's accumulated impulses stay.
    void refreshStiffness();
    // The first distance joint, or null.
    [[nodiscard]] b2DistanceJoint* distanceJoint() const;
    [[nodiscard]] bool isSoft() const { return m_frequency_hz > 0.0F; }

    b2Joint* m_primary = nullptr;
    b2Joint* m_secondary = nullptr;
    World* m_world = nullptr;
    JointKind m_kind = JointKind::Unknown;
    bool m_destroyed = false;
    bool m_breakable = false;
    bool m_scheduled = false;
    bool m_broken = false;
    // Stored squared, so that the test needs no root.
    float m_max_force_sqrd = std::numeric_limits<float>::infinity();
    float m_max_torque = std::numeric_limits<float>::max();
    float m_start_length = 1.0F;
    float m_frequency_hz = 0.0F;
    float m_damping_ratio = 0.0F;
    TypedCallbackSignal<void(const Joint&)> m_on_break;
    std::string m_label;
    // The live Joint handles.
    detail::HandleList m_handles;
};

}  // namespace engine::hydra::box2d
