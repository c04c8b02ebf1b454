#pragma once
// A created world with a Box2D component system beside a VM in which the value types are bound (for
// bodies and colliders made from script tables). The world goes before the VM.

#include <functional>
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
#include "engine/hydra/box2d/CollisionEnd.h"
#include "engine/hydra/box2d/CollisionStart.h"
#include "engine/hydra/box2d/CollisionStay.h"
#include "engine/hydra/box2d/JointBroke.h"
#include "engine/hydra/box2d/RigidBody.h"
#include "engine/hydra/box2d/TriggerCancel.h"
#include "engine/hydra/box2d/TriggerEnter.h"
#include "engine/hydra/box2d/TriggerExit.h"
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

// Notes every collision and trigger message its object receives in `log`, as
// "<name>:<start|stay|end|enter|exit|cancel>:<the other object's label, or gone>", keeps the point
// messages' details, and then runs its hook. Registered with the world's default system by
// PhysicsTest.
class ContactRecorder : public engine::hydra::Component {
    KR_CLASS(ContactRecorder, engine::hydra::Component)

    struct Point {
        bool start = false;
        std::string other;
        engine::hydra::box2d::Collider collider;
        engine::hydra::box2d::Collider owned_collider;
        Vector2<float> position;
        Vector2<float> normal;
        float approach_velocity = 0.0F;
    };

    static void registerMessageHandlers(std::vector<engine::hydra::MessageHandlerEntry>& out);
    void onStart(const engine::hydra::box2d::CollisionStart& message);
    void onStay(const engine::hydra::box2d::CollisionStay& message);
    void onEnd(const engine::hydra::box2d::CollisionEnd& message);
    void onEnter(const engine::hydra::box2d::TriggerEnter& message);
    void onExit(const engine::hydra::box2d::TriggerExit& message);
    void onCancel(const engine::hydra::box2d::TriggerCancel& message);

    std::string name;
    std::vector<std::string>* log = nullptr;
    std::vector<Point> points;
    // The end messages' colliders were valid when they came.
    std::vector<bool> endCollidersValid;
    std::function<void(ContactRecorder& self, const engine::hydra::Message& message)> hook;

private:
    void note(const char* kind, const engine::hydra::GameObjectHandle& other,
              const engine::hydra::Message& message);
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

    // A new root object labelled `label` with a basic physics component of `type` and one box
    // collider of `size` (of the given filter and sensor flag, density 1) centred on its origin.
    engine::hydra::box2d::BasicPhysicsComponent* makeBox(const std::string& label,
                                                         const Vector2<float>& position,
                                                         const Vector2<float>& size, std::int32_t type,
                                                         bool trigger = false, std::int32_t categories = 1,
                                                         std::int32_t mask = 1);
    // A recorder on the object, noting into `contactLog`.
    ContactRecorder* record(engine::hydra::GameObject* object, const std::string& name);

    static engine::hydra::box2d::BodyDef dynamicDef();
    static engine::hydra::box2d::BodyDef defOfType(std::int32_t type);

    std::vector<std::string> contactLog;

    std::unique_ptr<engine::hydra::World> world;
    engine::hydra::Box2DComponentSystem* physics = nullptr;
};

}  // namespace kr::test
