#pragma once
// The native half of the player's ninja. The player's script table holds the gameplay state and
// decides what a touch does; this half does what must run every fixed step or needs the physics
// world: it asks the script to thrust while the screen is held ("thrust" with dt in states 1 to 3),
// drains the thrust fuel ("m_thrust_juice") by the step, holds the running speed down in state 0,
// and makes structures one-way platforms by switching the categories of colliders 0 and 5 while the
// ninja rises (structures take only category 4). On request it simulates the coming fall and tells
// the script at which depth and after how long the ninja will land ("depthTransition"), or that it
// will not ("predictFall"); the prediction's rays never take the player's own colliders for the
// ground. It also builds the ninja's skinned model in a child object.
//
// The player's object must carry a BasicPhysicsComponent, and the world a Box2DComponentSystem when
// the behaviour is attached. Without them the behaviour idles: the per-step work and the prediction
// are skipped, with one warning for each missing object, and it goes on as soon as they are there.

#include <cstdint>
#include <string>

#include "engine/core/Watched.h"
#include "engine/hydra/LuaBehavior.h"
#include "engine/math/Vector2.h"
#include "krlb/Key.h"

namespace engine::hydra {
class Box2DComponentSystem;
class TransformComponent;
namespace box2d {
class BasicPhysicsComponent;
}
}  // namespace engine::hydra

namespace game {

class NativeNinjaComponent : public engine::hydra::LuaBehavior {
    KR_CLASS(NativeNinjaComponent, engine::hydra::LuaBehavior)

    // Categories of colliders 0 and 5: normal (falling, standing) and while rising.
    static constexpr std::int32_t kNormalCategory0 = 4;
    static constexpr std::int32_t kNormalCategory5 = 32;
    static constexpr std::int32_t kRisingCategory = 8;
    static constexpr float kProcessingDelay = 0.016F;
    static constexpr float kRunSpeedDamping = 0.6F;
    // The prediction's own step and limits.
    static constexpr float kPredictionStep = 0.0333333F;
    static constexpr int kPredictionSteps = 60;
    static constexpr float kPredictionSpeedLimit = 60.0F;
    static constexpr float kLandingLead = 0.1F;
    static constexpr float kShortestLandingTime = 0.05F;
    static constexpr float kModelScale = 0.08707F;
    static constexpr float kModelYaw = 1.5708F;

    NativeNinjaComponent() = default;
    ~NativeNinjaComponent() override = default;

    // Caches the transform (made when missing) and the world's physics system, then takes the
    // script table.
    void attached(const class_base* initialData) override;
    void process(float dt) override;

    // Stores the prediction's gravity (0, gravityY), foot A, foot B (0, footBy) and the running
    // speed cap, and starts the per-step processing.
    void setup(float gravityY, float footAx, float footAy, float footBy, float maxRunSpeed);
    // Spawns a child with the skeleton of `skeletonUri`, drawn with the texture of `textureUri`,
    // and hands both to the script's "assignRenderObjectAndSkeleton".
    virtual void construct(const std::string& textureUri, const std::string& skeletonUri);

    // The rising categories, once.
    void disableTerrainColliders();
    // The normal categories, unless they are in force already and `force` is false.
    void restoreTerrainColliders(bool force);
    void predictLandingDepth();

    [[nodiscard]] bool areTerrainCollidersNormal() const { return m_terrain_colliders_normal; }
    [[nodiscard]] const Vector2<float>& getPredictionGravity() const { return m_prediction_gravity; }
    [[nodiscard]] const Vector2<float>& getFootA() const { return m_foot_a; }
    [[nodiscard]] const Vector2<float>& getFootB() const { return m_foot_b; }
    [[nodiscard]] float getMaxRunSpeed() const { return m_max_run_speed; }

private:
    // The object's physics component, looked up until found; null (with one warning) without.
    [[nodiscard]] engine::hydra::box2d::BasicPhysicsComponent* physics(const char* operation);
    void setTerrainCategories(std::int32_t category0, std::int32_t category5);

    Vector2<float> m_prediction_gravity;
    Vector2<float> m_foot_a;
    Vector2<float> m_foot_b;
    bool m_terrain_colliders_normal = true;
    float m_max_run_speed = 0.0F;
    engine::Watched<engine::hydra::TransformComponent> m_transform;
    engine::hydra::Box2DComponentSystem* m_physics_system = nullptr;
    engine::Watched<engine::hydra::box2d::BasicPhysicsComponent> m_physics;
    // The fields read every step, interned in the table's VM.
    krlb::Key m_state_key;
    krlb::Key m_juice_key;
    krlb::Key m_touching_key;
    bool m_warned_no_physics = false;
    bool m_warned_no_system = false;
};

}  // namespace game
