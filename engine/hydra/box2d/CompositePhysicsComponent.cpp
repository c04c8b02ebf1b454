#include "engine/hydra/box2d/CompositePhysicsComponent.h"

#include <cmath>

#include <box2d/b2_body.h>

#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/box2d/BodyDef.h"
#include "engine/hydra/box2d/BodyRecord.h"
#include "engine/hydra/box2d/Box2DComponentSystem.h"
#include "engine/hydra/box2d/UserData.h"

KR_CLASS_IMPL(engine::hydra::box2d::CompositePhysicsComponent, engine::hydra::box2d::BasicPhysicsComponent,
              "engine::hydra::box2d::CompositePhysicsComponent")
KR_CLASS_METADATA(
    engine::hydra::box2d::CompositePhysicsComponent,
    engine::hydra::ClassMetadata::forComponent<engine::hydra::box2d::CompositePhysicsComponent>(true))

namespace engine::hydra::box2d {

// Visits by index over copies of the handles: a callback may destroy the component, and with it the
// sub-body list.
template <class F>
void CompositePhysicsComponent::forEachBody(const F& f) {
    if (!m_body.isValid()) {
        return;
    }
    {
        RigidBody main = m_body;
        f(main);
    }
    for (std::size_t i = 0; i < m_sub_bodies.size(); ++i) {
        RigidBody sub = m_sub_bodies[i];
        f(sub);
    }
}

template <class F>
void CompositePhysicsComponent::forEachBody(const F& f) const {
    if (!m_body.isValid()) {
        return;
    }
    f(m_body);
    for (const RigidBody& sub : m_sub_bodies) {
        f(sub);
    }
}

template <class F>
void CompositePhysicsComponent::shareByMass(const F& f) {
    const float total = getMass();
    if (!(total > 0.0F)) {
        return;
    }
    forEachBody([&](RigidBody& body) { f(body, body.getMass() / total); });
}

void CompositePhysicsComponent::detached() {
    auto* const system = Box2DComponentSystem::fast_cast(getSystem());
    if (system == nullptr) {
        m_sub_bodies.clear();
        BasicPhysicsComponent::detached();
        return;
    }
    // The contacts that end with the bodies speak once the component is detached.
    const ContactListener::Deferral deferral(system->getContactListener());
    for (const RigidBody& sub : m_sub_bodies) {
        system->destroyBody(this, sub.getBox2DBody());
    }
    m_sub_bodies.clear();
    BasicPhysicsComponent::detached();
}

RigidBody CompositePhysicsComponent::createSubBody(const Vector2<float>& position, float angle,
                                                   const BodyDef& def) {
    auto* const system = Box2DComponentSystem::fast_cast(getSystem());
    if (system == nullptr || !m_body.isValid()) {
        return {};
    }
    b2BodyDef box2dDef;
    def.toBox2D(box2dDef);
    box2dDef.position.Set(position.x, position.y);
    box2dDef.angle = angle;
    b2Body* const body =
        system->createBody(this, box2dDef, def.tag, static_cast<std::int32_t>(m_sub_bodies.size()) + 1);
    if (body == nullptr) {
        return {};
    }
    m_sub_bodies.emplace_back(detail::recordFromUserData<BodyRecord>(body->GetUserData().pointer));
    return m_sub_bodies.back();
}

void CompositePhysicsComponent::setCollisionCategory(std::int32_t bits) {
    forEachBody([bits](const RigidBody& body) { changeFilters(body, FilterChange::SetCategory, bits); });
}

void CompositePhysicsComponent::addCollisionCategory(std::int32_t bits) {
    forEachBody([bits](const RigidBody& body) { changeFilters(body, FilterChange::AddCategory, bits); });
}

void CompositePhysicsComponent::removeCollisionCategory(std::int32_t bits) {
    forEachBody([bits](const RigidBody& body) { changeFilters(body, FilterChange::RemoveCategory, bits); });
}

void CompositePhysicsComponent::addCollisionMask(std::int32_t bits) {
    forEachBody([bits](const RigidBody& body) { changeFilters(body, FilterChange::AddMask, bits); });
}

void CompositePhysicsComponent::removeCollisionMask(std::int32_t bits) {
    forEachBody([bits](const RigidBody& body) { changeFilters(body, FilterChange::RemoveMask, bits); });
}

float CompositePhysicsComponent::getMass() const {
    float total = 0.0F;
    forEachBody([&total](const RigidBody& body) { total += body.getMass(); });
    return total;
}

Vector2<float> CompositePhysicsComponent::getCenterOfMass() const {
    const float total = getMass();
    if (!(total > 0.0F)) {
        return m_body.getCenterOfMass();
    }
    Vector2<float> sum;
    forEachBody([&sum](const RigidBody& body) { sum += body.getCenterOfMass() * body.getMass(); });
    return sum / total;
}

void CompositePhysicsComponent::visitBody(BodyVisitor& visitor) {
    forEachBody([&visitor](const RigidBody& body) { visitor(body); });
}

void CompositePhysicsComponent::visitBodies(const BodyCallback& callback) {
    if (refusedCallback(callback, "CompositePhysicsComponent::visitBodies")) {
        return;
    }
    forEachBody(callback);
}

Vector2<float> CompositePhysicsComponent::getLinearVelocity() const {
    if (!m_body.isValid()) {
        return {};
    }
    Vector2<float> sum;
    forEachBody([&sum](const RigidBody& body) { sum += body.getLinearVelocity(); });
    return sum / static_cast<float>(m_sub_bodies.size() + 1);
}

void CompositePhysicsComponent::setLinearVelocity(const Vector2<float>& velocity) {
    forEachBody([&velocity](RigidBody& body) { body.setLinearVelocity(velocity); });
}

void CompositePhysicsComponent::setAngularVelocity(float velocity) {
    forEachBody([velocity](RigidBody& body) { body.setAngularVelocity(velocity); });
}

void CompositePhysicsComponent::setBodyType(std::int32_t type) {
    forEachBody([type](RigidBody& body) { body.setBodyType(type); });
}

void CompositePhysicsComponent::setTransform(const Vector2<float>& position, float angle) {
    if (!m_body.isValid()) {
        return;
    }
    const Vector2<float> p0 = m_body.getPosition();
    const float a0 = m_body.getRotation();
    BasicPhysicsComponent::setTransform(position, angle);
    // Nothing to carry along when the main body stayed (the transform was refused, or is the same).
    if (m_body.getPosition() == p0 && m_body.getRotation() == a0) {
        return;
    }
    const Vector2<float> p1 = m_body.getPosition();
    const float d = m_body.getRotation() - a0;
    for (std::size_t i = 0; i < m_sub_bodies.size(); ++i) {
        RigidBody sub = m_sub_bodies[i];
        sub.setTransform(p1 + (sub.getPosition() - p0).rotated(d), sub.getRotation() + d);
    }
}

void CompositePhysicsComponent::applyForce(const Vector2<float>& force, const Vector2<float>& worldPoint) {
    shareByMass([&](RigidBody& body, float share) { body.applyForce(force * share, worldPoint); });
}

void CompositePhysicsComponent::applyForce(const Vector2<float>& force) {
    shareByMass([&](RigidBody& body, float share) { body.applyForce(force * share); });
}

void CompositePhysicsComponent::applyTorque(float torque) {
    shareByMass([&](RigidBody& body, float share) { body.applyTorque(torque * share); });
}

void CompositePhysicsComponent::applyLinearImpulse(const Vector2<float>& impulse,
                                                   const Vector2<float>& worldPoint) {
    shareByMass([&](RigidBody& body, float share) { body.applyLinearImpulse(impulse * share, worldPoint); });
}

void CompositePhysicsComponent::applyLinearImpulse(const Vector2<float>& impulse) {
    shareByMass([&](RigidBody& body, float share) { body.applyLinearImpulse(impulse * share); });
}

void CompositePhysicsComponent::applyAngularImpulse(float impulse) {
    shareByMass([&](RigidBody& body, float share) { body.applyAngularImpulse(impulse * share); });
}

}  // namespace engine::hydra::box2d
