#pragma once
// Where and how two colliders met, as the objects of a contact are told: the world contact point, the
// contact's normal and the speed at which the two surfaces approached there when the point appeared
// (0 for a point that persists). The normal is stored as Box2D gives it, from the pair's first
// collider towards its second; the copy sent to the second object is flipped, so that the normal read
// always points from the receiver towards the other object.

#include "engine/math/Vector2.h"

namespace engine::hydra::box2d {

class Collision {
public:
    Collision() = default;
    Collision(const Vector2<float>& position, const Vector2<float>& normal, bool flip, float approachVelocity)
        : m_position(position), m_normal(normal), m_flip(flip), m_approach_velocity(approachVelocity) {}

    [[nodiscard]] const Vector2<float>& getPosition() const { return m_position; }
    // From the receiver towards the other object.
    [[nodiscard]] Vector2<float> getNormal() const { return m_flip ? -m_normal : m_normal; }
    [[nodiscard]] bool isFlipped() const { return m_flip; }
    [[nodiscard]] float getApproachVelocity() const { return m_approach_velocity; }

private:
    Vector2<float> m_position;
    Vector2<float> m_normal;
    bool m_flip = false;
    float m_approach_velocity = 0.0F;
};

}  // namespace engine::hydra::box2d
