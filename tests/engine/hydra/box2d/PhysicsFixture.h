#pragma once
// A created world with a Box2D component system beside a VM in which the value types are bound (for
// bodies and colliders made from script tables). The world goes before the VM.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/GameObject.h"
#include "engine/hydra/Message.h"
#include "engine/hydra/MessageHandlerEntry.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/World.h"
#include "engine/hydra/box2d/BasicPhysicsComponent.h"
#include "engine/hydra/box2d/BodyDef.h"
#include "engine/hydra/box2d/Box2DComponentSystem.h"
#include "engine/hydra/box2d/ColliderDef.h"
#include "engine/hydra/box2d/JointBroke.h"
#include "engine/hydra/box2d/RigidBody.h"
#include "krlb/Ref.h"
#include "tests/krlb/ScriptFixture.h"

namespace kr::test {

// Notes "<name>:broke" for every JointBroke its object receives; registered with the world's default
// system by PhysicsTest.
class BreakListener : public engine::hydra::Component {
    KR_CLASS(BreakListener, engine::hydra::Component)

    static void registerMessageHandlers(std::vector<engine::hydra::MessageHandlerEntry>& out);
    void onJointBroke(engine::hydra::box2d::JointBroke& message);

    std::string name;
    // The joint the message carried was still valid when the message came.
    bool jointValidOnDelivery = false;
    std::vector<std::string>* log = nullptr;
};

class PhysicsTest : public ScriptFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs "t = <code>" and refers to t.
    krlb::Ref table(const std::string& code);
    // Ticks the world through `count` fixed steps, one frame each.
    void steps(int count);

    // A new root object at `position` (z 0) and Euler z angle `angle`.
    engine::hydra::GameObject* makeObject(const Vector2<float>& position, float angle = 0.0F);
    // A new root object with a basic physics component made from `def`.
    engine::hydra::box2d::BasicPhysicsComponent* makeBody(const Vector2<float>& position,
                                                          const engine::hydra::box2d::BodyDef& def,
                                                          float angle = 0.0F);
    // A dynamic body with a circle collider of `radius` and `density` at its origin.
    engine::hydra::box2d::RigidBody makeBall(const Vector2<float>& position, float radius = 0.5F,
                                             float density = 1.0F);

    static engine::hydra::box2d::BodyDef dynamicDef();

    std::unique_ptr<engine::hydra::World> world;
    engine::hydra::Box2DComponentSystem* physics = nullptr;
};

}  // namespace kr::test
