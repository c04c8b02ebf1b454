#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>

#include <box2d/b2_distance_joint.h>
#include <box2d/b2_prismatic_joint.h>
#include <box2d/b2_revolute_joint.h>
#include <box2d/b2_weld_joint.h>
#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/box2d/Joint.h"
#include "engine/hydra/box2d/JointRecord.h"
#include "tests/engine/hydra/box2d/PhysicsFixture.h"
#include "tests/support/Python.h"

namespace kr::test {
namespace {

using namespace engine::hydra;
using box2d::BodyDef;
using box2d::Joint;
using box2d::JointAngleLimit;
using box2d::JointBreakability;
using box2d::JointKind;
using box2d::JointMotor;
using box2d::JointRecord;
using box2d::JointSoftness;
using box2d::JointTranslationLimit;
using box2d::RigidBody;

// Two balls on the x axis, 4 units apart: a of density 1 at the origin, b of density 2, both of
// radius 0.5; no gravity.
class JointTest : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        physics->setGravity({0.0F, 0.0F});
        a = makeBall({0.0F, 0.0F}, 0.5F, 1.0F);
        b = makeBall({4.0F, 0.0F}, 0.5F, 2.0F);
    }

    static JointBreakability breaking(float force, float torque) {
        JointBreakability breakability;
        breakability.max_reaction_force = force;
        breakability.max_torque = torque;
        return breakability;
    }

    RigidBody a;
    RigidBody b;
};

// What a script hands the creators, and what the joint reads back.
constexpr float kMax = std::numeric_limits<float>::max();

TEST_F(JointTest, EachKindReadsBackAsGiven) {
    struct Expected {
        JointKind kind;
        std::string label;
        bool angleLimited = false;
        float lowerAngle = 0.0F;
        float upperAngle = 0.0F;
        bool motor = false;
        float motorSpeed = 0.0F;
        float maxMotor = 0.0F;
        float length = 0.0F;
        float frequency = 0.0F;
        float damping = 0.0F;
        float startLength = 1.0F;
        bool translationLimited = false;
        float lowerTranslation = 0.0F;
        float upperTranslation = 0.0F;
        bool breakable = false;
        float maxForce = kMax;
        float maxTorque = kMax;
        bool collideConnected = false;
        int box2dJoints = 1;
    };
    struct Case {
        const char* name;
        std::function<Joint(RigidBody&, RigidBody&)> make;
        Expected expected;
    };
    const Case cases[] = {
        {"revolute with limit, motor and breakability",
         [](RigidBody& from, RigidBody& to) {
             return from.createRevoluteJoint(to, {2.0F, 0.0F}, JointAngleLimit{-0.5F, 0.75F},
                                             JointMotor{3.0F, 40.0F}, breaking(50.0F, 20.0F), true, "hinge");
         },
         {.kind = JointKind::Revolute,
          .label = "hinge",
          .angleLimited = true,
          .lowerAngle = -0.5F,
          .upperAngle = 0.75F,
          .motor = true,
          .motorSpeed = 3.0F,
          .maxMotor = 40.0F,
          .breakable = true,
          .maxForce = 50.0F,
          .maxTorque = 20.0F,
          .collideConnected = true}},
        {"revolute with the default motor",
         [](RigidBody& from, RigidBody& to) {
             return from.createRevoluteJoint(to, {0.0F, 0.0F}, std::nullopt, JointMotor(), std::nullopt,
                                             false, "r");
         },
         {.kind = JointKind::Revolute, .label = "r", .motor = true, .motorSpeed = 10.0F, .maxMotor = 100.0F}},
        {"revolute with crossed bounds",
         [](RigidBody& from, RigidBody& to) {
             return from.createRevoluteJoint(to, {0.0F, 0.0F}, JointAngleLimit{1.0F, -1.0F}, std::nullopt,
                                             std::nullopt, false, "");
         },
         {.kind = JointKind::Revolute, .angleLimited = true, .lowerAngle = -1.0F, .upperAngle = 1.0F}},
        {"weld at the midpoint",
         [](RigidBody& from, RigidBody& to) {
             return from.createWeldJoint(to, std::nullopt, breaking(7.0F, kMax), false, "weld");
         },
         {.kind = JointKind::Weld, .label = "weld", .breakable = true, .maxForce = 7.0F}},
        {"rigid distance",
         [](RigidBody& from, RigidBody& to) {
             return from.createDistanceJoint(to, {0.0F, 0.0F}, {4.0F, 0.0F}, std::nullopt, std::nullopt,
                                             false, "rod");
         },
         {.kind = JointKind::Distance, .label = "rod", .length = 4.0F, .startLength = 4.0F}},
        {"soft distance",
         [](RigidBody& from, RigidBody& to) {
             return from.createDistanceJoint(to, {0.0F, 0.0F}, {4.0F, 0.0F}, std::nullopt,
                                             JointSoftness{2.0F, 0.2F, 0.5F}, false, "soft");
         },
         {.kind = JointKind::Distance,
          .label = "soft",
          .length = 2.0F,
          .frequency = 2.0F,
          .damping = 0.2F,
          .startLength = 4.0F}},
        {"prismatic with limit, motor and breakability",
         [](RigidBody& from, RigidBody& to) {
             return from.createPrismaticJoint(to, {1.0F, 0.0F}, std::nullopt,
                                              JointTranslationLimit{-1.0F, 2.0F}, breaking(kMax, 9.0F),
                                              JointMotor{5.0F, 60.0F}, false, "slider");
         },
         {.kind = JointKind::Prismatic,
          .label = "slider",
          .motor = true,
          .motorSpeed = 5.0F,
          .maxMotor = 60.0F,
          .translationLimited = true,
          .lowerTranslation = -1.0F,
          .upperTranslation = 2.0F,
          .breakable = true,
          .maxTorque = 9.0F}},
        {"soft spring with a limit",
         [](RigidBody& from, RigidBody& to) {
             return from.createSpringJoint(to, JointSoftness(), JointTranslationLimit{-0.5F, 0.5F}, true,
                                           "spring");
         },
         {.kind = JointKind::Spring,
          .label = "spring",
          .length = 4.0F,
          .frequency = 2.0F,
          .damping = 0.2F,
          .startLength = 4.0F,
          .translationLimited = true,
          .lowerTranslation = -0.5F,
          .upperTranslation = 0.5F,
          .collideConnected = true,
          .box2dJoints = 2}},
        {"rigid spring",
         [](RigidBody& from, RigidBody& to) {
             return from.createSpringJoint(to, std::nullopt, std::nullopt, false, "");
         },
         {.kind = JointKind::Spring, .length = 4.0F, .startLength = 4.0F, .box2dJoints = 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Expected& e = c.expected;
        const Joint joint = c.make(a, b);
        ASSERT_TRUE(joint.isValid());
        EXPECT_EQ(joint.getType(), e.kind);
        EXPECT_EQ(joint.getLabel(), e.label);
        EXPECT_EQ(joint.getBodyA(), a);
        EXPECT_EQ(joint.getBodyB(), b);
        EXPECT_EQ(joint.getObjectB(), b.getGameObject());
        EXPECT_EQ(joint.isAngleLimited(), e.angleLimited);
        EXPECT_FLOAT_EQ(joint.getLowerAngleLimit(), e.lowerAngle);
        EXPECT_FLOAT_EQ(joint.getUpperAngleLimit(), e.upperAngle);
        EXPECT_FLOAT_EQ(joint.getAngle(), 0.0F);
        EXPECT_EQ(joint.isMotorEnabled(), e.motor);
        EXPECT_FLOAT_EQ(joint.getMotorSpeed(), e.motorSpeed);
        EXPECT_FLOAT_EQ(joint.getMaxMotorTorque(), e.maxMotor);
        EXPECT_FLOAT_EQ(joint.getLength(), e.length);
        EXPECT_FLOAT_EQ(joint.getFrequencyHz(), e.frequency);
        EXPECT_FLOAT_EQ(joint.getDampingRatio(), e.damping);
        EXPECT_FLOAT_EQ(joint.getStartLength(), e.startLength);
        EXPECT_EQ(joint.isTranslationLimited(), e.translationLimited);
        EXPECT_FLOAT_EQ(joint.getLowerTranslationLimit(), e.lowerTranslation);
        EXPECT_FLOAT_EQ(joint.getUpperTranslationLimit(), e.upperTranslation);
        EXPECT_FLOAT_EQ(joint.getTranslation(), 0.0F);
        EXPECT_EQ(joint.isBreakable(), e.breakable);
        if (e.breakable) {
            EXPECT_FLOAT_EQ(joint.getMaxReactionForce(), e.maxForce);
            EXPECT_FLOAT_EQ(joint.getMaxReactionTorque(), e.maxTorque);
        }
        const JointRecord* const record = joint.getRecord();
        EXPECT_EQ(record->m_primary->GetCollideConnected(), e.collideConnected);
        EXPECT_EQ(record->m_secondary == nullptr ? 1 : 2, e.box2dJoints);
        // A distance joint is rigid exactly when its length limits meet.
        if (const b2DistanceJoint* const distance = record->distanceJoint()) {
            EXPECT_EQ(distance->GetMinLength() == distance->GetMaxLength(), e.frequency == 0.0F);
            if (e.frequency == 0.0F) {
                EXPECT_FLOAT_EQ(distance->GetMinLength(), e.length);
            }
        }
    }
}

// Box2D's stiffness and damping from the frequency and damping ratio, for the two balls' masses
// (density * pi * r * r): the reduced mass m = mA mB / (mA + mB), w = 2 pi f, k = m w^2, c = 2 m z w.
TEST_F(JointTest, SoftnessBecomesBox2DsStiffnessForTheBodiesMasses) {
    Joint joint = a.createDistanceJoint(b, {0.0F, 0.0F}, {4.0F, 0.0F}, std::nullopt,
                                        JointSoftness{3.0F, 0.7F, 1.0F}, false, "");
    const b2DistanceJoint* const distance = joint.getRecord()->distanceJoint();
    std::ostringstream got;
    got.precision(9);
    got << distance->GetStiffness() << ' ' << distance->GetDamping() << '\n';
    joint.setDampingRatio(0.1F);
    got << distance->GetStiffness() << ' ' << distance->GetDamping() << '\n';
    const std::string expected = runPython(R"(
import numpy as np
f = np.float32
pi = f(3.14159265359)
ma = f(1) * pi * f(0.5) * f(0.5)
mb = f(2) * pi * f(0.5) * f(0.5)
m = ma * mb / (ma + mb)
w = f(2) * pi * f(3)
for z in (f(0.7), f(0.1)):
    print('%.9g %.9g' % (m * w * w, f(2) * m * z * w))
)");
    std::istringstream gotLines(got.str());
    std::istringstream expectedLines(expected);
    for (int line = 0; line < 2; ++line) {
        double k = 0;
        double c = 0;
        double ek = 0;
        double ec = 0;
        gotLines >> k >> c;
        expectedLines >> ek >> ec;
        EXPECT_NEAR(k, ek, 1e-5 * ek) << "line " << line;
        EXPECT_NEAR(c, ec, 1e-5 * ec) << "line " << line;
    }
    EXPECT_FLOAT_EQ(joint.getDampingRatio(), 0.1F) << "reads back as given";
}

TEST_F(JointTest, DistanceSettersKeepSoftAndRigidApart) {
    Joint joint = a.createDistanceJoint(b, {0.0F, 0.0F}, {4.0F, 0.0F}, std::nullopt, std::nullopt, false, "");
    const b2DistanceJoint* const distance = joint.getRecord()->distanceJoint();
    joint.setLength(3.0F);
    EXPECT_FLOAT_EQ(distance->GetMinLength(), 3.0F) << "a rigid joint keeps its limits on its length";
    EXPECT_FLOAT_EQ(distance->GetMaxLength(), 3.0F);
    joint.setFrequencyHz(4.0F);
    EXPECT_FLOAT_EQ(joint.getFrequencyHz(), 4.0F);
    EXPECT_LT(distance->GetMinLength(), distance->GetMaxLength()) << "a soft one springs between open limits";
    EXPECT_GT(distance->GetStiffness(), 0.0F);
    joint.setLength(2.0F);
    EXPECT_FLOAT_EQ(joint.getLength(), 2.0F);
    EXPECT_LT(distance->GetMinLength(), 2.0F);
    joint.setFrequencyHz(0.0F);
    EXPECT_FLOAT_EQ(distance->GetMinLength(), 2.0F);
    EXPECT_FLOAT_EQ(distance->GetMaxLength(), 2.0F);
    EXPECT_EQ(distance->GetStiffness(), 0.0F);
    EXPECT_FLOAT_EQ(joint.getStartLength(), 4.0F);
}

TEST_F(JointTest, BoundsAndLimitsWriteOneAtATime) {
    Joint revolute = a.createRevoluteJoint(b, {2.0F, 0.0F}, JointAngleLimit{-1.0F, 1.0F}, std::nullopt,
                                           std::nullopt, false, "");
    revolute.setLowerAngleLimit(-0.5F);
    EXPECT_FLOAT_EQ(revolute.getLowerAngleLimit(), -0.5F);
    EXPECT_FLOAT_EQ(revolute.getUpperAngleLimit(), 1.0F) << "the other bound stays";
    const dbg::PrintCapture prints;
    revolute.setUpperAngleLimit(-2.0F);
    EXPECT_FLOAT_EQ(revolute.getUpperAngleLimit(), 1.0F) << "a bound that would pass the other is refused";
    EXPECT_TRUE(
        prints.contains("Joint::setUpperAngleLimit - WARNING - the lower bound -0.5 would lie above the "
                        "upper bound -2"));
    revolute.setAngleLimited(false);
    EXPECT_FALSE(revolute.isAngleLimited());

    Joint prismatic = a.createPrismaticJoint(b, {0.0F, 1.0F}, std::nullopt, std::nullopt, std::nullopt,
                                             std::nullopt, false, "");
    prismatic.setUpperTranslationLimit(3.0F);
    prismatic.setLowerTranslationLimit(-2.0F);
    prismatic.setTranslationLimited(true);
    EXPECT_TRUE(prismatic.isTranslationLimited());
    EXPECT_FLOAT_EQ(prismatic.getLowerTranslationLimit(), -2.0F);
    EXPECT_FLOAT_EQ(prismatic.getUpperTranslationLimit(), 3.0F);
    prismatic.setMotorEnabled(true);
    prismatic.setMotorSpeed(2.0F);
    prismatic.setMaxMotorTorque(8.0F);
    EXPECT_FLOAT_EQ(static_cast<b2PrismaticJoint*>(prismatic.getRecord()->m_primary)->GetMaxMotorForce(),
                    8.0F);
    EXPECT_FLOAT_EQ(prismatic.getMotorSpeed(), 2.0F);

    revolute.setMaxReactionForce(3.0F);
    EXPECT_FLOAT_EQ(revolute.getMaxReactionForce(), 3.0F);
    EXPECT_FLOAT_EQ(revolute.getRecord()->m_max_force_sqrd, 9.0F) << "stored squared";
    revolute.setBreakable(true);
    EXPECT_TRUE(revolute.isBreakable());
    revolute.setLabel("renamed");
    EXPECT_EQ(revolute.getLabel(), "renamed");
    ASSERT_NE(revolute.getOnBreak(), nullptr);
    EXPECT_FALSE(revolute.getOnBreak()->connected());
}

TEST_F(JointTest, SpringBetweenBodiesAtOnePlaceHasNoAxis) {
    const RigidBody same = makeBall({0.0F, 0.0F});
    const Joint spring = a.createSpringJoint(same, JointSoftness{1.0F, 0.5F, 1.0F}, std::nullopt, false, "");
    ASSERT_TRUE(spring.isValid());
    const auto* const prismatic = static_cast<const b2PrismaticJoint*>(spring.getRecord()->m_secondary);
    EXPECT_EQ(prismatic->GetLocalAxisA(), b2Vec2(0.0F, 0.0F));
    EXPECT_EQ(spring.getStartLength(), 0.0F);
    steps(2);
}

TEST_F(JointTest, MotorTorqueIsTheStepsMotorImpulseOverTheStep) {
    const RigidBody anchor = makeBody({0.0F, 0.0F}, BodyDef())->getBody();
    Joint motor = RigidBody(anchor).createRevoluteJoint(a, {0.0F, 0.0F}, std::nullopt,
                                                        JointMotor{10.0F, 0.002F}, std::nullopt, false, "");
    steps(1);
    EXPECT_NEAR(motor.getMotorTorque(), 0.002F, 1e-6F) << "the weak motor gives all it has";
    EXPECT_GT(a.getAngularVelocity(), 0.0F);
}

TEST_F(JointTest, EmptyOrDestroyedHandleReadsNeutral) {
    Joint joint = a.createRevoluteJoint(b, {2.0F, 0.0F}, JointAngleLimit{-1.0F, 1.0F}, JointMotor(),
                                        std::nullopt, false, "x");
    const Joint copy = joint;
    b.getGameObject().get()->destroy();
    for (Joint handle : {joint, copy, Joint()}) {
        EXPECT_FALSE(handle.isValid());
        EXPECT_FALSE(static_cast<bool>(handle));
        EXPECT_EQ(handle.getType(), JointKind::Unknown);
        EXPECT_EQ(handle.getLabel(), "");
        EXPECT_EQ(handle.getOnBreak(), nullptr);
        EXPECT_FALSE(handle.isMotorEnabled());
        EXPECT_EQ(handle.getLowerAngleLimit(), 0.0F);
        EXPECT_FALSE(handle.getObjectA());
        handle.setMotorSpeed(5.0F);
        handle.setLowerAngleLimit(0.0F);
        handle.setBreakable(true);
        handle.wakeUpConnectedBodies();
        EXPECT_FALSE(handle.isBreakable());
    }
}

}  // namespace
}  // namespace kr::test
