#include "engine/hydra/box2d/ContactListener.h"

#include <cmath>

#include <box2d/b2_body.h>
#include <box2d/b2_collision.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>

#include "engine/hydra/GameObject.h"
#include "engine/hydra/box2d/BodyRecord.h"
#include "engine/hydra/box2d/Box2DComponentSystem.h"
#include "engine/hydra/box2d/Collider.h"
#include "engine/hydra/box2d/CollisionEnd.h"
#include "engine/hydra/box2d/CollisionStart.h"
#include "engine/hydra/box2d/CollisionStay.h"
#include "engine/hydra/box2d/PhysicsComponent.h"
#include "engine/hydra/box2d/TriggerCancel.h"
#include "engine/hydra/box2d/TriggerEnter.h"
#include "engine/hydra/box2d/TriggerExit.h"
#include "engine/hydra/box2d/UserData.h"

namespace engine::hydra::box2d {

namespace {

BodyRecord* recordOf(b2Body* body) {
    return detail::recordFromUserData<BodyRecord>(body->GetUserData().pointer);
}

PhysicsComponent* componentOf(b2Fixture* fixture) {
    const BodyRecord* const record = recordOf(fixture->GetBody());
    return record == nullptr ? nullptr : record->m_component;
}

// The handle of the object of the fixture's component; empty when there is none.
GameObjectHandle objectOf(b2Fixture* fixture) {
    const PhysicsComponent* const component = componentOf(fixture);
    return component == nullptr ? GameObjectHandle() : component->getGameObject();
}

// A handle of a live fixture's collider; empty for a fixture that went.
Collider colliderOf(b2Fixture* fixture) {
    if (fixture == nullptr) {
        return {};
    }
    BodyRecord* const record = recordOf(fixture->GetBody());
    return record == nullptr ? Collider() : Collider(RigidBody(record), fixture);
}

Vector2<float> fromB2(const b2Vec2& v) {
    return {v.x, v.y};
}

bool live(const ContactListener::PointEvent& e) {
    return e.fixture_a != nullptr && e.fixture_b != nullptr;
}

bool live(const ContactListener::TriggerEvent& e) {
    return e.sensor != nullptr && (e.kind != ContactListener::TriggerKind::Enter ||
                                   (e.sensor_fixture != nullptr && e.other_fixture != nullptr));
}

// The point message of one side of the pair: `self` is the receiver's fixture.
template <class M>
void sendPoint(GameObject& receiver, const GameObjectHandle& other, b2Fixture* self, b2Fixture* theirs,
               const ContactListener::PointEvent& e, bool flip) {
    M message(other, colliderOf(theirs), colliderOf(self),
              Collision(fromB2(e.point), fromB2(e.normal), flip, e.approach_velocity));
    receiver.sendMessage(&message, GameObject::kThisObject);
}

void sendEnd(const GameObjectHandle& receiver, const GameObjectHandle& other, b2Fixture* self,
             b2Fixture* theirs) {
    if (GameObject* const object = receiver.get()) {
        CollisionEnd message(other, colliderOf(theirs), colliderOf(self));
        object->sendMessage(&message, GameObject::kThisObject);
    }
}

template <class M>
void sendTrigger(GameObject& sensor, const GameObjectHandle& other) {
    M message(other);
    sensor.sendMessage(&message, GameObject::kThisObject);
}

TriggerOccupancy& occupancyOf(PhysicsComponent* sensor) {
    return Box2DComponentSystem::slotOf(sensor)->occupancy;
}

}  // namespace

ContactListener::Deferral::Deferral(ContactListener& listener) : m_listener(listener) {
    ++m_listener.m_deferrals;
}

ContactListener::Deferral::~Deferral() {
    if (--m_listener.m_deferrals == 0) {
        m_listener.flushImmediate();
    }
}

ContactListener::ContactListener() {
    m_points.reserve(kQueueCapacity);
    m_ends.reserve(kQueueCapacity);
    m_triggers.reserve(kQueueCapacity);
    m_immediate.reserve(kImmediateCapacity);
}

void ContactListener::clearQueues() {
    m_points.clear();
    m_ends.clear();
    m_triggers.clear();
    ++m_generation;
}

void ContactListener::discardAll() {
    clearQueues();
    m_immediate.clear();
}

b2Fixture* ContactListener::kept(b2Fixture* fixture) const {
    return fixture->GetBody() == m_destroying ? nullptr : fixture;
}

// ---------------------------------------------------------------------------------------------
// Box2D's callbacks

void ContactListener::BeginContact(b2Contact* contact) {
    b2Fixture* const a = contact->GetFixtureA();
    b2Fixture* const b = contact->GetFixtureB();
    if (!contact->IsTouching() || a->IsSensor() == b->IsSensor()) {
        return;
    }
    b2Fixture* const sensor = a->IsSensor() ? a : b;
    b2Fixture* const other = a->IsSensor() ? b : a;
    PhysicsComponent* const sensorComponent = componentOf(sensor);
    if (sensorComponent == nullptr) {
        return;
    }
    m_triggers.push_back({sensorComponent, sensorComponent->getGameObject(), objectOf(other), sensor, other,
                          TriggerKind::Enter});
}

void ContactListener::PreSolve(b2Contact* contact, const b2Manifold* oldManifold) {
    const b2Manifold* const manifold = contact->GetManifold();
    if (!contact->IsEnabled() || manifold->pointCount <= 0) {
        return;
    }
    b2Fixture* const fixtureA = contact->GetFixtureA();
    b2Fixture* const fixtureB = contact->GetFixtureB();
    const GameObjectHandle a = objectOf(fixtureA);
    const GameObjectHandle b = objectOf(fixtureB);
    b2PointState before[b2_maxManifoldPoints];
    b2PointState now[b2_maxManifoldPoints];
    b2GetPointStates(before, now, oldManifold, manifold);
    b2WorldManifold world;
    contact->GetWorldManifold(&world);
    const b2Body* const bodyA = fixtureA->GetBody();
    const b2Body* const bodyB = fixtureB->GetBody();
    for (std::int32_t i = 0; i < manifold->pointCount; ++i) {
        const b2Vec2& p = world.points[i];
        float approach = 0.0F;
        if (now[i] == b2_addState) {
            // The bodies' velocities at the point: v + w x (p - centre of mass).
            const b2Vec2 relative =
                bodyB->GetLinearVelocityFromWorldPoint(p) - bodyA->GetLinearVelocityFromWorldPoint(p);
            approach = std::fabs(b2Dot(world.normal, relative));
        }
        m_points.push_back(
            {a, b, fixtureA, fixtureB, world.normal, p, static_cast<std::int32_t>(now[i]), approach});
    }
}

void ContactListener::EndContact(b2Contact* contact) {
    b2Fixture* const a = contact->GetFixtureA();
    b2Fixture* const b = contact->GetFixtureB();
    if (a->IsSensor() == b->IsSensor()) {
        const GameObjectHandle objectA = objectOf(a);
        const GameObjectHandle objectB = objectOf(b);
        if (m_stepping) {
            m_ends.push_back({objectA, objectB, a, b});
        } else {
            queueImmediate({false, nullptr, objectA, objectB, kept(a), kept(b)});
        }
        return;
    }
    b2Fixture* const sensorFixture = a->IsSensor() ? a : b;
    b2Fixture* const otherFixture = a->IsSensor() ? b : a;
    PhysicsComponent* const sensor = componentOf(sensorFixture);
    if (sensor == nullptr) {
        return;
    }
    const GameObjectHandle sensorObject = sensor->getGameObject();
    const GameObjectHandle other = objectOf(otherFixture);
    if (m_stepping) {
        m_triggers.push_back({sensor, sensorObject, other, nullptr, nullptr,
                              m_delivering_triggers ? TriggerKind::Cancel : TriggerKind::Exit});
    } else if (m_delivering_triggers) {
        m_triggers.push_back({sensor, sensorObject, other, nullptr, nullptr, TriggerKind::Cancel});
    } else {
        queueImmediate({true, sensor, sensorObject, other, nullptr, nullptr});
    }
}

// ---------------------------------------------------------------------------------------------
// Destruction

void ContactListener::beginBodyDestruction(const b2Body* body) {
    const auto forget = [body](b2Fixture*& fixture) {
        if (fixture != nullptr && fixture->GetBody() == body) {
            fixture = nullptr;
        }
    };
    for (PointEvent& e : m_points) {
        forget(e.fixture_a);
        forget(e.fixture_b);
    }
    for (EndEvent& e : m_ends) {
        forget(e.fixture_a);
        forget(e.fixture_b);
    }
    for (TriggerEvent& e : m_triggers) {
        forget(e.sensor_fixture);
        forget(e.other_fixture);
    }
    for (ImmediateEvent& e : m_immediate) {
        forget(e.fixture_a);
        forget(e.fixture_b);
    }
    m_destroying = body;
}

void ContactListener::endBodyDestruction() {
    m_destroying = nullptr;
}

void ContactListener::forgetComponent(const PhysicsComponent* component) {
    for (TriggerEvent& e : m_triggers) {
        if (e.sensor == component) {
            e.sensor = nullptr;
        }
    }
    for (ImmediateEvent& e : m_immediate) {
        if (e.sensor == component) {
            e.sensor = nullptr;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Delivery

void ContactListener::deliverEvents() {
    deliverPoints();
    deliverEnds();
    deliverTriggers();
    clearQueues();
}

// Each walk copies the entry it delivers (handlers may append to the queue) and checks it again
// before the second object's message (the first object's handlers may have destroyed either body).
void ContactListener::deliverPoints() {
    const std::uint32_t generation = m_generation;
    for (std::size_t i = 0; current(generation) && i < m_points.size(); ++i) {
        if (!live(m_points[i])) {
            continue;
        }
        const PointEvent e = m_points[i];
        const bool added = e.state == b2_addState;
        GameObject* const a = e.object_a.get();
        if ((!added && e.state != b2_persistState) || a == nullptr || !e.object_b) {
            continue;
        }
        if (added) {
            sendPoint<CollisionStart>(*a, e.object_b, e.fixture_a, e.fixture_b, e, false);
        } else {
            sendPoint<CollisionStay>(*a, e.object_b, e.fixture_a, e.fixture_b, e, false);
        }
        GameObject* const b = e.object_b.get();
        if (!current(generation) || !live(m_points[i]) || b == nullptr || !e.object_a) {
            continue;
        }
        if (added) {
            sendPoint<CollisionStart>(*b, e.object_a, e.fixture_b, e.fixture_a, e, true);
        } else {
            sendPoint<CollisionStay>(*b, e.object_a, e.fixture_b, e.fixture_a, e, true);
        }
    }
}

void ContactListener::deliverEnds() {
    const std::uint32_t generation = m_generation;
    for (std::size_t i = 0; current(generation) && i < m_ends.size(); ++i) {
        EndEvent e = m_ends[i];
        sendEnd(e.object_a, e.object_b, e.fixture_a, e.fixture_b);
        if (!current(generation)) {
            break;
        }
        // The fixtures as they are now: A's handlers may have destroyed a body.
        e = m_ends[i];
        sendEnd(e.object_b, e.object_a, e.fixture_b, e.fixture_a);
    }
}

void ContactListener::deliverTriggers() {
    const std::uint32_t generation = m_generation;
    m_delivering_triggers = true;
    // The size is read at every turn: handlers that destroy bodies append cancels, delivered here.
    for (std::size_t i = 0; current(generation) && i < m_triggers.size(); ++i) {
        if (!live(m_triggers[i])) {
            continue;
        }
        const TriggerEvent e = m_triggers[i];
        GameObject* const sensor = e.sensor_object.get();
        if (sensor == nullptr) {
            continue;
        }
        TriggerOccupancy& occupancy = occupancyOf(e.sensor);
        if (e.kind == TriggerKind::Enter) {
            if (e.other_object && occupancy.increment(e.other_object) == 1) {
                sendTrigger<TriggerEnter>(*sensor, e.other_object);
            }
        } else if (e.other_object != GameObjectHandle() && occupancy.decrement(e.other_object) == 0) {
            if (e.kind == TriggerKind::Exit) {
                sendTrigger<TriggerExit>(*sensor, e.other_object);
            } else {
                sendTrigger<TriggerCancel>(*sensor, e.other_object);
            }
        }
    }
    m_delivering_triggers = false;
}

void ContactListener::queueImmediate(const ImmediateEvent& event) {
    m_immediate.push_back(event);
    flushImmediate();
}

void ContactListener::flushImmediate() {
    if (m_deferrals > 0 || m_flushing) {
        return;
    }
    m_flushing = true;
    // Handlers that destroy more bodies append to the list, and this walk takes those too.
    for (std::size_t i = 0; i < m_immediate.size(); ++i) {
        deliverImmediate(i);
    }
    m_immediate.clear();
    m_flushing = false;
}

void ContactListener::deliverImmediate(std::size_t index) {
    ImmediateEvent e = m_immediate[index];
    if (e.trigger) {
        GameObject* const sensor = e.object_a.get();
        if (e.sensor != nullptr && sensor != nullptr && occupancyOf(e.sensor).decrement(e.object_b) == 0) {
            sendTrigger<TriggerCancel>(*sensor, e.object_b);
        }
        return;
    }
    sendEnd(e.object_a, e.object_b, e.fixture_a, e.fixture_b);
    // The fixtures as they are now: A's handlers may have destroyed a body (or the world, and with it
    // every event).
    if (index < m_immediate.size()) {
        e = m_immediate[index];
        sendEnd(e.object_b, e.object_a, e.fixture_b, e.fixture_a);
    }
}

}  // namespace engine::hydra::box2d
