#pragma once
// The height and depth of the flying boost. Its forward motion (x) comes from elsewhere; each fixed
// step damped springs pull its y and z toward an anchor, the anchor walks along the points of the
// script table's "m_intermediates" as the boost passes them (stiffer springs for descents, softer
// for climbs, stiff ones for the point before a queued exit), and the boost banks with its vertical
// speed. `exitGracefully` leaves the path for a soft rise.
//
// A boost whose transform has been taken away stops (one diagnostic).

#include "engine/hydra/LuaBehavior.h"
#include "engine/math/Vector3.h"

namespace engine::hydra {
class TransformComponent;
}

namespace game {

class FlyingBoost : public engine::hydra::LuaBehavior {
    KR_CLASS(FlyingBoost, engine::hydra::LuaBehavior)

    static constexpr float kRollBase = -0.314F;
    static constexpr float kProcessingDelay = 0.016F;

    FlyingBoost() = default;
    ~FlyingBoost() override = default;

    void attached(const engine::class_base* initialData) override;
    void process(float dt) override;

    virtual void setAnchor(const Vector3<float>& anchor);
    virtual void setSpringProperties(float stiffnessY, float dampingY, float stiffnessZ, float dampingZ);
    virtual void setActive(bool active, bool bankingMode, float heightOffset);
    virtual void queueExit(float x);
    virtual void exitGracefully();

    [[nodiscard]] const Vector3<float>& getVelocity() const { return m_velocity; }
    [[nodiscard]] const Vector3<float>& getAnchor() const { return m_anchor; }
    [[nodiscard]] float getStiffnessY() const { return m_stiffness_y; }
    [[nodiscard]] float getDampingY() const { return m_damping_y; }
    [[nodiscard]] float getStiffnessZ() const { return m_stiffness_z; }
    [[nodiscard]] float getDampingZ() const { return m_damping_z; }
    [[nodiscard]] bool isActive() const { return m_active; }
    [[nodiscard]] bool isExiting() const { return m_exiting; }

private:
    [[nodiscard]] engine::hydra::TransformComponent* transform() const;
    // Moves the anchor to the first point ahead of `x` and picks the springs; nothing when no point
    // lies ahead.
    void walkPath(float x);

    Vector3<float> m_velocity;
    Vector3<float> m_anchor;
    float m_queued_exit_x = 0.0F;
    float m_stiffness_y = 0.0F;
    float m_damping_y = 0.0F;
    float m_stiffness_z = 0.0F;
    float m_damping_z = 0.0F;
    float m_roll_base = 0.0F;
    float m_height_offset = 0.0F;
    bool m_banking_mode = false;
    bool m_exit_queued = false;
    bool m_exiting = false;
    engine::hydra::TransformComponent* m_transform = nullptr;
    bool m_active = false;
    bool m_reported = false;
};

}  // namespace game
