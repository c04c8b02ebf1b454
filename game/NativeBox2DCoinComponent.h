#pragma once
// A coin on the course. Attaching it gives the coin its look (by its value and the world's shadow
// mode), a spin that never ends, and a small static sensor; a collector that enters the sensor
// collects it at once, hands it to its magnet (when the collector's magnet is on), or, when the
// collector is the flying boost, flies it to the boost's rider in 0.2 s and collects it there.
// Collecting marks the coin eaten, tells the world's script what it was worth, starts the collect
// effect and destroys the coin's object. The coin passes none of its physics messages to its script.
//
// What the coin relies on is checked where it is used: a coin without an owner's owner gets no
// sensor, and an entering object without the behaviour (or, for the boost, without the rider) the
// coin needs is passed over. Either way the coin says so once. A coin is collected at most once.

#include <vector>

#include "engine/hydra/box2d/Box2DBehavior.h"
#include "engine/math/Vector3.h"
#include "krlb/Ref.h"

namespace engine::hydra {
class TaskComponent;
class TransformComponent;
}  // namespace engine::hydra

namespace game {

class NativeBox2DCoinComponent : public engine::hydra::box2d::Box2DBehavior {
    KR_CLASS(NativeBox2DCoinComponent, engine::hydra::box2d::Box2DBehavior)

    static constexpr float kSensorRadius = 0.1F;
    static constexpr float kFlightSeconds = 0.2F;
    static constexpr float kEffectSeconds = 1.0F;

    NativeBox2DCoinComponent() = default;
    ~NativeBox2DCoinComponent() override = default;

    void attached(const engine::class_base* initialData) override;

    void onCollisionStart(const engine::hydra::box2d::CollisionStart& message) override;
    void onCollisionStay(const engine::hydra::box2d::CollisionStay& message) override;
    void onCollisionEnd(const engine::hydra::box2d::CollisionEnd& message) override;
    void onTriggerEnter(const engine::hydra::box2d::TriggerEnter& message) override;
    void onTriggerCancel(const engine::hydra::box2d::TriggerCancel& message) override;
    void onTriggerExit(const engine::hydra::box2d::TriggerExit& message) override;

    virtual void forceDouble();

    void addCoin();
    void playCollectEffect();

    [[nodiscard]] bool getShadow() const { return m_shadow; }
    [[nodiscard]] float getValue() const { return m_value; }
    [[nodiscard]] float getDoubler() const { return m_doubler; }
    [[nodiscard]] bool isCollected() const { return m_collected; }

private:
    // The cached components while they are still the object's; null once removed.
    [[nodiscard]] engine::hydra::TransformComponent* transform() const;
    [[nodiscard]] engine::hydra::TaskComponent* tasks() const;
    void setLooks();
    void makeSensor();
    void flyTo(const Vector3<float>& target);
    void reportOnce(const char* operation, const char* what);

    engine::hydra::TransformComponent* m_transform = nullptr;
    engine::hydra::TaskComponent* m_tasks = nullptr;
    krlb::Ref m_world_table;
    bool m_shadow = false;
    float m_value = 0.0F;
    float m_doubler = 0.0F;
    bool m_collected = false;
    bool m_reported = false;
};

}  // namespace game
