/*
 * Checks the physics component system against Box2D's own state and against independent
 * calculations: a Python run of the integrator for a falling body, and a double-precision brute
 * force for ray casts and overlap queries. Tests make bodies through the fixture, act on them
 * through handles or through the owning object's transform, advance the world in steps and then
 * read both sides back. The joint-break tests share one log, so the order of callbacks and
 * messages can be compared as a list. The query tests build a seeded random scene and keep a plain
 * description beside each real collider; that scene is not stepped, so the two stay in agreement.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_joint.h>
#include <box2d/b2_world.h>
#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/DefaultComponentSystem.h"
#include "engine/hydra/box2d/Box2DComponentSystem.h"
#include "engine/hydra/box2d/Box2DSkeletonRagdollComponent.h"
#include "engine/hydra/box2d/Collider.h"
#include "engine/hydra/box2d/CompositePhysicsComponent.h"
#include "engine/hydra/box2d/Joint.h"
#include "engine/hydra/box2d/JointRecord.h"
#include "engine/hydra/box2d/QueryFilter.h"
#include "engine/hydra/box2d/RagdollComponent.h"
#include "engine/hydra/box2d/RayCastHit.h"
#include "engine/math/AABB.h"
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

// Both lists are compared as vectors, so the order in which the system reports its phases and
// classes counts as well as their content. The three refused classes must leave nothing behind,
// which the component count of 0 at the end confirms.
TEST_F(Box2DComponentSystemTest, RunsItsPhasesAndMakesOnlyPhysicsComponents) {
    std::vector<UpdatePhase> phases;
    physics->getUpdatePhases(phases);
    EXPECT_EQ(phases, (std::vector<UpdatePhase>{{1, 100}, {75, 100}, {85, 100}, {150, 100}, {255, 100}}));
    std::vector<const engine::casting::class_info*> types;
    physics->getComponentTypes(types);
    EXPECT_EQ(types, (std::vector<const engine::casting::class_info*>{
                         &box2d::BasicPhysicsComponent::staticClassInfo(),
                         &box2d::CompositePhysicsComponent::staticClassInfo(),
                         &box2d::Box2DSkeletonRagdollComponent::staticClassInfo()}));
    ASSERT_NE(physics->getBox2DWorld(), nullptr);

    // The capture has to exist before the calls that print, since the warning is looked up in it
    // afterwards.
    const dbg::PrintCapture prints;
    EXPECT_EQ(physics->createComponent(TransformComponent::staticClassInfo()), nullptr);
    EXPECT_EQ(physics->createComponent(box2d::PhysicsComponent::staticClassInfo()), nullptr) << "abstract";
    EXPECT_EQ(physics->createComponent(box2d::RagdollComponent::staticClassInfo()), nullptr) << "abstract";
    EXPECT_TRUE(
        prints.contains("Box2DComponentSystem::createComponent - WARNING - "
                        "engine::hydra::TransformComponent is no physics component class"));
    EXPECT_EQ(physics->getPhysicsComponentCount(), 0);
}

// Reads the value back both from the system and from the b2World, so a cached copy that drifted
// from Box2D's own gravity would show. The NaN call must leave the previous (1, -2) in force, not
// a half-applied vector with the 0 taken over.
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
    // At 1/30 s a step, 90 steps make 3 s, long enough for rounding differences to build up.
    // Starting at y = 5 with an upward speed of 2, the damped fall ends near y = -30, which the
    // last check bounds loosely at -20.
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
    // The collider has to be there before the first step: the Python side derives the mass from
    // this density and radius, 1.3 * pi * 0.25, or about 1.02.
    ASSERT_TRUE(body.createCircleCollider(collider, 0.5F, {}).isValid());
    TransformComponent* const transform = component->getGameObjectPointer()->getTransformComponent();
    // Box2D has no third axis, so a depth of 3 is given to the object. The script prints a literal
    // 3 in each line, which fails if a step overwrites z.
    transform->setLocalPosition({1.0F, 5.0F, 3.0F});

    std::ostringstream got;
    // Nine significant digits are enough to write a float and read the same value back, so the
    // text adds no error to the comparison.
    got.precision(9);
    for (int i = 0; i < kSteps; ++i) {
        steps(1);
        const Vector3<float>& p = transform->getLocalPosition();
        const Vector4<float>& q = transform->getOrientation();
        got << p.x << ' ' << p.y << ' ' << p.z << ' ' << q.z << ' ' << q.w << '\n';
    }
    // Each operand is wrapped as float32 so that numpy rounds after every operation as
    // single-precision code does. The step count is spliced between two raw literals, giving
    // "range(90):". The script keeps to single quotes because a closing parenthesis followed by a
    // double quote would end the literal early. The object's orientation is a quaternion about z,
    // hence the sine and cosine of half the angle.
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
    // The expected lines drive the loop, and too few lines from the system stop the test at that
    // step. A script that printed nothing would run no comparison at all; the count of steps
    // checked after the loop catches that.
    for (std::string a, b; std::getline(expectedLines, b); ++step) {
        ASSERT_TRUE(std::getline(gotLines, a)) << "step " << step;
        std::istringstream ga(a);
        std::istringstream gb(b);
        for (int k = 0; k < 5; ++k) {
            double x = 0;
            double y = 0;
            ga >> x;
            gb >> y;
            // The tolerance is relative above 1 and absolute below it: 6e-5 at y = -30, but 2e-6
            // for a quaternion part.
            EXPECT_NEAR(x, y, 2e-6 * std::max(1.0, std::fabs(y))) << "step " << step + 1 << ", value " << k;
        }
    }
    EXPECT_EQ(step, kSteps);
    EXPECT_LT(transform->getLocalPosition().y, -20.0F) << "it fell";
}

// A kinematic body is driven by velocity: the step turns the difference between object and body
// into a speed that closes it within that step, so other bodies would meet a moving body and not a
// jump.
TEST_F(Box2DComponentSystemTest, KinematicBodyFollowsItsObject) {
    BodyDef def;
    def.body_type = BodyDef::kKinematic;
    box2d::BasicPhysicsComponent* const moved = makeBody({2.0F, 1.0F}, def);
    // Changing the definition after the first body was made affects just the second one, which
    // starts asleep and whose object is left where it is.
    def.initially_awake = false;
    box2d::BasicPhysicsComponent* const still = makeBody({-2.0F, 1.0F}, def);
    TransformComponent* const transform = moved->getGameObjectPointer()->getTransformComponent();

    // One step with the object in place comes first, so that the velocity read later comes from
    // the move alone.
    steps(1);
    transform->setLocalPosition({2.5F, 1.0F, 0.0F});
    transform->setEulerOrientation({0.0F, 0.0F, 0.3F});
    steps(1);
    const float rate = world->getOneOverDt();
    EXPECT_FLOAT_EQ(moved->getLinearVelocity().x, 15.0F) << "0.5 units in a step of 1/30 s";
    EXPECT_FLOAT_EQ(moved->getLinearVelocity().y, 0.0F);
    // The turn is taken from the quaternion: z is sin(0.15) for an angle of 0.3, and twice that is
    // 0.29888, or about 8.97 per second at 30 steps a second. That is 0.0011 short of 0.3, and the
    // tolerance of 1e-5 on the body's rotation below is tight enough to tell the two apart.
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

// Contrast with setLocalPosition, which the step turns into a velocity. Driven in one step, this
// jump would give (300, 120) units per second; teleport moves the body at once, so the step finds
// no difference left and the velocity is exactly 0.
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

// Nothing passes in either direction: the moved object does not drag the body along, and the step
// does not write the body's place back over the object's. The two therefore stay at different
// positions.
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
    // Both objects get a listener that writes to the same log, so the tests can see the order of
    // the callback and the two messages. The anchor is handled first, which makes listeners[0] the
    // anchor's and listeners[1] the ball's.
    void SetUp() override {
        PhysicsTest::SetUp();
        anchor = makeBody({0.0F, 0.0F}, BodyDef())->getBody();
        ball = makeBall({0.0F, 0.0F}, 0.5F, 2.0F);
        // 9.8 is the size of the world's default gravity. The limits below are multiples of this
        // weight, so a change of the default gravity has to be carried over here.
        weight = ball.getMass() * 9.8F;
        for (const char* name : {"anchor", "ball"}) {
            GameObject* const object = (std::string(name) == "anchor" ? anchor : ball).getGameObject().get();
            auto* const listener = object->addComponent<BreakListener>();
            listener->name = name;
            listener->log = &log;
            listeners.push_back(listener);
        }
    }

    // Connects a logging callback to a copy of the limits and makes the joint from that copy,
    // leaving the caller's limits untouched. Without limits the copy is dropped and the joint is
    // made unbreakable, so nothing can be logged through it. The callback logs a different word
    // when the handle is already empty, which makes a break that destroys the joint too early fail
    // the comparison.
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
    // Not owned: the listeners are components of the two objects, and a pointer is good only while
    // its object lives.
    std::vector<BreakListener*> listeners;
};

// Runs one pivot per case in the same world, so each pass has to end with no joint left and the
// ball back at rest on the anchor.
TEST_F(BreakableJointTest, BreaksAtItsLimitsAndTellsOnce) {
    struct Case {
        const char* name;
        std::optional<float> force;  // times the weight
        std::optional<float> torque;
        bool breakable;
        bool breaks;
    };
    // Used as it is and not as a factor: multiplied by a weight above 1 it would overflow to
    // infinity, and the case would no longer test the largest finite limit.
    const float kMax = std::numeric_limits<float>::max();
    // The first two cases bracket the true reaction to 0.1 percent on either side. The third shows
    // that the limit is inclusive: a torque of 0 reaches a limit of 0 and breaks the joint. A
    // limit left out keeps the default of JointBreakability, which holds in these cases.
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
        // Counted with the new joint included, so a break must show as one fewer.
        const std::int32_t joints = physics->getBox2DWorld()->GetJointCount();
        // The steps after the one that breaks the joint give a repeated report the chance to
        // appear; the log is compared whole and would show it.
        steps(3);
        if (c.breaks) {
            EXPECT_EQ(log, (std::vector<std::string>{"callback", "anchor:broke", "ball:broke"}))
                << "the signal first, then the message to each object, once";
            // The messages are delivered while the joint still exists, so a listener can ask it
            // for its bodies. Once the step is over the handle is empty.
            EXPECT_TRUE(listeners[0]->jointValidOnDelivery);
            EXPECT_FALSE(joint.isValid());
            EXPECT_EQ(physics->getBox2DWorld()->GetJointCount(), joints - 1);
        } else {
            EXPECT_TRUE(log.empty());
            EXPECT_TRUE(joint.isValid());
            EXPECT_EQ(physics->getBox2DWorld()->GetJointCount(), joints);
            // Box2D keeps joint impulses, so the force comes from multiplying by the inverse time
            // step. This also confirms that the surviving joint really carries the weight, without
            // which the limits would prove nothing.
            EXPECT_NEAR(joint.getRecord()->m_primary->GetReactionForce(world->getOneOverDt()).y, weight,
                        1e-4F * weight);
        }
        // The next case on a fresh pivot, the old one gone as a broken one goes.
        if (joint.isValid()) {
            // The pointer is taken first, because the record it comes from goes with SayGoodbye.
            // Box2D calls SayGoodbye when a body's destruction takes a joint along but not from
            // DestroyJoint, so it is called by hand here, while the joint still exists. Skipping
            // it would leave a record that refers to a destroyed joint.
            b2Joint* const primary = joint.getRecord()->m_primary;
            physics->SayGoodbye(primary);
            physics->getBox2DWorld()->DestroyJoint(primary);
        }
        // After a break the ball has been falling freely for the remaining steps. Position and
        // velocity are both reset, since leftover speed would add to the reaction of the next
        // pivot.
        ball.setTransform({0.0F, 0.0F}, 0.0F);
        ball.setLinearVelocity({0.0F, 0.0F});
    }
    // Broken and hand-destroyed joints alike must have given up their records.
    EXPECT_EQ(physics->getJointRecordCount(), 0);
}

// A torque limit of 0 breaks this same pivot when the ball is enabled, so its survival here can
// come only from the disabled body.
TEST_F(BreakableJointTest, JointsOfADisabledBodyAreNotTested) {
    ball.getBox2DBody()->SetEnabled(false);
    JointBreakability fragile;
    fragile.max_torque = 0.0F;
    const Joint joint = pivot(fragile);
    steps(2);
    EXPECT_TRUE(joint.isValid());
    EXPECT_TRUE(log.empty());
}

// The callback pulls the ball, and with it the joint, out from under the break that is being
// reported. The system has to notice that the record is gone before it goes on to the messages:
// the single log entry means that neither object was told, not even the anchor, which is still
// alive.
TEST_F(BreakableJointTest, CallbackThatDestroysABodyEndsTheBreakQuietly) {
    JointBreakability fragile;
    fragile.max_torque = 0.0F;
    Joint kept = pivot(fragile);
    // Connected on the finished joint, through the signal that its record holds, and not on the
    // limits it was made from.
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

// Body a holds three of the four joints, and the distance joint links b to the ground. Destroying
// a must take exactly its own joints: records go from 4 to 1 and Box2D joints from 5 to 1, because
// the spring accounts for two of them.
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
    // Copies of a handle refer to the same body or joint, so all of them must become empty
    // together, not just the one the test goes on using.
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
        // An empty handle still answers: it gives a neutral value, here the unknown type and an
        // empty body, in place of following a pointer to the destroyed joint.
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

    // The body is gone as soon as destroy() returns, as the counts above show, while the component
    // count is read after further steps.
    steps(2);
    EXPECT_EQ(physics->getPhysicsComponentCount(), 2) << "the destroyed object's component was freed";
    // Takes away just the component and leaves the object alive. Its joint and body handles must
    // empty at once, in the same way as when the whole object is destroyed.
    b.getGameObject().get()->removeComponent(
        b.getGameObject().get()->getComponent<box2d::PhysicsComponent>());
    EXPECT_FALSE(kept.isValid());
    EXPECT_FALSE(b.isValid());
    EXPECT_EQ(physics->getJointRecordCount(), 0);
    steps(1);
    // The ground is the one body left.
    EXPECT_EQ(physics->getBodyCount(), 1);
}

// The handles are held by the test and so are still there after the world and its bodies are gone.
// The last two calls have no expectation after them: the test passes by their returning without
// reaching for the freed body or joint.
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

// ---------------------------------------------------------------------------------------------
// Queries against a brute force over every collider

// A collider of the random scene as the brute force sees it, in world coordinates and double
// precision: a circle (centre, radius) or a box (centre, half extents, angle), with what the filter
// tests.
struct Shape {
    bool circle = false;
    double cx = 0;
    double cy = 0;
    double r = 0;   // circle
    double hx = 0;  // box
    double hy = 0;
    double angle = 0;
    // Index into the fixture's list of bodies; the excluded body is given to the brute force in
    // the same form.
    std::int32_t body = 0;
    std::int32_t bodyType = 0;
    // Read from the body once its colliders are made and it may have been put to sleep. It stays
    // right because the query tests run no steps.
    bool awake = false;
    bool sensor = false;
    std::int32_t categories = 1;
    // Ties the description to the real collider: results are matched by this address, and a query
    // with one of the scene's own colliders rebuilds its handle from it.
    b2Fixture* fixture = nullptr;
};

// A pair of doubles that serves for points and directions alike. With doubles the brute force's
// rounding is far below the single-precision error it has to judge.
struct V {
    double x;
    double y;
};

// The point in the box's frame.
V local(const Shape& box, double x, double y) {
    // Shifts to the box's centre and turns by minus its angle. For a box at the origin turned by
    // 90 degrees, the world point (0, 1) becomes (1, 0): it lies along the box's own x axis.
    const double c = std::cos(box.angle);
    const double s = std::sin(box.angle);
    const double dx = x - box.cx;
    const double dy = y - box.cy;
    return {c * dx + s * dy, -s * dx + c * dy};
}

// Signed distance from a point to the shape (negative inside).
double pointDistance(const Shape& shape, double x, double y) {
    if (shape.circle) {
        return std::hypot(x - shape.cx, y - shape.cy) - shape.r;
    }
    const V q = local(shape, x, y);
    // How far the point lies beyond each pair of faces, negative between them. For half extents
    // (1, 0.5), the point (2, 0) gives 1 and -0.5, so the distance is 1. The centre gives -1 and
    // -0.5; nothing is outside, and the larger value, -0.5, is the depth to the nearest face.
    const double dx = std::fabs(q.x) - shape.hx;
    const double dy = std::fabs(q.y) - shape.hy;
    const double outside = std::hypot(std::max(dx, 0.0), std::max(dy, 0.0));
    return outside > 0 ? outside : std::max(dx, dy);
}

// Turns by the box's angle and then shifts, the inverse of local(). The corners come out
// counter-clockwise, starting with the one at positive x and y.
std::vector<V> corners(const Shape& box) {
    const double c = std::cos(box.angle);
    const double s = std::sin(box.angle);
    std::vector<V> out;
    for (const auto& [u, v] : {std::pair{1, 1}, {-1, 1}, {-1, -1}, {1, -1}}) {
        const double x = u * box.hx;
        const double y = v * box.hy;
        out.push_back({box.cx + c * x - s * y, box.cy + s * x + c * y});
    }
    return out;
}

// A separation of the two shapes: positive only when they are apart (then no more than their
// distance), negative when they overlap (then no less in size than the smallest depth along the
// boxes' axes). Boxes by the separating axes, a circle against a box by the distance to its centre.
double separation(const Shape& a, const Shape& b) {
    if (a.circle && b.circle) {
        return std::hypot(a.cx - b.cx, a.cy - b.cy) - a.r - b.r;
    }
    if (a.circle || b.circle) {
        const Shape& circle = a.circle ? a : b;
        const Shape& box = a.circle ? b : a;
        return pointDistance(box, circle.cx, circle.cy) - circle.r;
    }
    // Below any value an axis can give, so the first one replaces it.
    double best = -1e300;
    for (const Shape* axes : {&a, &b}) {
        // Opposite faces share an axis, so two directions per box are enough, four in all.
        for (const double turn : {0.0, std::numbers::pi / 2}) {
            const V n{std::cos(axes->angle + turn), std::sin(axes->angle + turn)};
            double minA = 1e300, maxA = -1e300, minB = 1e300, maxB = -1e300;
            for (const V& p : corners(a)) {
                minA = std::min(minA, p.x * n.x + p.y * n.y);
                maxA = std::max(maxA, p.x * n.x + p.y * n.y);
            }
            for (const V& p : corners(b)) {
                minB = std::min(minB, p.x * n.x + p.y * n.y);
                maxB = std::max(maxB, p.x * n.x + p.y * n.y);
            }
            // The gap along this axis, tried in both orders. If a covers -1 to 1 and b covers 1.5
            // to 3, the two values are 0.5 and -4, so the gap is 0.5. One axis with a positive gap
            // proves the shapes apart, which is why the largest value over the axes is kept.
            best = std::max(best, std::max(minB - maxA, minA - maxB));
        }
    }
    return best;
}

// Where the ray from p to q enters the shape, as a fraction of the way, or none (a ray that starts
// inside never enters).
std::optional<double> entry(const Shape& shape, V p, V q) {
    // Solves for the t at which the point on the ray is one radius from the centre. From (-2, 0)
    // to (2, 0) against a unit circle at the origin, a = 16, b = -16 and c = 3, so the root of the
    // discriminant is 8 and t = (16 - 8) / 32 = 0.25, the point (-1, 0). The end points must
    // differ, since a is a divisor.
    if (shape.circle) {
        const double dx = q.x - p.x, dy = q.y - p.y;
        const double fx = p.x - shape.cx, fy = p.y - shape.cy;
        const double a = dx * dx + dy * dy, b = 2 * (fx * dx + fy * dy),
                     c = fx * fx + fy * fy - shape.r * shape.r;
        const double disc = b * b - 4 * a * c;
        // A negative c means that the ray starts inside the circle, a negative discriminant that
        // its line misses it.
        if (c < 0 || disc < 0) {
            return std::nullopt;
        }
        // The smaller root is the way in; the larger one, the way out, is not wanted. Outside 0 to
        // 1 the circle lies behind the start or beyond the end.
        const double t = (-b - std::sqrt(disc)) / (2 * a);
        return t >= 0 && t <= 1 ? std::optional(t) : std::nullopt;
    }
    const V lp = local(shape, p.x, p.y);
    const V lq = local(shape, q.x, q.y);
    // Cuts the ray against the two strips between opposite faces, in the box's frame. The ray is
    // in the box from the last strip entered to the first one left. With half extents of 1 and a
    // ray from (-3, 0) to (3, 0), the x strip gives 1/3 to 2/3 and the y strip sets no limit, so
    // it enters at 1/3.
    double enter = 0, leave = 1;
    bool inside = true;
    for (int axis = 0; axis < 2; ++axis) {
        const double from = axis == 0 ? lp.x : lp.y;
        const double d = (axis == 0 ? lq.x : lq.y) - from;
        const double h = axis == 0 ? shape.hx : shape.hy;
        inside = inside && std::fabs(from) < h;
        // Parallel to this pair of faces there is nothing to divide by: outside the strip the ray
        // can never hit, inside it the axis sets no limit.
        if (std::fabs(d) < 1e-12) {
            if (std::fabs(from) > h) {
                return std::nullopt;
            }
            continue;
        }
        double t0 = (-h - from) / d, t1 = (h - from) / d;
        // A ray running in the negative direction meets the far face first.
        if (t0 > t1) {
            std::swap(t0, t1);
        }
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
    }
    // An enter still at 0 means that no strip was entered on the way. An enter beyond leave means
    // that the ray is never in both strips at once, or that the box lies behind the start or past
    // the end.
    if (inside || enter > leave || enter <= 0) {
        return std::nullopt;
    }
    return enter;
}

// The rule that a query's filter has to follow, written out independently. One shared bit is
// enough: category 4 passes mask 6 but not mask 3. Sensors are turned away whatever the filter
// says. Body indices start at 0, so an excludedBody of -1 excludes none.
bool acceptedBy(const Shape& shape, const box2d::QueryFilter& filter, std::int32_t excludedBody) {
    return !shape.sensor && (shape.categories & filter.collision_mask) != 0 && shape.body != excludedBody &&
           (!filter.dynamic_bodies_only || shape.bodyType == BodyDef::kDynamic) &&
           (!filter.awake_only || shape.awake);
}

// Box2D keeps each collider's box in the broad phase a tenth of a unit larger on every side than
// the shape's (a box's shape carries a skin of 0.01 besides).
void fatBox(const Shape& shape, double& x0, double& y0, double& x1, double& y1) {
    if (shape.circle) {
        x0 = shape.cx - shape.r;
        x1 = shape.cx + shape.r;
        y0 = shape.cy - shape.r;
        y1 = shape.cy + shape.r;
    } else {
        x0 = y0 = 1e300;
        x1 = y1 = -1e300;
        for (const V& p : corners(shape)) {
            x0 = std::min(x0, p.x - 0.01);
            x1 = std::max(x1, p.x + 0.01);
            y0 = std::min(y0, p.y - 0.01);
            y1 = std::max(y1, p.y + 0.01);
        }
    }
    // This holds for colliders that have stayed where they were made. Box2D also stretches the
    // stored box along the displacement when a body moves, so stepping the scene would break the
    // match.
    x0 -= 0.1;
    y0 -= 0.1;
    x1 += 0.1;
    y1 += 0.1;
}

// The gap between the fat box and the query box (negative when they overlap).
double fatBoxGap(const Shape& shape, double qx0, double qy0, double qx1, double qy1) {
    double x0, y0, x1, y1;
    fatBox(shape, x0, y0, x1, y1);
    // The largest of the four signed gaps, as being apart along one axis is enough to be apart.
    // With a fat box from 0 to 2 in x and a query box from 3 to 5, overlapping in y, the result is
    // 3 - 2 = 1.
    return std::max({qx0 - x1, x0 - qx1, qy0 - y1, y0 - qy1});
}

class PhysicsQueryTest : public PhysicsTest {
protected:
    static constexpr double kMargin = 0.05;  // Box2D's overlap tests count 0.01 of skin on each box

    // Forty bodies of every type and wakefulness, each with one or two colliders: circles and turned
    // boxes, a few of them sensors, in four categories.
    void SetUp() override {
        PhysicsTest::SetUp();
        physics->setGravity({0.0F, 0.0F});
        // A fixed seed repeats the scene from run to run. Each draw shifts all the later ones, so
        // adding or reordering draws gives a different scene and can move the minimum counts that
        // the tests require at their ends.
        std::mt19937 rng(20240611);
        std::uniform_real_distribution<float> place(-10.0F, 10.0F);
        std::uniform_real_distribution<float> unit(0.0F, 1.0F);
        for (std::int32_t i = 0; i < 40; ++i) {
            const std::int32_t type = static_cast<std::int32_t>(rng() % 3);
            BodyDef def = defOfType(type);
            // Braces evaluate their parts from left to right, so x is drawn before y; as function
            // arguments the order would be left open.
            const Vector2<float> at{place(rng), place(rng)};
            const float angle = unit(rng) * 6.0F;
            RigidBody body = makeBody(at, def, angle)->getBody();
            bodies.push_back(body);
            const int count = 1 + static_cast<int>(rng() % 2);
            for (int k = 0; k < count; ++k) {
                ColliderDef collider;
                collider.density = 1.0F;
                collider.is_trigger = unit(rng) < 0.15F;
                // Exactly one of the bits 1, 2, 4 and 8, the same four that the random masks below
                // are made of.
                collider.collision_categories = 1 << (rng() % 4);
                const Vector2<float> centre{unit(rng) - 0.5F, unit(rng) - 0.5F};
                Shape shape;
                shape.body = i;
                shape.bodyType = type;
                shape.sensor = collider.is_trigger;
                shape.categories = collider.collision_categories;
                // Uses the rotation read back from the body, not the angle asked for, so that the
                // description starts from the value the engine works with. The collider's centre
                // is given in the body's frame and has to be turned and then shifted into the
                // world.
                const double c = std::cos(static_cast<double>(body.getRotation()));
                const double s = std::sin(static_cast<double>(body.getRotation()));
                const Vector2<float> origin = body.getPosition();
                shape.cx = origin.x + c * centre.x - s * centre.y;
                shape.cy = origin.y + s * centre.x + c * centre.y;
                box2d::Collider made;
                if (rng() % 2 == 0) {
                    shape.circle = true;
                    // Rounded to float before it is widened again, so the brute force and Box2D
                    // get the very same radius.
                    const float radius = 0.2F + unit(rng) * 0.8F;
                    shape.r = radius;
                    made = body.createCircleCollider(collider, radius, centre);
                } else {
                    const Vector2<float> size{0.3F + unit(rng) * 1.2F, 0.3F + unit(rng) * 1.2F};
                    const float turn = unit(rng) * 3.0F;
                    // The collider takes full sizes, the description half extents.
                    shape.hx = size.x / 2.0;
                    shape.hy = size.y / 2.0;
                    shape.angle = static_cast<double>(body.getRotation()) + turn;
                    made = body.createBoxCollider(collider, size, centre, turn);
                }
                ASSERT_TRUE(made.isValid());
                shape.fixture = made.getFixture();
                shapes.push_back(shape);
            }
            if (type != BodyDef::kStatic && unit(rng) < 0.4F) {
                body.setAwake(false);
            }
            // Has to come after setAwake, and it reads the state back from the body, so the
            // description follows what the system reports and not what the test asked for.
            for (Shape& shape : shapes) {
                if (shape.body == i) {
                    shape.awake = body.isAwake();
                }
            }
        }
    }

    // A collider that is not in the scene gives -1. No expected list contains that, so such a
    // result fails the comparison.
    [[nodiscard]] std::int32_t indexOf(const box2d::Collider& collider) const {
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            if (shapes[i].fixture == collider.getFixture()) {
                return static_cast<std::int32_t>(i);
            }
        }
        return -1;
    }

    // Box2D reports in the order of its tree, so the result is sorted to match the expected list,
    // which is built in ascending order. Duplicates are kept, and a collider reported twice
    // therefore fails.
    [[nodiscard]] std::vector<std::int32_t> sortedIndices(const std::vector<box2d::Collider>& found) const {
        std::vector<std::int32_t> out;
        for (const box2d::Collider& c : found) {
            out.push_back(indexOf(c));
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // 0xffff covers all four categories of the scene. The other masks are random and may be 0,
    // which has to reject everything. Three filters in four ask for high precision.
    box2d::QueryFilter randomFilter(std::mt19937& rng) {
        box2d::QueryFilter filter;
        filter.dynamic_bodies_only = rng() % 4 == 0;
        filter.collision_mask = rng() % 3 == 0 ? 0xffff : static_cast<std::int32_t>(rng() % 16);
        filter.awake_only = rng() % 4 == 0;
        filter.high_precision = rng() % 4 != 0;
        return filter;
    }

    std::vector<RigidBody> bodies;
    std::vector<Shape> shapes;
};

// Rays between random points with random filters and an excluded body: Box2D's answer is the
// brute force's nearest entry into an accepted collider (rays too close to call, grazing a shape,
// starting on one or with two entries nearly as near, are drawn again).
TEST_F(PhysicsQueryTest, ClosestRayCastFindsTheNearestAcceptedEntry) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> place(-12.0, 12.0);
    int hits = 0;
    int rejectedOnly = 0;
    // The count goes up only for a ray that is used, so 400 clear cases are tested however many
    // are drawn again.
    for (int n = 0; n < 400;) {
        const V p{place(rng), place(rng)};
        const V q{place(rng), place(rng)};
        const box2d::QueryFilter filter = randomFilter(rng);
        const std::int32_t excluded = rng() % 3 == 0 ? static_cast<std::int32_t>(rng() % bodies.size()) : -1;
        bool clear = true;
        std::vector<std::pair<double, std::int32_t>> entries;
        bool anyEntry = false;
        for (std::size_t i = 0; i < shapes.size() && clear; ++i) {
            // If a change in size of a thousandth turns a hit into a miss or the reverse, the ray
            // grazes the shape and single precision could go either way. Rejected shapes are
            // tested too, so the verdict does not depend on the filter.
            Shape grown = shapes[i];
            Shape shrunk = shapes[i];
            grown.r += 1e-3, grown.hx += 1e-3, grown.hy += 1e-3;
            shrunk.r -= 1e-3, shrunk.hx -= 1e-3, shrunk.hy -= 1e-3;
            const std::optional<double> t = entry(shapes[i], p, q);
            clear = std::fabs(pointDistance(shapes[i], p.x, p.y)) > 1e-2 &&
                    std::fabs(pointDistance(shapes[i], q.x, q.y)) > 1e-2 &&
                    entry(grown, p, q).has_value() == t.has_value() &&
                    entry(shrunk, p, q).has_value() == t.has_value();
            // Noted before the filter is applied, so that rays which met nothing but rejected
            // colliders can be counted.
            anyEntry = anyEntry || t.has_value();
            if (t && acceptedBy(shapes[i], filter, excluded)) {
                entries.emplace_back(*t, static_cast<std::int32_t>(i));
            }
        }
        // Pairs sort by fraction first, which puts the nearest entry in front. If the first two
        // are closer than 1e-4, which of them Box2D meets first is down to rounding.
        std::sort(entries.begin(), entries.end());
        if (!clear || (entries.size() > 1 && entries[1].first - entries[0].first < 1e-4)) {
            continue;
        }
        ++n;
        SCOPED_TRACE(n);
        const RigidBody none;
        const std::optional<box2d::RayCastHit> hit =
            physics->rayCastFindClosest({static_cast<float>(p.x), static_cast<float>(p.y)},
                                        {static_cast<float>(q.x), static_cast<float>(q.y)}, filter,
                                        excluded >= 0 ? bodies[static_cast<std::size_t>(excluded)] : none);
        ASSERT_EQ(hit.has_value(), !entries.empty());
        // These are the rays on which a filter that lets too much through would report a wrong
        // hit; rays into empty space would not notice.
        rejectedOnly += entries.empty() && anyEntry ? 1 : 0;
        if (!hit) {
            continue;
        }
        ++hits;
        const Shape& shape = shapes[static_cast<std::size_t>(entries[0].second)];
        EXPECT_EQ(indexOf(hit->collider), entries[0].second);
        EXPECT_NEAR(hit->t, entries[0].first, 1e-4);
        const double x = p.x + (q.x - p.x) * entries[0].first;
        const double y = p.y + (q.y - p.y) * entries[0].first;
        EXPECT_NEAR(hit->intersection_point.x, x, 2e-3);
        EXPECT_NEAR(hit->intersection_point.y, y, 2e-3);
        // The outward normal there: the radius of a circle, the face's normal of a box.
        V normal;
        if (shape.circle) {
            normal = {(x - shape.cx) / shape.r, (y - shape.cy) / shape.r};
        } else {
            const V l = local(shape, x, y);
            // The entry point lies on one of the faces, so one coordinate matches its half extent
            // up to rounding. With half extents (1, 0.5) and the point (-1, 0.2) the differences
            // are 0 and 0.3, so it is an x face and the sign gives (-1, 0). The normal is then
            // turned back into the world.
            const bool onX = std::fabs(std::fabs(l.x) - shape.hx) < std::fabs(std::fabs(l.y) - shape.hy);
            const double nx = onX ? (l.x > 0 ? 1 : -1) : 0;
            const double ny = onX ? 0 : (l.y > 0 ? 1 : -1);
            normal = {std::cos(shape.angle) * nx - std::sin(shape.angle) * ny,
                      std::sin(shape.angle) * nx + std::cos(shape.angle) * ny};
        }
        EXPECT_NEAR(hit->normal.x, normal.x, 1e-3);
        EXPECT_NEAR(hit->normal.y, normal.y, 1e-3);
    }
    // Without these floors a change of scene or seed could leave hardly any hits and the test
    // would still pass.
    EXPECT_GT(hits, 100) << "the rays hit often enough to mean something";
    EXPECT_GT(rejectedOnly, 20) << "and the filters turned enough of them away";
}

// Circles, boxes and the colliders' own shapes moved by an offset, with random filters: Box2D's
// answer is every accepted collider that the brute force finds overlapping (with high precision) or
// whose broad-phase box meets the query's box (without). Queries too close to call are drawn again.
TEST_F(PhysicsQueryTest, OverlapQueriesFindWhatTheBruteForceFinds) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> place(-11.0, 11.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int found = 0;
    int filteredOut = 0;
    int boxOnly = 0;
    // Kind 0 is a circle, 1 an upright box, and 2 one of the scene's own colliders moved by an
    // offset. All three are put into a Shape, so a single separation test serves them all; the
    // upright box keeps the angle of 0.
    for (int kind = 0; kind < 3; ++kind) {
        for (int n = 0; n < 250;) {
            box2d::QueryFilter filter = randomFilter(rng);
            std::int32_t excluded = rng() % 3 == 0 ? static_cast<std::int32_t>(rng() % bodies.size()) : -1;
            Shape query;
            double qx0, qy0, qx1, qy1;
            std::int32_t own = -1;
            Vector2<float> offset;
            if (kind == 0) {
                query.circle = true;
                // Drawn as a double but rounded to float at once, because the call takes floats
                // and both sides should test the same circle.
                query.cx = static_cast<float>(place(rng));
                query.cy = static_cast<float>(place(rng));
                query.r = static_cast<float>(0.3 + unit(rng) * 2.5);
                qx0 = query.cx - query.r, qx1 = query.cx + query.r, qy0 = query.cy - query.r,
                qy1 = query.cy + query.r;
            } else if (kind == 1) {
                query.cx = static_cast<float>(place(rng));
                query.cy = static_cast<float>(place(rng));
                query.hx = static_cast<float>(0.2 + unit(rng) * 2.5);
                query.hy = static_cast<float>(0.2 + unit(rng) * 2.5);
                qx0 = query.cx - query.hx, qx1 = query.cx + query.hx, qy0 = query.cy - query.hy,
                qy1 = query.cy + query.hy;
            } else {
                own = static_cast<std::int32_t>(rng() % shapes.size());
                offset = {static_cast<float>(unit(rng) * 3.0 - 1.5),
                          static_cast<float>(unit(rng) * 3.0 - 1.5)};
                // One in five stays in place, so that the collider meets its neighbours exactly as
                // they stand.
                if (rng() % 5 == 0) {
                    offset = {};
                }
                query = shapes[static_cast<std::size_t>(own)];
                query.cx += offset.x;
                query.cy += offset.y;
                // This query takes no excluded body but leaves out the collider's own, so the
                // brute force has to do the same. It replaces the random choice made above.
                excluded = query.body;
                // The query box is the shape's own box there: a box's carries its skin.
                fatBox(query, qx0, qy0, qx1, qy1);
                // Takes off the broad-phase margin that fatBox added, leaving the tight box. Just
                // the stored colliders carry the margin, not the query.
                qx0 += 0.1, qy0 += 0.1, qx1 -= 0.1, qy1 -= 0.1;
            }
            bool clear = true;
            std::vector<std::int32_t> expected;
            for (std::size_t i = 0; i < shapes.size() && clear; ++i) {
                const double gap = fatBoxGap(shapes[i], qx0, qy0, qx1, qy1);
                const double apart = separation(query, shapes[i]);
                // A draw is dropped when the boxes all but touch. If they overlap, it is also
                // dropped when the shapes are within the margin of touching. When the boxes are
                // clearly apart the shapes do not matter, as the broad phase has already ruled the
                // collider out.
                clear = std::fabs(gap) > 0.01 && (gap > 0 || std::fabs(apart) > kMargin);
                // Low precision stops at the broad phase and takes a collider on its box alone;
                // high precision asks for the shapes to overlap as well.
                const bool meets = filter.high_precision ? gap < 0 && apart < 0 : gap < 0;
                if (meets && acceptedBy(shapes[i], filter, excluded)) {
                    expected.push_back(static_cast<std::int32_t>(i));
                }
                // Both tallies are raised before it is known whether the draw is kept, so they
                // include some that are drawn again. They serve just the minimum counts at the
                // end.
                filteredOut += meets && !acceptedBy(shapes[i], filter, excluded) ? 1 : 0;
                boxOnly += !filter.high_precision && gap < 0 && apart > 0 ? 1 : 0;
            }
            if (!clear) {
                continue;
            }
            ++n;
            SCOPED_TRACE("kind " + std::to_string(kind) + " query " + std::to_string(n));
            // Starts with an empty handle in the list: the query has to clear what it is given, or
            // the leftover shows up as index -1.
            std::vector<box2d::Collider> result{box2d::Collider()};
            const RigidBody none;
            const RigidBody& exclude = excluded >= 0 ? bodies[static_cast<std::size_t>(excluded)] : none;
            if (kind == 0) {
                physics->findAllCollidersInCircle(
                    {static_cast<float>(query.cx), static_cast<float>(query.cy)}, static_cast<float>(query.r),
                    filter, exclude, result);
            } else if (kind == 1) {
                // The box is made from its full size and its centre, hence twice the half extents.
                physics->findAllCollidersInAABB(
                    engine::AABB({static_cast<float>(2 * query.hx), static_cast<float>(2 * query.hy)},
                                 {static_cast<float>(query.cx), static_cast<float>(query.cy)}),
                    filter, exclude, result);
            } else {
                physics->findAllCollidersWithCollider(
                    box2d::Collider(bodies[static_cast<std::size_t>(query.body)], query.fixture), filter,
                    offset, result);
            }
            // Comparing whole lists catches a missing, an extra and a repeated collider alike.
            ASSERT_EQ(sortedIndices(result), expected);
            found += static_cast<int>(expected.size());
        }
    }
    EXPECT_GT(found, 200);
    EXPECT_GT(filteredOut, 100);
    EXPECT_GT(boxOnly, 10) << "low precision took colliders whose boxes alone met the query";
}

TEST_F(PhysicsQueryTest, QueriesFollowTheirEdgeCases) {
    // A fresh little scene beside the random one, far from it.
    const RigidBody sensor = makeBody({100.0F, 0.0F}, BodyDef())->getBody();
    ColliderDef trigger;
    trigger.is_trigger = true;
    RigidBody sensorBody = sensor;
    (void)sensorBody.createBoxCollider(trigger, {1.0F, 4.0F}, {}, 0.0F);
    RigidBody solid = makeBody({103.0F, 0.0F}, dynamicDef())->getBody();
    const box2d::Collider box = solid.createBoxCollider(ColliderDef(), {1.0F, 1.0F}, {}, 0.0F);
    RigidBody far = makeBody({106.0F, 0.0F}, dynamicDef())->getBody();
    (void)far.createCircleCollider(ColliderDef(), 0.5F, {});

    // The ray covers 10 units. It crosses the sensor from 99.5 to 100.5, then meets the solid
    // box's left face at 102.5, so t = 4.5 / 10 = 0.45. The circle behind it, at 105.5, must not
    // win.
    const std::optional<box2d::RayCastHit> hit =
        physics->rayCastFindClosest({98.0F, 0.0F}, {108.0F, 0.0F}, box2d::QueryFilter::all(), RigidBody());
    ASSERT_TRUE(hit.has_value()) << "through the sensor to the box";
    EXPECT_TRUE(hit->collider == box);
    EXPECT_NEAR(hit->t, 0.45F, 1e-5F);
    EXPECT_EQ(hit->normal, (Vector2<float>{-1.0F, 0.0F}));
    EXPECT_FALSE(
        physics->rayCastFindClosest({98.0F, 0.0F}, {98.0F, 0.0F}, box2d::QueryFilter::all(), RigidBody()))
        << "a ray of no length";

    std::vector<box2d::Collider> out;
    box2d::QueryFilter none = box2d::QueryFilter::all();
    none.collision_mask = 0;
    physics->findAllCollidersInCircle({103.0F, 0.0F}, 2.0F, none, RigidBody(), out);
    EXPECT_TRUE(out.empty()) << "a mask of 0 finds nothing";
    // The circle misses the box's corner by 0.05, inside the box's broad-phase margin.
    const float reach = std::sqrt(2.0F) * 0.5F + 0.05F;
    // The circle's centre (104, 1) is 0.707 from the box's corner (103.5, 0.5) and its radius is
    // 0.657, so the shapes miss. The box's broad-phase edge is at 103.61 and the circle's box
    // reaches left to 103.34, so those overlap. High precision must find nothing and low precision
    // the box.
    physics->findAllCollidersInCircle({103.0F + 1.0F, 1.0F}, std::sqrt(2.0F) - reach,
                                      box2d::QueryFilter::dynamicBodies(), RigidBody(), out);
    EXPECT_TRUE(out.empty());
    physics->findAllCollidersInCircle({103.0F + 1.0F, 1.0F}, std::sqrt(2.0F) - reach,
                                      box2d::QueryFilter::dynamicBodiesLowP(), RigidBody(), out);
    ASSERT_EQ(out.size(), 1U);
    EXPECT_TRUE(out[0] == box);
    // Without an offset the collider lies exactly on itself, the surest overlap there is, and must
    // still be left out.
    physics->findAllCollidersWithCollider(box, box2d::QueryFilter::all(), {}, out);
    EXPECT_TRUE(out.empty()) << "never its own body";
    physics->findAllCollidersWithCollider(box2d::Collider(), box2d::QueryFilter::all(), {}, out);
    EXPECT_TRUE(out.empty());

    const dbg::PrintCapture prints;
    // Input that is not finite or has a negative size gives an empty answer and a warning, one for
    // each kind of query. The values must be stopped before they reach Box2D, which expects valid
    // numbers.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(
        physics->rayCastFindClosest({nan, 0.0F}, {1.0F, 0.0F}, box2d::QueryFilter::all(), RigidBody()));
    physics->findAllCollidersInCircle({103.0F, 0.0F}, -1.0F, box2d::QueryFilter::all(), RigidBody(), out);
    EXPECT_TRUE(out.empty());
    physics->findAllCollidersInAABB(engine::AABB({-1.0F, 1.0F}, {103.0F, 0.0F}), box2d::QueryFilter::all(),
                                    RigidBody(), out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(
        prints.contains("Box2DComponentSystem::rayCastFindClosest - WARNING - the ray is not finite"));
    EXPECT_TRUE(prints.contains(
        "Box2DComponentSystem::findAllCollidersInCircle - WARNING - the circle is not usable"));
    EXPECT_TRUE(
        prints.contains("Box2DComponentSystem::findAllCollidersInAABB - WARNING - the box is not usable"));
}

// While render_raycasts is on, ray casts are kept for drawing until a frame has been drawn and the
// next step begins.
TEST_F(Box2DComponentSystemTest, RayCastsAreRecordedForDrawingUntilAFrameDrewThem) {
    RigidBody ball = makeBall({5.0F, 0.0F});
    (void)ball;
    // Without gravity the ball has no reason to leave (5, 0), where the ray along the x axis meets
    // its left edge at 4.5.
    physics->setGravity({0.0F, 0.0F});
    (void)physics->rayCastFindClosest({0.0F, 0.0F}, {10.0F, 0.0F}, box2d::QueryFilter::all(), RigidBody());
    EXPECT_TRUE(physics->getRecordedRays().empty()) << "off by default";
    physics->setRenderRaycasts(true);
    (void)physics->rayCastFindClosest({0.0F, 0.0F}, {10.0F, 0.0F}, box2d::QueryFilter::all(), RigidBody());
    (void)physics->rayCastFindClosest({0.0F, 5.0F}, {10.0F, 5.0F}, box2d::QueryFilter::all(), RigidBody());
    // The rays are kept in the order they were cast: the first meets the ball, the second passes
    // above it at y = 5 and is stored without a hit.
    ASSERT_EQ(physics->getRecordedRays().size(), 2U);
    ASSERT_TRUE(physics->getRecordedRays()[0].hit.has_value());
    EXPECT_NEAR(physics->getRecordedRays()[0].hit->x, 4.5F, 1e-5F);
    EXPECT_FALSE(physics->getRecordedRays()[1].hit.has_value());
    // The phases are called directly, so the test decides whether a frame comes between two steps.
    // Here none has, and the rays have to survive the step; otherwise several steps in a row
    // before a frame would lose rays that were never shown.
    physics->update(Box2DComponentSystem::kForgetRaysPhase, world->getDt());
    EXPECT_EQ(physics->getRecordedRays().size(), 2U) << "not drawn yet";
    // Marking alone removes nothing; the next forget phase drops the rays.
    physics->variableUpdate(Box2DComponentSystem::kMarkRaysDrawnPhase, 0.0F, 0.0F);
    physics->update(Box2DComponentSystem::kForgetRaysPhase, world->getDt());
    EXPECT_TRUE(physics->getRecordedRays().empty());
    // Five more casts than the list may hold: the size has to stop at the limit, so that casting
    // without drawing cannot make it grow without end.
    for (std::size_t i = 0; i < Box2DComponentSystem::kMaxRecordedRays + 5; ++i) {
        (void)physics->rayCastFindClosest({0.0F, 0.0F}, {1.0F, 0.0F}, box2d::QueryFilter::all(), RigidBody());
    }
    EXPECT_EQ(physics->getRecordedRays().size(), Box2DComponentSystem::kMaxRecordedRays);
}

}  // namespace
}  // namespace kr::test
