#pragma once
// The homing of a magnetised coin: once `magnetize` names a target, every fixed step closes the gap
// between the coin and the target at 3 units a second, following the target's motion except the part
// of its vertical motion toward the coin's side, and collects the coin (through the coin's
// NativeBox2DCoinComponent) when the gap is below 0.2 or the target is gone.
//
// A coin object without a coin component, and a target that is gone or has no transform when it is
// magnetised, leave the homing idle with one diagnostic.

#include "engine/hydra/GameObjectHandle.h"
#include "engine/hydra/LuaBehavior.h"
#include "engine/math/Vector3.h"

namespace engine::hydra {
class TransformComponent;
}

namespace game {

class NativeBox2DCoinComponent;

class Coin : public engine::hydra::LuaBehavior {
    KR_CLASS(Coin, engine::hydra::LuaBehavior)

    static constexpr float kApproachSpeed = 3.0F;
    static constexpr float kCollectDistance = 0.2F;
    static constexpr float kProcessingDelay = 0.016F;

    Coin() = default;
    ~Coin() override = default;

    void attached(const engine::class_base* initialData) override;
    void process(float dt) override;

    virtual void forceDouble();
    virtual void magnetize(const engine::hydra::GameObjectHandle& target);
    virtual void reassignTarget(const engine::hydra::GameObjectHandle& target);

    [[nodiscard]] const engine::hydra::GameObjectHandle& getTarget() const { return m_target; }
    [[nodiscard]] const Vector3<float>& getOffset() const { return m_offset; }
    [[nodiscard]] const Vector3<float>& getLastTargetPosition() const { return m_last_target_position; }
    [[nodiscard]] bool isDone() const { return m_done; }

private:
    [[nodiscard]] engine::hydra::TransformComponent* transform() const;
    [[nodiscard]] NativeBox2DCoinComponent* coin() const;
    void collect();
    void reportOnce(const char* operation, const char* what);

    engine::hydra::GameObjectHandle m_target;
    Vector3<float> m_offset;
    Vector3<float> m_last_target_position;
    bool m_done = false;
    engine::hydra::TransformComponent* m_transform = nullptr;
    bool m_reported = false;
};

}  // namespace game
