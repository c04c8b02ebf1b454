/*
 * Drives the player's per-step movement rules, forecasts where a fall will end and spawns the
 * player's model. No step runs until setup() makes the first processing request; process() then
 * renews it at its own end. Gameplay fields come from the script table, while movement goes
 * through physics(), whose cached component serves both the step and the forecast. The sign of the
 * vertical velocity selects the collider categories, and m_terrain_colliders_normal remembers the
 * last choice so that they are not rewritten every step. predictLandingDepth() is separate from
 * the step: it simulates on copies of position and velocity and does not move the body.
 */
#include "game/NativeNinjaComponent.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/core/URI.h"
#include "engine/core/dbg/Print.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/World.h"
#include "engine/hydra/box2d/BasicPhysicsComponent.h"
#include "engine/hydra/box2d/Box2DComponentSystem.h"
#include "engine/hydra/box2d/Collider.h"
#include "engine/hydra/box2d/QueryFilter.h"
#include "engine/hydra/box2d/RigidBody.h"
#include "engine/hydra/skeleton/SkeletonComponent.h"
#include "engine/hydra/skeleton/SkeletonRenderComponent.h"
#include "engine/models/SkeletonResource.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureOptions.h"
#include "engine/scene/ScriptHook.h"
#include "krlb/Stack.h"

KR_CLASS_IMPL(game::NativeNinjaComponent, engine::hydra::LuaBehavior, "game::NativeNinjaComponent")
KR_CLASS_METADATA(game::NativeNinjaComponent,
                  engine::hydra::ClassMetadata::forComponent<game::NativeNinjaComponent>(true))

namespace game {

using engine::hydra::box2d::BasicPhysicsComponent;
using engine::hydra::box2d::QueryFilter;
using engine::hydra::box2d::RayCastHit;
using engine::hydra::box2d::RigidBody;

// The keys are made after the base call because they need the VM of the script table, which that
// call takes. process() reads its fields through them, so attachment must come before the first
// step.
void NativeNinjaComponent::attached(const class_base* initialData) {
    if (engine::hydra::GameObject* const object = getGameObjectPointer()) {
        m_transform = engine::Watched<engine::hydra::TransformComponent>(object->ensureTransform());
    }
    if (engine::hydra::World* const world = getWorld()) {
        m_physics_system = world->getComponentSystem<engine::hydra::Box2DComponentSystem>();
    }
    LuaBehavior::attached(initialData);
    if (lua_State* const L = getLua().state()) {
        m_state_key = krlb::Key(L, "m_state");
        m_juice_key = krlb::Key(L, "m_thrust_juice");
        m_touching_key = krlb::Key(L, "m_touching");
    }
}

BasicPhysicsComponent* NativeNinjaComponent::physics(const char* operation) {
    if (BasicPhysicsComponent* const cached = m_physics.get()) {
        return cached;
    }
    const engine::hydra::GameObject* const object = getGameObjectPointer();
    // A failed lookup is not cached, so the next call searches again and finds a component that
    // was added later. A destroyed behaviour gets null even if its object still has one.
    BasicPhysicsComponent* const found =
        object != nullptr && !isDestroyed() ? object->getComponent<BasicPhysicsComponent>() : nullptr;
    if (found == nullptr) {
        if (!m_warned_no_physics) {
            m_warned_no_physics = true;
            dbg::print(
                "NativeNinjaComponent::%s - WARNING - the player's game object has no physics "
                "component; the ninja idles until it has one",
                operation);
        }
        return nullptr;
    }
    m_physics = engine::Watched<BasicPhysicsComponent>(found);
    return found;
}

void NativeNinjaComponent::setup(float gravityY, float footAx, float footAy, float footBy,
                                 float maxRunSpeed) {
    // Both feet are offsets from the body's position. Foot A can land on whatever the ray filter
    // accepts, foot B only on ziplines, so the two are not interchangeable.
    m_prediction_gravity = {0.0F, gravityY};
    m_foot_a = {footAx, footAy};
    m_foot_b = {0.0F, footBy};
    m_max_run_speed = maxRunSpeed;
    requestProcessing(kProcessingDelay);
}

void NativeNinjaComponent::process(float dt) {
    // The three fields are read once, before the script is called. The checks below therefore use
    // the values from the start of the step, even if "thrust" changes them.
    const krlb::Ref& table = getLua();
    int state = 0;
    float juice = 0.0F;
    bool touching = false;
    (void)table.get(state, m_state_key);
    (void)table.get(juice, m_juice_key);
    (void)table.get(touching, m_touching_key);

    BasicPhysicsComponent* const body = physics("process");
    if (body != nullptr) {
        const Vector2<float> v = body->getLinearVelocity();
        if (touching && state >= 1 && state <= 3) {
            engine::callScriptFunction(table, "thrust", dt);
        }
        // Fuel drains by elapsed time, whether or not the screen is touched. The last drain may
        // end just below zero: 0.01 left and a step of 0.016 give -0.006, and after that the field
        // is left alone.
        if (juice > 0.0F) {
            table.set("m_thrust_juice", juice - dt);
        }
        // The hook may have destroyed the player; the velocity read before it still decides.
        if (state == 0 && v.x > m_max_run_speed && m_physics.get() != nullptr) {
            // The cap is soft: above it the speed shrinks by a fraction each step instead of being
            // cut to the limit. With a dt of 0.016 the factor is 0.9904, so 10 becomes 9.904. The
            // vertical speed is set to zero at the same time.
            m_physics.get()->setLinearVelocity({(1.0F - kRunSpeedDamping * dt) * v.x, 0.0F});
        }
        // A vertical speed of exactly zero, as when standing, counts as not rising and brings the
        // normal categories back.
        if (v.y > 0.0F) {
            disableTerrainColliders();
        } else {
            restoreTerrainColliders(false);
        }
    }
    // Requested even when there was no physics component, so that later steps can look for it
    // again.
    requestProcessing(kProcessingDelay);
}

void NativeNinjaComponent::setTerrainCategories(std::int32_t category0, std::int32_t category5) {
    const BasicPhysicsComponent* const body = physics("setTerrainCategories");
    if (body == nullptr) {
        return;
    }
    // Colliders are addressed by position, so the body needs at least six of them, created in an
    // order that keeps the terrain ones at 0 and 5.
    const RigidBody& rigid = body->getBody();
    rigid.getColliderByIndex(0).setCollisionCategory(category0);
    rigid.getColliderByIndex(5).setCollisionCategory(category5);
}

void NativeNinjaComponent::disableTerrainColliders() {
    if (!m_terrain_colliders_normal) {
        return;
    }
    setTerrainCategories(kRisingCategory, kRisingCategory);
    m_terrain_colliders_normal = false;
}

// `force` writes the categories even when the flag already says normal, for use when the colliders
// may no longer match it.
void NativeNinjaComponent::restoreTerrainColliders(bool force) {
    if (!force && m_terrain_colliders_normal) {
        return;
    }
    setTerrainCategories(kNormalCategory0, kNormalCategory5);
    m_terrain_colliders_normal = true;
}

// Steps both feet along one shared ballistic path and casts a ray over each step's movement until
// something is hit. Exactly one hook follows a completed simulation: "depthTransition" on a hit,
// "predictFall" otherwise.
void NativeNinjaComponent::predictLandingDepth() {
    BasicPhysicsComponent* const body = physics("predictLandingDepth");
    if (body == nullptr) {
        return;
    }
    if (m_physics_system == nullptr) {
        if (!m_warned_no_system) {
            m_warned_no_system = true;
            dbg::print(
                "NativeNinjaComponent::predictLandingDepth - WARNING - the world had no Box2D "
                "component system when the ninja was attached; nothing is predicted");
        }
        return;
    }
    const krlb::Ref& table = getLua();
    const float dt = kPredictionStep;
    const QueryFilter filter{false, 0xffff, false, true};
    // The simulated flight may pass back through where the body stands now: its own colliders are
    // never the ground.
    const RigidBody& self = body->getBody();
    const Vector2<float> origin = body->getBody().getPosition();
    Vector2<float> a = origin + m_foot_a;
    Vector2<float> b = origin + m_foot_b;
    Vector2<float> v = body->getLinearVelocity();
    float t = 0.0F;
    for (int step = 0; step < kPredictionSteps; ++step) {
        // Velocity is advanced first and the feet then move with the new value. With gravity -30
        // and a start at rest, the first step reaches -1 and lowers the feet by about 0.033.
        Vector2<float> next = v + m_prediction_gravity * dt;
        const Vector2<float> nextA = a + next * dt;
        const Vector2<float> nextB = b + next * dt;
        const float speedSquared = next.lengthSqrd();
        if (speedSquared > kPredictionSpeedLimit * kPredictionSpeedLimit) {
            // Scales the vector down, keeping its direction: (0, -80) is multiplied by 0.75 and
            // becomes (0, -60). The feet positions above were computed before this, so the limit
            // acts from the following step on.
            next *= kPredictionSpeedLimit / std::sqrt(speedSquared);
        }
        // Tests the velocity at the start of the step, so the climbing part of a jump casts no
        // rays and cannot land on a platform it passes from below.
        if (v.y < 0.0F) {
            std::optional<RayCastHit> landing = m_physics_system->rayCastFindClosest(a, nextA, filter, self);
            if (!landing) {
                std::optional<RayCastHit> side = m_physics_system->rayCastFindClosest(b, nextB, filter, self);
                const engine::hydra::GameObject* const hitObject =
                    side ? side->collider.getGameObject().get() : nullptr;
                // Foot B is tried only when foot A hits nothing, and its hit counts only on an
                // object labelled "zipline".
                if (hitObject != nullptr && hitObject->getLabel() == "zipline") {
                    landing = side;
                }
            }
            if (landing) {
                const engine::hydra::GameObject* const ground = landing->collider.getGameObject().get();
                const engine::hydra::TransformComponent* const groundTransform =
                    ground != nullptr ? ground->getTransformComponent() : nullptr;
                // The depth is the ground object's local z, or 0 without a transform. For a block
                // that Structure built with depthIndex 3 it is 2 - 3 = -1.
                const float depth = groundTransform != nullptr ? groundTransform->getLocalPosition().z : 0.0F;
                // The hit's t is the fraction of the step travelled, and the lead makes the
                // transition end before touchdown. A hit halfway through the step that starts at
                // 0.5 s gives 0.5 + 0.0167 - 0.1, about 0.417 s; a hit in the first steps would go
                // negative and is raised to 0.05.
                const float time = std::max(t + landing->t * dt - kLandingLead, kShortestLandingTime);
                engine::callScriptFunction(table, "depthTransition", depth, time);
                table.set("m_depth_anticipated", true);
                table.set("m_fall_velocity", v);
                return;
            }
        }
        t += dt;
        a = nextA;
        b = nextB;
        v = next;
    }
    // Reached after 60 steps, about 2 seconds of flight, without a landing. The stored velocity is
    // the one at the end of the simulation, and both fields are set before the hook so that the
    // script can read them there.
    table.set("m_depth_anticipated", true);
    table.set("m_fall_velocity", v);
    engine::callScriptFunction(table, "predictFall");
}

void NativeNinjaComponent::construct(const std::string& textureUri, const std::string& skeletonUri) {
    engine::hydra::GameObject* const object = getGameObjectPointer();
    if (object == nullptr || isDestroyed()) {
        return;
    }
    const engine::hydra::GameObjectHandle modelHandle = object->spawn();
    engine::hydra::GameObject* const model = modelHandle.get();
    if (model == nullptr) {
        return;
    }
    model->ensureTransform()->setEulerOrientation({0.0F, kModelYaw, 0.0F});
    const std::shared_ptr<engine::SkeletonResource> skeleton =
        engine::Resources::instance().get<engine::SkeletonResource>(engine::URI(skeletonUri), nullptr,
                                                                    engine::LoadFlags::kBoth);
    auto* const skeletonComponent = model->addComponent<engine::hydra::SkeletonComponent>(skeleton.get());
    auto* const render = model->addComponent<engine::hydra::SkeletonRenderComponent>();
    if (skeletonComponent == nullptr || render == nullptr) {
        dbg::print(
            "NativeNinjaComponent::construct - WARNING - the world makes no skeleton components; "
            "the ninja's model '%s' stays without them",
            skeletonUri.c_str());
    }
    if (render != nullptr) {
        render->setScale({kModelScale, kModelScale, kModelScale});
        render->setTexture(engine::URI(textureUri), engine::TextureOptions{});
    }
    // Called even when a component could not be made, so the script must be ready for a null
    // skeleton component.
    engine::callScriptFunction(getLua(), "assignRenderObjectAndSkeleton", modelHandle, skeletonComponent);
}

}  // namespace game
