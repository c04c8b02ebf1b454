#pragma once
// Moves the object that carries the game's camera. `setup` places it at its depth and tilts it
// slightly down, `enterIntro` jumps it to the intro position, and `activate` makes it follow a
// target: every fixed step a damped spring (semi-implicit Euler) pulls the camera's x and y toward
// the target's local position plus an offset, while the depth stays fixed. A target that is gone
// leaves the spring pulling toward the last goal. `shake` kicks the vertical spring velocity.
//
// A target that lives without a transform has no position to follow: the camera then stops
// following (one diagnostic), as it does when its own transform has been taken away.

#include <vector>

#include "engine/hydra/GameObjectHandle.h"
#include "engine/hydra/LuaBehavior.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine::hydra {
class TransformComponent;
struct MessageHandlerEntry;
}  // namespace engine::hydra

namespace game {

class NativeCameraComponent : public engine::hydra::LuaBehavior {
    KR_CLASS(NativeCameraComponent, engine::hydra::LuaBehavior)

    // Spring constants of `activate`: soft, then firm.
    static constexpr float kSoftStiffness = 20.0F;
    static constexpr float kSoftDamping = 4.0F;
    static constexpr float kFirmStiffness = 100.0F;
    static constexpr float kFirmDamping = 20.0F;
    static constexpr float kProcessingDelay = 0.016F;

    NativeCameraComponent() = default;
    ~NativeCameraComponent() override = default;

    void attached(const engine::class_base* initialData) override;
    void process(float dt) override;

    void setup(float distance, const Vector3<float>& baseOffset);
    void enterIntro();
    void activate(const engine::hydra::GameObjectHandle& target, const Vector2<float>& targetOffset,
                  bool soft);
    void removeTarget();
    void deactivate();
    void reactivate();
    void shake();

    [[nodiscard]] float getDistance() const { return m_distance; }
    [[nodiscard]] const Vector3<float>& getBaseOffset() const { return m_base_offset; }
    [[nodiscard]] const Vector2<float>& getVelocity() const { return m_velocity; }
    [[nodiscard]] const Vector2<float>& getGoal() const { return m_goal; }
    [[nodiscard]] float getStiffness() const { return m_stiffness; }
    [[nodiscard]] float getDamping() const { return m_damping; }
    [[nodiscard]] const engine::hydra::GameObjectHandle& getTarget() const { return m_target; }
    [[nodiscard]] const Vector2<float>& getTargetOffset() const { return m_target_offset; }
    [[nodiscard]] bool isActive() const { return m_active; }

private:
    // The cached transform while it is still the object's; null once it has been removed.
    [[nodiscard]] engine::hydra::TransformComponent* transform() const;
    void reportOnce(const char* what);

    float m_distance = 0.0F;
    Vector3<float> m_base_offset;
    Vector2<float> m_velocity;
    Vector2<float> m_goal;
    float m_stiffness = 0.0F;
    float m_damping = 0.0F;
    engine::hydra::GameObjectHandle m_target;
    Vector2<float> m_target_offset;
    engine::hydra::TransformComponent* m_transform = nullptr;
    bool m_active = false;
    bool m_reported = false;
};

}  // namespace game
