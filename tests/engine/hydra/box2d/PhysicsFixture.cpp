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

namespace kr::test {

using namespace engine::hydra;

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

box2d::BodyDef PhysicsTest::dynamicDef() {
    box2d::BodyDef def;
    def.body_type = box2d::BodyDef::kDynamic;
    return def;
}

}  // namespace kr::test
