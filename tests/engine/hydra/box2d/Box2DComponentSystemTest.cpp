#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <box2d/b2_body.h>
#include <box2d/b2_joint.h>
#include <box2d/b2_world.h>
#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/DefaultComponentSystem.h"
#include "engine/hydra/box2d/Box2DComponentSystem.h"
#include "engine/hydra/box2d/Collider.h"
#include "engine/hydra/box2d/CompositePhysicsComponent.h"
#include "engine/hydra/box2d/Joint.h"
#include "engine/hydra/box2d/JointRecord.h"
#include "tests/engine/hydra/box2d/PhysicsFixture.h"
#include "tests/support/Python.h"

namespace kr::test {
namespace {

using namespace engine::hydra;
using box2d::BodyDef;
using box2d::ColliderDef;
using box2d::Joint;
using box2d::JointBreakability;
using box2d::RigidBody;

using Box2DComponentSystemTest = PhysicsTest;

TEST_F(Box2DComponentSystemTest, RunsItsPhasesAndMakesOnlyPhysicsComponents) {
    std::vector<UpdatePhase> phases;
    physics->getUpdatePhases(phases);
    EXPECT_EQ(phases, (std::vector<UpdatePhase>{{1, 100}, {75, 100}, {85, 100}, {150, 100}, {255, 100}}));
    std::vector<const engine::casting::class_info*> types;
    physics->getComponentTypes(types);
    EXPECT_EQ(types, (std::vector<const engine::casting::class_info*>{
                         &box2d::BasicPhysicsComponent::staticClassInfo(),
                         &box2d::CompositePhysicsComponent::staticClassInfo()}));
    ASSERT_NE(physics->getBox2DWorld(), nullptr);

    const dbg::PrintCapture prints;
    EXPECT_EQ(physics->createComponent(TransformComponent::staticClassInfo()), nullptr);
    EXPECT_EQ(physics->createComponent(box2d::PhysicsComponent::staticClassInfo()), nullptr) << "abstract";
    EXPECT_TRUE(
        prints.contains("Box2DComponentSystem::createComponent - WARNING - "
                        "engine::hydra::TransformComponent is no physics component class"));
    EXPECT_EQ(physics->getPhysicsComponentCount(), 0);
}

TEST_F(Box2DComponentSystemTest, GravityIsKeptWithTheBox2DWorld) {
    EXPECT_EQ(physics->getGravity(), (Vector2<float>{0.0F, -9.8F}));
    physics->setGravity({1.0F, -2.0F});
    EXPECT_EQ(physics->getGravity(), (Vector2<float>{1.0F, -2.0F}));
    EXPECT_EQ(physics->getBox2DWorld()->GetGravity(), b2Vec2(1.0F, -2.0F));
    physics->setGravity({std::numeric_limits<float>::quiet_NaN(), 0.0F});
    EXPECT_EQ(physics->getGravity(), (Vector2<float>{1.0F, -2.0F}))
        << "a gravity that is not finite is refused";
}

// Box2D's integrator, step by step in single precision, as its island solver runs it for a body alone:
// v += h * invMass * (gravityScale * mass * g); v *= 1 / (1 + h * damping); c += h * v (and the
// same for the angle without a torque). The mass is the circle's density * pi * r * r.
TEST_F(Box2DComponentSystemTest, FallingBodyMovesItsObjectAsBox2DsIntegratorPutsIt) {
    constexpr int kSteps = 90;
    BodyDef def = dynamicDef();
    def.linear_velocity = {0.7F, 2.0F};
    def.angular_velocity = 1.5F;
    def.linear_damping = 0.1F;
    def.angular_damping = 0.2F;
    box2d::BasicPhysicsComponent* const component = makeBody({1.0F, 5.0F}, def, 0.25F);
    ColliderDef collider;
    collider.density = 1.3F;
    RigidBody body = component->getBody();
    ASSERT_TRUE(body.createCircleCollider(collider, 0.5F, {}).isValid());
    TransformComponent* const transform = component->getGameObjectPointer()->getTransformComponent();
    transform->setLocalPosition({1.0F, 5.0F, 3.0F});

    std::ostringstream got;
    got.precision(9);
    for (int i = 0; i < kSteps; ++i) {
        steps(1);
        const Vector3<float>& p = transform->getLocalPosition();
        const Vector4<float>& q = transform->getOrientation();
        got << p.x << ' ' << p.y << ' ' << p.z << ' ' << q.z << ' ' << q.w << '\n';
    }
    const std::string expected = runPython(R"(
import numpy as np
f = np.float32
h = f(1) / f(30)
mass = f(1.3) * f(3.14159265359) * f(0.5) * f(0.5)
inv_mass = f(1) / mass
g = [f(0), f(-9.8)]
v = [f(0.7), f(2.0)]
w = f(1.5)
c = [f(1), f(5)]
a = f(0.25)
for step in range()" + std::to_string(kSteps) +
                                           R"():
    s = h * inv_mass
    gm = f(1) * mass
    v = [v[i] + s * (gm * g[i] + f(0)) for i in range(2)]
    v = [x * (f(1) / (f(1) + h * f(0.1))) for x in v]
    w = w * (f(1) / (f(1) + h * f(0.2)))
    c = [c[i] + h * v[i] for i in range(2)]
    a = a + h * w
    print('%.9g %.9g 3 %.9g %.9g' % (c[0], c[1], np.sin(a * f(0.5)), np.cos(a * f(0.5))))
)");
    std::istringstream gotLines(got.str());
    std::istringstream expectedLines(expected);
    int step = 0;
    for (std::string a, b; std::getline(expectedLines, b); ++step) {
        ASSERT_TRUE(std::getline(gotLines, a)) << "step " << step;
        std::istringstream ga(a);
        std::istringstream gb(b);
        for (int k = 0; k < 5; ++k) {
            double x = 0;
            double y = 0;
            ga >> x;
            gb >> y;
            EXPECT_NEAR(x, y, 2e-6 * std::max(1.0, std::fabs(y))) << "step " << step + 1 << ", value " << k;
        }
    }
    EXPECT_EQ(step, kSteps);
    EXPECT_LT(transform->getLocalPosition().y, -20.0F) << "it fell";
}

TEST_F(Box2DComponentSystemTest, KinematicBodyFollowsItsObject) {
    BodyDef def;
    def.body_type = BodyDef::kKinematic;
    box2d::BasicPhysicsComponent* const moved = makeBody({2.0F, 1.0F}, def);
    def.initially_awake = false;
    box2d::BasicPhysicsComponent* const still = makeBody({-2.0F, 1.0F}, def);
    TransformComponent* const transform = moved->getGameObjectPointer()->getTransformComponent();

    steps(1);
    transform->setLocalPosition({2.5F, 1.0F, 0.0F});
    transform->setEulerOrientation({0.0F, 0.0F, 0.3F});
    steps(1);
    const float rate = world->getOneOverDt();
    EXPECT_FLOAT_EQ(moved->getLinearVelocity().x, 15.0F) << "0.5 units in a step of 1/30 s";
    EXPECT_FLOAT_EQ(moved->getLinearVelocity().y, 0.0F);
    EXPECT_NEAR(moved->getAngularVelocity(), 2.0F * std::sin(0.15F) * rate, 1e-4F);
    EXPECT_NEAR(moved->getBody().getPosition().x, 2.5F, 1e-5F);
    EXPECT_NEAR(moved->getBody().getRotation(), 2.0F * std::sin(0.15F), 1e-5F);
    EXPECT_NEAR(transform->getLocalPosition().x, 2.5F, 1e-5F) << "the object takes the body's place";

    EXPECT_FALSE(still->getBody().isAwake()) << "an unmoved kinematic body is not woken";
    EXPECT_EQ(still->getLinearVelocity(), (Vector2<float>{}));

    // Not moved again: the velocity that brought it there is taken back.
    steps(1);
    EXPECT_NEAR(moved->getLinearVelocity().x, 0.0F, 1e-3F);
    EXPECT_NEAR(transform->getLocalPosition().x, 2.5F, 1e-5F);
}

TEST_F(Box2DComponentSystemTest, TeleportedKinematicBodyIsNotDrivenAcrossTheJump) {
    BodyDef def;
    def.body_type = BodyDef::kKinematic;
    box2d::BasicPhysicsComponent* const component = makeBody({0.0F, 0.0F}, def);
    TransformComponent* const transform = component->getGameObjectPointer()->getTransformComponent();
    steps(1);
    transform->teleport({10.0F, 4.0F, 0.0F});
    EXPECT_EQ(component->getBody().getPosition(), (Vector2<float>{10.0F, 4.0F})) << "the body jumps with it";
    steps(1);
    EXPECT_EQ(component->getLinearVelocity(), (Vector2<float>{}));
    EXPECT_EQ(transform->getLocalPosition(), (Vector3<float>{10.0F, 4.0F, 0.0F}));
}

TEST_F(Box2DComponentSystemTest, StaticBodiesLeaveTheirObjectsAlone) {
    box2d::BasicPhysicsComponent* const component = makeBody({1.0F, 2.0F}, BodyDef());
    TransformComponent* const transform = component->getGameObjectPointer()->getTransformComponent();
    transform->setLocalPosition({7.0F, 8.0F, 9.0F});
    steps(2);
    EXPECT_EQ(transform->getLocalPosition(), (Vector3<float>{7.0F, 8.0F, 9.0F}));
    EXPECT_EQ(component->getBody().getPosition(), (Vector2<float>{1.0F, 2.0F}));
}

// A ball held at its centre by a pivot on a static body: the joint's reaction is the ball's weight,
// m * g upwards, and its torque 0.
class BreakableJointTest : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        anchor = makeBody({0.0F, 0.0F}, BodyDef())->getBody();
        ball = makeBall({0.0F, 0.0F}, 0.5F, 2.0F);
        weight = ball.getMass() * 9.8F;
        for (const char* name : {"anchor", "ball"}) {
            GameObject* const object = (std::string(name) == "anchor" ? anchor : ball).getGameObject().get();
            auto* const listener = object->addComponent<BreakListener>();
            listener->name = name;
            listener->log = &log;
            listeners.push_back(listener);
        }
    }

    Joint pivot(const std::optional<JointBreakability>& breakability) {
        JointBreakability withNote = breakability.value_or(JointBreakability());
        withNote.on_break.connect(
            [this](const Joint& joint) { log.push_back(joint.isValid() ? "callback" : "callback:invalid"); });
        return anchor.createRevoluteJoint(ball, {0.0F, 0.0F}, std::nullopt, std::nullopt,
                                          breakability ? std::optional(withNote) : std::nullopt, false,
                                          "pivot");
    }

    RigidBody anchor;
    RigidBody ball;
    float weight = 0.0F;
    std::vector<std::string> log;
    std::vector<BreakListener*> listeners;
};

TEST_F(BreakableJointTest, BreaksAtItsLimitsAndTellsOnce) {
    struct Case {
        const char* name;
        std::optional<float> force;  // times the weight
        std::optional<float> torque;
        bool breakable;
        bool breaks;
    };
    const float kMax = std::numeric_limits<float>::max();
    const Case cases[] = {
        {"force below the weight", 0.999F, std::nullopt, true, true},
        {"force above the weight", 1.001F, std::nullopt, true, false},
        {"torque limit equal to the torque of 0", std::nullopt, 0.0F, true, true},
        {"default limits", std::nullopt, std::nullopt, true, false},
        {"largest floats", kMax, kMax, true, false},
        {"not breakable", std::nullopt, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        std::optional<JointBreakability> breakability;
        if (c.breakable) {
            breakability.emplace();
            if (c.force) {
                breakability->max_reaction_force = *c.force == kMax ? kMax : *c.force * weight;
            }
            if (c.torque) {
                breakability->max_torque = *c.torque;
            }
        }
        const Joint joint = pivot(breakability);
        ASSERT_TRUE(joint.isValid());
        EXPECT_EQ(joint.isBreakable(), c.breakable);
        const std::int32_t joints = physics->getBox2DWorld()->GetJointCount();
        steps(3);
        if (c.breaks) {
            EXPECT_EQ(log, (std::vector<std::string>{"callback", "anchor:broke", "ball:broke"}))
                << "the signal first, then the message to each object, once";
            EXPECT_TRUE(listeners[0]->jointValidOnDelivery);
            EXPECT_FALSE(joint.isValid());
            EXPECT_EQ(physics->getBox2DWorld()->GetJointCount(), joints - 1);
        } else {
            EXPECT_TRUE(log.empty());
            EXPECT_TRUE(joint.isValid());
            EXPECT_EQ(physics->getBox2DWorld()->GetJointCount(), joints);
            EXPECT_NEAR(joint.getRecord()->m_primary->GetReactionForce(world->getOneOverDt()).y, weight,
                        1e-4F * weight);
        }
        // The next case on a fresh pivot, the old one gone as a broken one goes.
        if (joint.isValid()) {
            b2Joint* const primary = joint.getRecord()->m_primary;
            physics->SayGoodbye(primary);
            physics->getBox2DWorld()->DestroyJoint(primary);
        }
        ball.setTransform({0.0F, 0.0F}, 0.0F);
        ball.setLinearVelocity({0.0F, 0.0F});
    }
    EXPECT_EQ(physics->getJointRecordCount(), 0);
}

TEST_F(BreakableJointTest, JointsOfADisabledBodyAreNotTested) {
    ball.getBox2DBody()->SetEnabled(false);
    JointBreakability fragile;
    fragile.max_torque = 0.0F;
    const Joint joint = pivot(fragile);
    steps(2);
    EXPECT_TRUE(joint.isValid());
    EXPECT_TRUE(log.empty());
}

TEST_F(BreakableJointTest, CallbackThatDestroysABodyEndsTheBreakQuietly) {
    JointBreakability fragile;
    fragile.max_torque = 0.0F;
    Joint kept = pivot(fragile);
    kept.getOnBreak()->connect([this](const Joint& /*joint*/) {
        log.emplace_back("callback");
        ball.getGameObject().get()->destroy();
    });
    steps(2);
    EXPECT_EQ(log, (std::vector<std::string>{"callback"})) << "the record went with the body";
    EXPECT_FALSE(kept.isValid());
    EXPECT_EQ(physics->getJointRecordCount(), 0);
    EXPECT_EQ(physics->getBox2DWorld()->GetJointCount(), 0);
}

TEST_F(Box2DComponentSystemTest, DestroyingABodyDestroysItsJointsAndCollidersAndEmptiesTheirHandles) {
    const RigidBody ground = makeBody({0.0F, -5.0F}, BodyDef())->getBody();
    RigidBody a = makeBall({0.0F, 0.0F});
    RigidBody b = makeBall({3.0F, 0.0F});
    const Joint revolute =
        a.createRevoluteJoint(b, {1.5F, 0.0F}, std::nullopt, std::nullopt, std::nullopt, false, "r");
    const Joint spring = a.createSpringJoint(b, box2d::JointSoftness(), std::nullopt, false, "s");
    const Joint weld = a.createWeldJoint(ground, std::nullopt, std::nullopt, false, "w");
    const Joint kept =
        b.createDistanceJoint(ground, {3.0F, 0.0F}, {0.0F, -5.0F}, std::nullopt, std::nullopt, false, "d");
    const box2d::Collider collider = a.getColliderByIndex(0);
    const std::vector<RigidBody> copies(3, a);
    const std::vector<Joint> jointCopies(2, spring);
    EXPECT_EQ(physics->getJointRecordCount(), 4);
    EXPECT_EQ(physics->getBox2DWorld()->GetJointCount(), 5) << "the spring is two joints";
    ASSERT_TRUE(collider.isValid());

    a.getGameObject().get()->destroy();
    for (const RigidBody& copy : copies) {
        EXPECT_FALSE(copy.isValid());
    }
    EXPECT_FALSE(a.isValid());
    for (const Joint& joint : {revolute, spring, weld, jointCopies[0], jointCopies[1]}) {
        EXPECT_FALSE(joint.isValid());
        EXPECT_EQ(joint.getType(), box2d::JointKind::Unknown);
        EXPECT_FALSE(joint.getBodyA().isValid());
    }
    EXPECT_FALSE(collider.isValid()) << "the body's colliders went with it";
    EXPECT_EQ(collider.getFriction(), 0.0F);
    EXPECT_TRUE(kept.isValid());
    EXPECT_EQ(physics->getJointRecordCount(), 1);
    EXPECT_EQ(physics->getBox2DWorld()->GetJointCount(), 1);
    EXPECT_EQ(physics->getBox2DWorld()->GetBodyCount(), 2);
    EXPECT_EQ(physics->getBodyCount(), 2);

    steps(2);
    EXPECT_EQ(physics->getPhysicsComponentCount(), 2) << "the destroyed object's component was freed";
    b.getGameObject().get()->removeComponent(
        b.getGameObject().get()->getComponent<box2d::PhysicsComponent>());
    EXPECT_FALSE(kept.isValid());
    EXPECT_FALSE(b.isValid());
    EXPECT_EQ(physics->getJointRecordCount(), 0);
    steps(1);
    EXPECT_EQ(physics->getBodyCount(), 1);
}

TEST_F(Box2DComponentSystemTest, HandlesOutliveTheWorld) {
    RigidBody body = makeBall({0.0F, 0.0F});
    const RigidBody other = makeBall({1.0F, 0.0F});
    Joint joint = body.createWeldJoint(other, std::nullopt, std::nullopt, false, "");
    const box2d::Collider collider = body.getColliderByIndex(0);
    world.reset();
    EXPECT_FALSE(body.isValid());
    EXPECT_FALSE(joint.isValid());
    EXPECT_FALSE(collider.isValid());
    body.applyForce({1.0F, 0.0F});
    joint.setMotorSpeed(1.0F);
}

}  // namespace
}  // namespace kr::test
