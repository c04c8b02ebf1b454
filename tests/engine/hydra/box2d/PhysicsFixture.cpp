#include "tests/engine/hydra/box2d/PhysicsFixture.h"

#include <lua.hpp>

#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/DefaultComponentSystem.h"
#include "engine/hydra/box2d/Collider.h"
#include "engine/hydra/box2d/Joint.h"
#include "engine/lua/ValueTypeBindings.h"

KR_CLASS_IMPL(kr::test::BreakListener, engine::hydra::Component, "test::BreakListener")
KR_CLASS_METADATA(kr::test::BreakListener,
                  engine::hydra::ClassMetadata::forComponent<kr::test::BreakListener>(
                      false, &kr::test::BreakListener::registerMessageHandlers))

KR_CLASS_IMPL(kr::test::ContactRecorder, engine::hydra::Component, "test::ContactRecorder")
KR_CLASS_METADATA(kr::test::ContactRecorder,
                  engine::hydra::ClassMetadata::forComponent<kr::test::ContactRecorder>(
                      false, &kr::test::ContactRecorder::registerMessageHandlers))

namespace kr::test {

using namespace engine::hydra;

void ContactRecorder::registerMessageHandlers(std::vector<MessageHandlerEntry>& out) {
    out.push_back(MessageHandlerEntry::make<ContactRecorder, &ContactRecorder::onStart>());
    out.push_back(MessageHandlerEntry::make<ContactRecorder, &ContactRecorder::onStay>());
    out.push_back(MessageHandlerEntry::make<ContactRecorder, &ContactRecorder::onEnd>());
    out.push_back(MessageHandlerEntry::make<ContactRecorder, &ContactRecorder::onEnter>());
    out.push_back(MessageHandlerEntry::make<ContactRecorder, &ContactRecorder::onExit>());
    out.push_back(MessageHandlerEntry::make<ContactRecorder, &ContactRecorder::onCancel>());
}

void ContactRecorder::note(const char* kind, const GameObjectHandle& other, const Message& message) {
    const GameObject* const object = other.get();
    if (log != nullptr) {
        log->push_back(name + ":" + kind + ":" + (object != nullptr ? object->getLabel() : "gone"));
    }
    if (hook) {
        hook(*this, message);
    }
}

void ContactRecorder::onStart(const box2d::CollisionStart& message) {
    const GameObject* const other = message.getOther().get();
    points.push_back({true, other != nullptr ? other->getLabel() : "gone", message.getCollider(),
                      message.getOwnedCollider(), message.getCollision().getPosition(),
                      message.getCollision().getNormal(), message.getCollision().getApproachVelocity()});
    note("start", message.getOther(), message);
}

void ContactRecorder::onStay(const box2d::CollisionStay& message) {
    const GameObject* const other = message.getOther().get();
    points.push_back({false, other != nullptr ? other->getLabel() : "gone", message.getCollider(),
                      message.getOwnedCollider(), message.getCollision().getPosition(),
                      message.getCollision().getNormal(), message.getCollision().getApproachVelocity()});
    note("stay", message.getOther(), message);
}

void ContactRecorder::onEnd(const box2d::CollisionEnd& message) {
    endCollidersValid.push_back(message.getCollider().isValid() && message.getOwnedCollider().isValid());
    note("end", message.getOther(), message);
}

void ContactRecorder::onEnter(const box2d::TriggerEnter& message) {
    note("enter", message.getOther(), message);
}

void ContactRecorder::onExit(const box2d::TriggerExit& message) {
    note("exit", message.getOther(), message);
}

void ContactRecorder::onCancel(const box2d::TriggerCancel& message) {
    note("cancel", message.getOther(), message);
}

void BreakListener::registerMessageHandlers(std::vector<MessageHandlerEntry>& out) {
    out.push_back(MessageHandlerEntry::make<BreakListener, &BreakListener::onJointBroke>());
}

void BreakListener::onJointBroke(box2d::JointBroke& message) {
    jointValidOnDelivery = message.getJoint().isValid();
    if (log != nullptr) {
        log->push_back(name + ":broke");
    }
}

void PhysicsTest::SetUp() {
    ScriptFixture::SetUp();
    engine::lua::registerValueTypeBindings(L);
    world = std::make_unique<World>();
    world->initialize();
    world->created();
    physics = static_cast<Box2DComponentSystem*>(
        world->addComponentSystem(std::make_unique<Box2DComponentSystem>()));
    world->getComponentSystem<DefaultComponentSystem>()->addComponentType<BreakListener>();
    world->getComponentSystem<DefaultComponentSystem>()->addComponentType<ContactRecorder>();
}

void PhysicsTest::TearDown() {
    world.reset();
    ScriptFixture::TearDown();
}

krlb::Ref PhysicsTest::table(const std::string& code) {
    EXPECT_EQ(run("t = " + code), "");
    lua_getglobal(L, "t");
    krlb::Ref ref = krlb::Ref::fromStack(L, -1);
    lua_pop(L, 1);
    return ref;
}

void PhysicsTest::steps(int count) {
    for (int i = 0; i < count; ++i) {
        const std::uint32_t before = world->getGameFrame();
        world->tick(world->getDt());
        ASSERT_EQ(world->getGameFrame(), before + 1) << "one step per frame";
    }
}

GameObject* PhysicsTest::makeObject(const Vector2<float>& position, float angle) {
    GameObject* const object = world->createGameObject().get();
    TransformComponent* const transform = object->ensureTransform();
    transform->setLocalPosition({position.x, position.y, 0.0F});
    transform->setEulerOrientation({0.0F, 0.0F, angle});
    return object;
}

box2d::BasicPhysicsComponent* PhysicsTest::makeBody(const Vector2<float>& position, const box2d::BodyDef& def,
                                                    float angle) {
    return makeObject(position, angle)->addComponent<box2d::BasicPhysicsComponent>(&def);
}

box2d::RigidBody PhysicsTest::makeBall(const Vector2<float>& position, float radius, float density) {
    box2d::RigidBody body = makeBody(position, dynamicDef())->getBody();
    box2d::ColliderDef collider;
    collider.density = density;
    EXPECT_TRUE(body.createCircleCollider(collider, radius, {}).isValid());
    return body;
}

box2d::BasicPhysicsComponent* PhysicsTest::makeBox(const std::string& label, const Vector2<float>& position,
                                                   const Vector2<float>& size, std::int32_t type,
                                                   bool trigger, std::int32_t categories, std::int32_t mask) {
    box2d::BasicPhysicsComponent* const component = makeBody(position, defOfType(type));
    component->getGameObjectPointer()->setLabel(label);
    box2d::ColliderDef collider;
    collider.density = 1.0F;
    collider.is_trigger = trigger;
    collider.collision_categories = categories;
    collider.collision_mask = mask;
    box2d::RigidBody body = component->getBody();
    EXPECT_TRUE(body.createBoxCollider(collider, size, {}, 0.0F).isValid());
    return component;
}

ContactRecorder* PhysicsTest::record(GameObject* object, const std::string& name) {
    auto* const recorder = object->addComponent<ContactRecorder>();
    recorder->name = name;
    recorder->log = &contactLog;
    return recorder;
}

box2d::BodyDef PhysicsTest::defOfType(std::int32_t type) {
    box2d::BodyDef def;
    def.body_type = type;
    return def;
}

box2d::BodyDef PhysicsTest::dynamicDef() {
    box2d::BodyDef def;
    def.body_type = box2d::BodyDef::kDynamic;
    return def;
}

}  // namespace kr::test
