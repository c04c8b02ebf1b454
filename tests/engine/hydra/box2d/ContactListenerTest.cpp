// Contacts as the objects hear of them: collision messages of touching solid pairs in the order of
// the step's delivery, trigger enters and exits that follow objects through sensors (against a
// brute-force overlap test of the colliders' boxes), cancels outside the step and during a trigger
// delivery, and handlers that destroy the bodies of the contacts they are told of.

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <box2d/b2_body.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>
#include <gtest/gtest.h>

#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/DefaultComponentSystem.h"
#include "engine/hydra/box2d/BodyRecord.h"
#include "engine/hydra/box2d/Collider.h"
#include "engine/hydra/box2d/CompositePhysicsComponent.h"
#include "engine/hydra/box2d/ContactListener.h"
#include "engine/hydra/box2d/UserData.h"
#include "tests/engine/hydra/box2d/PhysicsFixture.h"

namespace kr::test {
namespace {

using namespace engine::hydra;
using box2d::BasicPhysicsComponent;
using box2d::BodyDef;
using box2d::ColliderDef;
using box2d::RigidBody;

class ContactListenerTest : public PhysicsTest {
protected:
    // The log of one step.
    std::vector<std::string> step() {
        contactLog.clear();
        steps(1);
        return contactLog;
    }

    // The label of the object of the first fixture of the world's only touching contact.
    std::string firstObjectOfTouchingContact() {
        for (b2Contact* c = physics->getBox2DWorld()->GetContactList(); c != nullptr; c = c->GetNext()) {
            if (c->IsTouching()) {
                const auto* const record = box2d::detail::recordFromUserData<box2d::BodyRecord>(
                    c->GetFixtureA()->GetBody()->GetUserData().pointer);
                return record->m_component->getGameObjectPointer()->getLabel();
            }
        }
        return "";
    }
};

std::vector<std::string> repeated(const std::vector<std::string>& part, int times) {
    std::vector<std::string> out;
    for (int i = 0; i < times; ++i) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// A box moving at 2 units a second lands flat on the ground (two manifold points), rests until it
// sleeps and is sent up again. Each object hears, in this order: a CollisionStart per point in the
// landing step, a CollisionStay per point in each step Box2D updates the contact, one CollisionEnd;
// within a step the first fixture's object hears each point before the second.
TEST_F(ContactListenerTest, TwoBoxesBroughtIntoContactStartStayAndEndInOrderOnBoth) {
    physics->setGravity({0.0F, 0.0F});
    BasicPhysicsComponent* const ground = makeBox("ground", {0.0F, 0.0F}, {4.0F, 1.0F}, BodyDef::kStatic);
    BasicPhysicsComponent* const box = makeBox("box", {0.25F, 1.3F}, {1.0F, 1.0F}, BodyDef::kDynamic);
    ContactRecorder* const groundLog = record(ground->getGameObjectPointer(), "ground");
    ContactRecorder* const boxLog = record(box->getGameObjectPointer(), "box");
    constexpr float kSpeed = 2.0F;
    box->setLinearVelocity({0.0F, -kSpeed});

    enum Stage { Before, Landed, Resting, Asleep, Gone };
    Stage stage = Before;
    std::string first;
    std::string second;
    int stays = 0;
    int endStep = -1;
    for (int i = 0; i < 120 && stage != Gone; ++i) {
        if (stage == Asleep) {
            box->setLinearVelocity({0.0F, 3.0F});
        }
        const std::vector<std::string> log = step();
        SCOPED_TRACE("step " + std::to_string(i));
        if (log.empty()) {
            if (stage == Resting && !box->getBody().isAwake()) {
                stage = Asleep;
            }
            EXPECT_TRUE(stage == Before || stage == Asleep) << "silent only before landing and while asleep";
            continue;
        }
        if (stage == Before) {
            first = firstObjectOfTouchingContact();
            second = first == "box" ? "ground" : "box";
            ASSERT_EQ(log, repeated({first + ":start:" + second, second + ":start:" + first}, 2));
            stage = Landed;
            continue;
        }
        if (log.size() == 2 && stage == Asleep) {
            EXPECT_EQ(log, (std::vector<std::string>{first + ":end:" + second, second + ":end:" + first}));
            endStep = i;
            stage = Gone;
            continue;
        }
        ASSERT_EQ(log, repeated({first + ":stay:" + second, second + ":stay:" + first}, 2));
        if (stage == Landed) {
            stage = Resting;
        }
        ++stays;
    }
    ASSERT_EQ(stage, Gone) << "the box landed, slept and left";
    EXPECT_GE(stays, 10) << "a stay pair every step until the box slept";
    EXPECT_GT(endStep, 0);

    // Both sides of each point: the other's collider, the receiver's own, the point where the box's
    // bottom corners meet the ground's top, the normal from the receiver towards the other, and the
    // approach speed only when the point appeared.
    ASSERT_EQ(groundLog->points.size(), boxLog->points.size());
    const box2d::Collider groundCollider = ground->getBody().getColliderByIndex(0);
    const box2d::Collider boxCollider = box->getBody().getColliderByIndex(0);
    for (std::size_t i = 0; i < boxLog->points.size(); ++i) {
        SCOPED_TRACE(i);
        const ContactRecorder::Point& up = boxLog->points[i];
        const ContactRecorder::Point& down = groundLog->points[i];
        EXPECT_EQ(up.start, i < 2);
        EXPECT_TRUE(up.collider == groundCollider);
        EXPECT_TRUE(up.owned_collider == boxCollider);
        EXPECT_TRUE(down.collider == boxCollider);
        EXPECT_TRUE(down.owned_collider == groundCollider);
        EXPECT_NEAR(up.normal.x, 0.0F, 1e-5F);
        EXPECT_NEAR(up.normal.y, -1.0F, 1e-5F) << "the upper box sees the normal point down";
        EXPECT_NEAR(down.normal.y, 1.0F, 1e-5F) << "the ground sees it point up";
        EXPECT_EQ(up.position, down.position);
        EXPECT_NEAR(up.position.y, 0.5F, 0.02F);
        EXPECT_NEAR(std::fabs(up.position.x - 0.25F), 0.5F, 1e-3F) << "a bottom corner of the box";
        EXPECT_NEAR(up.approach_velocity, i < 2 ? kSpeed : 0.0F, 1e-4F);
        EXPECT_EQ(down.approach_velocity, up.approach_velocity);
    }
    EXPECT_NE(boxLog->points[0].position.x, boxLog->points[1].position.x) << "two points a step";
    EXPECT_EQ(boxLog->endCollidersValid, (std::vector<bool>{true}));
}

// A path of a mover through a sensor box of 2 x 2 at the origin: the waypoints it is carried along,
// `steps` steps a leg, and what its colliders are.
struct Path {
    const char* name;
    enum Mover { Single, Pair, Composite, Sensor } mover;
    std::vector<Vector2<float>> waypoints;
    int steps;
};

// The mover's boxes (centre offset from its origin, size).
struct MoverBox {
    Vector2<float> offset;
    Vector2<float> size;
};

std::vector<MoverBox> boxesOf(Path::Mover mover) {
    switch (mover) {
        case Path::Pair:
            return {{{-0.6F, 0.0F}, {0.4F, 0.4F}}, {{0.6F, 0.0F}, {0.4F, 0.4F}}};
        case Path::Composite:
            return {{{0.0F, 0.0F}, {0.5F, 0.5F}}, {{1.3F, 0.3F}, {0.5F, 0.5F}}};
        default:
            return {{{0.0F, 0.0F}, {0.5F, 0.5F}}};
    }
}

// The gap between a mover's box at `at` and the sensor (negative when they overlap), the larger of
// the two axes' gaps.
float gapToSensor(const MoverBox& box, const Vector2<float>& at) {
    const float cx = at.x + box.offset.x;
    const float cy = at.y + box.offset.y;
    const float gx = std::fabs(cx) - (1.0F + box.size.x * 0.5F);
    const float gy = std::fabs(cy) - (1.0F + box.size.y * 0.5F);
    return std::max(gx, gy);
}

// Each step the mover is put at its next place; the brute force decides from the boxes whether any
// of its colliders overlaps the sensor there, and expects an enter when that becomes true and an
// exit when it becomes false, in the same step, at the sensor's object only. The places keep clear
// of touching by more than Box2D's contact margins, so that the boxes decide alone.
TEST_F(ContactListenerTest, SensorEntersAndExitsFollowObjectsAlongPaths) {
    physics->setGravity({0.0F, 0.0F});
    const std::vector<Path> paths = {
        {"straight through", Path::Single, {{-3, 0}, {3, 0}}, 23},
        {"passing above", Path::Single, {{-3, 1.6F}, {3, 1.6F}}, 23},
        {"stopping inside", Path::Single, {{-3, 0.5F}, {0, 0.5F}}, 16},
        {"in, out and in again", Path::Single, {{-3, 0}, {3.1F, 0}, {-3, -0.3F}}, 22},
        {"diagonal across a corner", Path::Single, {{-2.5F, -0.3F}, {0.3F, 2.5F}}, 19},
        {"two colliders of one body", Path::Pair, {{-4, 0}, {4, 0}}, 23},
        {"two colliders, only one crossing", Path::Pair, {{-1.4F, -3}, {-1.4F, 3}}, 22},
        {"two bodies of one component", Path::Composite, {{-4, -0.2F}, {3, -0.2F}}, 27},
        {"a sensor of its own", Path::Sensor, {{-3, 0}, {3, 0}}, 23},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        BasicPhysicsComponent* const sensor =
            makeBox("sensor", {0.0F, 0.0F}, {2.0F, 2.0F}, BodyDef::kStatic, true, 1, 2);
        record(sensor->getGameObjectPointer(), "sensor");

        BodyDef def = dynamicDef();
        def.auto_lock = false;  // A body at rest would fall asleep, and sleeping bodies touch nothing new.
        GameObject* const object = makeObject(path.waypoints[0]);
        object->setLabel("mover");
        const std::vector<MoverBox> boxes = boxesOf(path.mover);
        ColliderDef collider;
        collider.density = 1.0F;
        collider.collision_categories = 2;
        collider.collision_mask = 1;
        collider.is_trigger = path.mover == Path::Sensor;
        if (path.mover == Path::Composite) {
            auto* const composite = object->addComponent<box2d::CompositePhysicsComponent>(&def);
            RigidBody main = composite->getBody();
            ASSERT_TRUE(main.createBoxCollider(collider, boxes[0].size, boxes[0].offset, 0.0F).isValid());
            RigidBody sub = composite->createSubBody(path.waypoints[0] + boxes[1].offset, 0.0F, def);
            ASSERT_TRUE(sub.createBoxCollider(collider, boxes[1].size, {}, 0.0F).isValid());
        } else {
            auto* const basic = object->addComponent<BasicPhysicsComponent>(&def);
            RigidBody body = basic->getBody();
            for (const MoverBox& box : boxes) {
                ASSERT_TRUE(body.createBoxCollider(collider, box.size, box.offset, 0.0F).isValid());
            }
        }
        record(object, "mover");
        auto* const physicsComponent = object->getComponent<box2d::PhysicsComponent>();

        std::vector<std::string> seen;
        std::vector<std::string> expected;
        bool inside = false;
        int k = 0;
        Vector2<float> last = path.waypoints[0];
        for (std::size_t leg = 0; leg + 1 < path.waypoints.size(); ++leg) {
            for (int s = 1; s <= path.steps; ++s, ++k) {
                const float f = static_cast<float>(s) / static_cast<float>(path.steps);
                const Vector2<float> at =
                    path.waypoints[leg] + (path.waypoints[leg + 1] - path.waypoints[leg]) * f;
                bool overlaps = false;
                for (const MoverBox& box : boxes) {
                    const float gap = gapToSensor(box, at);
                    ASSERT_GT(std::fabs(gap), 0.05F) << "a place too close to call at step " << k;
                    overlaps = overlaps || gap < 0.0F;
                }
                if (path.mover != Path::Sensor && overlaps != inside) {
                    expected.push_back(std::to_string(k) +
                                       (overlaps ? " sensor:enter:mover" : " sensor:exit:mover"));
                    inside = overlaps;
                }
                physicsComponent->setTransform(at, 0.0F);
                last = at;
                for (const std::string& line : step()) {
                    if (line.find(":end:") == std::string::npos) {
                        seen.push_back(std::to_string(k) + " " + line);
                    }
                }
            }
        }
        EXPECT_EQ(seen, expected);
        const bool crosses = path.mover != Path::Sensor && std::string(path.name) != "passing above";
        EXPECT_EQ(!expected.empty(), crosses) << "the table means what it says";
        // The sensor still counts each touching pair of the mover at its last place.
        std::int32_t pairs = 0;
        for (const MoverBox& box : boxes) {
            pairs += path.mover != Path::Sensor && gapToSensor(box, last) < 0.0F ? 1 : 0;
        }
        EXPECT_EQ(Box2DComponentSystem::slotOf(sensor)->occupancy.count(GameObjectHandle(object)), pairs);

        sensor->getGameObjectPointer()->destroy();
        object->destroy();
        steps(1);
    }
}

// Outside the step the sensor hears at once of an object whose last pair went: destroyed, or made
// static (Box2D then ends its contacts). During a trigger delivery a handler's destruction gives a
// cancel later in the same pass, after the handler has returned.
TEST_F(ContactListenerTest, ContactsEndingOutsideTheStepCancelAtOnceOrLaterInTheDelivery) {
    physics->setGravity({0.0F, 0.0F});
    BasicPhysicsComponent* const sensor =
        makeBox("sensor", {0.0F, 0.0F}, {4.0F, 4.0F}, BodyDef::kStatic, true, 1, 2);
    ContactRecorder* const sensorLog = record(sensor->getGameObjectPointer(), "sensor");
    BasicPhysicsComponent* const a = makeBox("a", {0.0F, 0.0F}, {0.5F, 0.5F}, BodyDef::kDynamic, false, 2, 1);
    BasicPhysicsComponent* const b = makeBox("b", {1.0F, 0.0F}, {0.5F, 0.5F}, BodyDef::kDynamic, false, 2, 1);
    // Two colliders of c touch the sensor: the first going leaves it inside.
    BasicPhysicsComponent* const c =
        makeBox("c", {-1.0F, 0.0F}, {0.5F, 0.5F}, BodyDef::kDynamic, false, 2, 1);
    ColliderDef second;
    second.collision_categories = 2;
    second.collision_mask = 1;
    RigidBody cBody = c->getBody();
    ASSERT_TRUE(cBody.createBoxCollider(second, {0.5F, 0.5F}, {0.0F, 1.0F}, 0.0F).isValid());
    std::vector<std::string> entered = step();
    std::sort(entered.begin(), entered.end());
    EXPECT_EQ(entered, (std::vector<std::string>{"sensor:enter:a", "sensor:enter:b", "sensor:enter:c"}));
    const GameObjectHandle cHandle(c->getGameObjectPointer());

    contactLog.clear();
    a->getGameObjectPointer()->destroy();
    EXPECT_EQ(contactLog, (std::vector<std::string>{"sensor:cancel:a"})) << "at once";
    contactLog.clear();
    b->setBodyType(BodyDef::kStatic);
    EXPECT_EQ(contactLog, (std::vector<std::string>{"sensor:cancel:b"})) << "two static bodies never touch";
    EXPECT_TRUE(step().empty());

    // The enter of a newcomer destroys c, whose two pairs then go: one cancel, after the handler.
    sensorLog->hook = [&](ContactRecorder& /*self*/, const Message& message) {
        const auto* const enter = box2d::TriggerEnter::fast_cast(&message);
        if (enter != nullptr && enter->getOther().get()->getLabel() == "d") {
            contactLog.emplace_back("handler:destroys:c");
            c->getGameObjectPointer()->destroy();
            contactLog.emplace_back("handler:returns");
        }
    };
    (void)makeBox("d", {0.0F, -1.0F}, {0.5F, 0.5F}, BodyDef::kDynamic, false, 2, 1);
    // By then c is gone: its handle reads empty.
    EXPECT_EQ(step(), (std::vector<std::string>{"sensor:enter:d", "handler:destroys:c", "handler:returns",
                                                "sensor:cancel:gone"}));
    EXPECT_EQ(Box2DComponentSystem::slotOf(sensor)->occupancy.count(cHandle), 0);
    EXPECT_TRUE(step().empty());
}

// Sensor pairs touch without triggers; when they part, both objects hear a CollisionEnd (and never
// heard a start).
TEST_F(ContactListenerTest, TwoSensorsGiveNoTriggersAndEndAsACollision) {
    physics->setGravity({0.0F, 0.0F});
    BasicPhysicsComponent* const still = makeBox("still", {0.0F, 0.0F}, {2.0F, 2.0F}, BodyDef::kStatic, true);
    BasicPhysicsComponent* const moving =
        makeBox("moving", {0.5F, 0.0F}, {1.0F, 1.0F}, BodyDef::kDynamic, true);
    record(still->getGameObjectPointer(), "still");
    record(moving->getGameObjectPointer(), "moving");
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(step().empty());
    }
    EXPECT_TRUE(physics->getBox2DWorld()->GetContactList()->IsTouching()) << "the sensors do touch";
    moving->setTransform({5.0F, 0.0F}, 0.0F);
    EXPECT_EQ(step(), (std::vector<std::string>{"still:end:moving", "moving:end:still"}));
}

// A handler that destroys both bodies of the contact it is told of, at the first message of a step
// whose queues hold more events of those bodies (the contact's second point, their contacts with a
// third box, a trigger enter). Every later event is checked before it is delivered: those of the
// bodies that went are dropped, the bystanders hear their contacts end at once, and nothing reaches
// a freed fixture, body record or component (the pool's freed blocks are poisoned under ASan).
TEST_F(ContactListenerTest, AHandlerDestroyingBothBodiesOfItsContactLeavesNoEventToFreedMemory) {
    enum class Way { DestroyObjects, RemoveComponentsAndFlush };
    for (const Way way : {Way::DestroyObjects, Way::RemoveComponentsAndFlush}) {
        SCOPED_TRACE(way == Way::DestroyObjects ? "objects destroyed" : "components removed and freed");
        physics->setGravity({0.0F, -10.0F});
        // A stack falling onto the ground together: low on ground, top on low, and a sensor about
        // the whole stack.
        BasicPhysicsComponent* const ground = makeBox("ground", {0.0F, 0.0F}, {6.0F, 1.0F}, BodyDef::kStatic);
        BasicPhysicsComponent* const low =
            makeBox("low", {0.0F, 0.9F}, {1.0F, 1.0F}, BodyDef::kDynamic, false, 1, 3);
        BasicPhysicsComponent* const top =
            makeBox("top", {0.0F, 1.9F}, {1.0F, 1.0F}, BodyDef::kDynamic, false, 1, 3);
        BasicPhysicsComponent* const sensor =
            makeBox("sensor", {0.0F, 1.5F}, {3.0F, 3.0F}, BodyDef::kStatic, true, 2, 1);
        for (BasicPhysicsComponent* const c : {ground, low, top, sensor}) {
            record(c->getGameObjectPointer(), c->getGameObjectPointer()->getLabel());
        }
        bool fired = false;
        const auto destroyBoth = [&](ContactRecorder& self, const Message& message) {
            const auto* const start = box2d::CollisionStart::fast_cast(&message);
            if (fired || start == nullptr) {
                return;
            }
            fired = true;
            GameObject* const mine = self.getGameObjectPointer();
            GameObject* const theirs = start->getOther().get();
            contactLog.push_back("destroy:" + mine->getLabel() + "+" + theirs->getLabel());
            if (way == Way::DestroyObjects) {
                theirs->destroy();
                mine->destroy();
            } else {
                theirs->removeComponent(BasicPhysicsComponent::staticClassInfo());
                mine->removeComponent(BasicPhysicsComponent::staticClassInfo());
                world->flushDestroyed();
            }
        };
        for (BasicPhysicsComponent* const c : {ground, low, top}) {
            c->getGameObjectPointer()->getComponent<ContactRecorder>()->hook = destroyBoth;
        }
        std::vector<std::string> log;
        while (!fired && world->getGameFrame() < 200) {
            log = step();
        }
        ASSERT_TRUE(fired);
        // The first start of the step names the pair. After the destruction no point message names
        // either of them, no enter names them, and the contacts that went end at once.
        ASSERT_GE(log.size(), 2U);
        const std::string pair = log[1].substr(std::string("destroy:").size());
        const std::string a = pair.substr(0, pair.find('+'));
        const std::string b = pair.substr(pair.find('+') + 1);
        EXPECT_EQ(log[0], a + ":start:" + b);
        int ends = 0;
        for (std::size_t i = 2; i < log.size(); ++i) {
            SCOPED_TRACE(log[i]);
            const std::string receiver = log[i].substr(0, log[i].find(':'));
            const std::string kind =
                log[i].substr(receiver.size() + 1, log[i].rfind(':') - receiver.size() - 1);
            const std::string other = log[i].substr(log[i].rfind(':') + 1);
            if (kind == "start" || kind == "stay") {
                EXPECT_TRUE(receiver != a && receiver != b && other != a && other != b && other != "gone");
            } else if (kind == "enter") {
                EXPECT_TRUE(other != a && other != b);
            } else {
                ends += kind == "end" ? 1 : 0;
            }
        }
        EXPECT_GT(ends, 0) << "the bystanders heard of the contacts that went";
        EXPECT_TRUE(physics->getContactListener().getPointEvents().empty()) << "delivered and emptied";
        for (int i = 0; i < 5; ++i) {
            (void)step();
        }
        world->destroy();
        world = std::make_unique<World>();
        world->initialize();
        world->created();
        physics = static_cast<Box2DComponentSystem*>(
            world->addComponentSystem(std::make_unique<Box2DComponentSystem>()));
        world->getComponentSystem<DefaultComponentSystem>()->addComponentType<ContactRecorder>();
        contactLog.clear();
    }
}

// The messages' class records copy them field by field; the copies' colliders are tracked like the
// originals', so they read invalid once their body is gone.
TEST_F(ContactListenerTest, MessageCopiesKeepTheirFieldsAndTrackedColliders) {
    BasicPhysicsComponent* const a = makeBox("a", {0.0F, 0.0F}, {1.0F, 1.0F}, BodyDef::kDynamic);
    BasicPhysicsComponent* const b = makeBox("b", {3.0F, 0.0F}, {1.0F, 1.0F}, BodyDef::kDynamic);
    const GameObjectHandle other(b->getGameObjectPointer());
    const box2d::Collider theirs = b->getBody().getColliderByIndex(0);
    const box2d::Collider mine = a->getBody().getColliderByIndex(0);
    const box2d::Collision collision({1.0F, 2.0F}, {0.0F, 1.0F}, true, 3.5F);
    const box2d::CollisionStart start(other, theirs, mine, collision);
    const box2d::CollisionStay stay(other, theirs, mine, collision);
    const box2d::CollisionEnd end(other, theirs, mine);
    const box2d::TriggerEnter enter(other);
    const box2d::TriggerExit exit(other);
    const box2d::TriggerCancel cancel(other);
    std::vector<std::unique_ptr<Message>> copies;
    for (const Message* message :
         std::initializer_list<const Message*>{&start, &stay, &end, &enter, &exit, &cancel}) {
        const ClassMetadata* const record = ClassMetadata::of(message->classInfo());
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->clone, nullptr);
        copies.push_back(record->clone(*message));
        EXPECT_EQ(&copies.back()->classInfo(), &message->classInfo());
    }
    EXPECT_EQ(std::string(start.classInfo().m_name), "engine::hydra::box2d::CollisionStart");
    const auto& startCopy = static_cast<const box2d::CollisionStart&>(*copies[0]);
    EXPECT_EQ(startCopy.getOther(), other);
    EXPECT_TRUE(startCopy.getCollider() == theirs);
    EXPECT_TRUE(startCopy.getOwnedCollider() == mine);
    EXPECT_EQ(startCopy.getCollision().getPosition(), (Vector2<float>{1.0F, 2.0F}));
    EXPECT_EQ(startCopy.getCollision().getNormal(), (Vector2<float>{0.0F, -1.0F})) << "flipped";
    EXPECT_EQ(startCopy.getCollision().getApproachVelocity(), 3.5F);
    EXPECT_TRUE(static_cast<const box2d::CollisionEnd&>(*copies[2]).getCollider() == theirs);
    EXPECT_EQ(static_cast<const box2d::TriggerCancel&>(*copies[5]).getOther(), other);

    b->getGameObjectPointer()->destroy();
    EXPECT_FALSE(startCopy.getCollider().isValid());
    EXPECT_FALSE(static_cast<const box2d::CollisionStay&>(*copies[1]).getCollider().isValid());
    EXPECT_TRUE(startCopy.getOwnedCollider().isValid());
}

}  // namespace
}  // namespace kr::test
