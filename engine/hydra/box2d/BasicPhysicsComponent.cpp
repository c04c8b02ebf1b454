#include "engine/hydra/box2d/BasicPhysicsComponent.h"

#include <cmath>

#include <box2d/b2_body.h>
#include <box2d/b2_world.h>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/LuaTableInitialData.h"
#include "engine/hydra/MessageHandlerEntry.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/TransformTeleportedMessage.h"
#include "engine/hydra/box2d/BodyDef.h"
#include "engine/hydra/box2d/BodyRecord.h"
#include "engine/hydra/box2d/Box2DComponentSystem.h"
#include "engine/hydra/box2d/UserData.h"

KR_CLASS_IMPL(engine::hydra::box2d::BasicPhysicsComponent, engine::hydra::box2d::PhysicsComponent,
              "engine::hydra::box2d::BasicPhysicsComponent")
KR_CLASS_METADATA(engine::hydra::box2d::BasicPhysicsComponent,
                  engine::hydra::ClassMetadata::forComponent<engine::hydra::box2d::BasicPhysicsComponent>(
                      true, &engine::hydra::box2d::BasicPhysicsComponent::registerMessageHandlers))

namespace engine::hydra::box2d {

void BasicPhysicsComponent::registerMessageHandlers(std::vector<MessageHandlerEntry>& out) {
    out.push_back(MessageHandlerEntry::make<BasicPhysicsComponent, &BasicPhysicsComponent::onTeleported>());
}

BodyDef BasicPhysicsComponent::definitionFrom(const class_base* initialData) {
    if (const BodyDef* const given = BodyDef::fast_cast(initialData)) {
        return *given;
    }
    BodyDef def;
    if (const LuaTableInitialData* const data = LuaTableInitialData::fast_cast(initialData)) {
        def.readTable(data->getTable());
    }
    return def;
}

void BasicPhysicsComponent::attached(const class_base* initialData) {
    PhysicsComponent::attached(initialData);
    auto* const system = Box2DComponentSystem::fast_cast(getSystem());
    GameObject* const object = getGameObjectPointer();
    if (system == nullptr || object == nullptr) {
        return;
    }
    const TransformComponent* const transform = object->ensureTransform();
    const BodyDef def = definitionFrom(initialData);
    b2BodyDef box2dDef;
    def.toBox2D(box2dDef);
    box2dDef.position.Set(transform->getLocalPosition().x, transform->getLocalPosition().y);
    box2dDef.angle = transform->getEulerOrientation().z;
    b2Body* const body = system->createBody(this, box2dDef, def.tag, 0);
    if (body == nullptr) {
        return;
    }
    m_body = RigidBody(detail::recordFromUserData<BodyRecord>(body->GetUserData().pointer));
    system->addPhysicsComponent(this, body);
}

void BasicPhysicsComponent::detached() {
    if (auto* const system = Box2DComponentSystem::fast_cast(getSystem())) {
        // The contacts that end with the bodies speak once the component is detached.
        const ContactListener::Deferral deferral(system->getContactListener());
        system->removePhysicsComponent(this);
        system->destroyBody(this, m_body.getBox2DBody());
    }
    m_body = RigidBody();
    PhysicsComponent::detached();
}

void BasicPhysicsComponent::onTeleported(TransformTeleportedMessage& /*message*/) {
    GameObject* const object = getGameObjectPointer();
    if (object == nullptr || !m_body.isValid()) {
        return;
    }
    const TransformComponent* const transform = object->ensureTransform();
    setTransform({transform->getLocalPosition().x, transform->getLocalPosition().y},
                 transform->getEulerOrientation().z);
}

void BasicPhysicsComponent::setCollisionCategory(std::int32_t bits) {
    changeFilters(m_body, FilterChange::SetCategory, bits);
}

void BasicPhysicsComponent::addCollisionCategory(std::int32_t bits) {
    changeFilters(m_body, FilterChange::AddCategory, bits);
}

void BasicPhysicsComponent::removeCollisionCategory(std::int32_t bits) {
    changeFilters(m_body, FilterChange::RemoveCategory, bits);
}

void BasicPhysicsComponent::addCollisionMask(std::int32_t bits) {
    changeFilters(m_body, FilterChange::AddMask, bits);
}

void BasicPhysicsComponent::removeCollisionMask(std::int32_t bits) {
    changeFilters(m_body, FilterChange::RemoveMask, bits);
}

float BasicPhysicsComponent::getMass() const {
    return m_body.getMass();
}

Vector2<float> BasicPhysicsComponent::getCenterOfMass() const {
    return m_body.getCenterOfMass();
}

void BasicPhysicsComponent::visitBody(BodyVisitor& visitor) {
    if (m_body.isValid()) {
        const RigidBody body = m_body;
        visitor(body);
    }
}

void BasicPhysicsComponent::visitBodies(const BodyCallback& callback) {
    if (refusedCallback(callback, "BasicPhysicsComponent::visitBodies")) {
        return;
    }
    if (m_body.isValid()) {
        const RigidBody body = m_body;
        callback(body);
    }
}

Vector2<float> BasicPhysicsComponent::getLinearVelocity() const {
    return m_body.getLinearVelocity();
}

void BasicPhysicsComponent::setLinearVelocity(const Vector2<float>& velocity) {
    m_body.setLinearVelocity(velocity);
}

float BasicPhysicsComponent::getAngularVelocity() const {
    return m_body.getAngularVelocity();
}

void BasicPhysicsComponent::setAngularVelocity(float velocity) {
    m_body.setAngularVelocity(velocity);
}

void BasicPhysicsComponent::setTransform(const Vector2<float>& position, float angle) {
    GameObject* const object = getGameObjectPointer();
    if (!m_body.isValid() || object == nullptr) {
        return;
    }
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(angle)) {
        dbg::print("BasicPhysicsComponent::setTransform - WARNING - the transform is not finite");
        return;
    }
    if (m_body.getBox2DBody()->GetWorld()->IsLocked()) {
        dbg::print("BasicPhysicsComponent::setTransform - WARNING - the physics world is stepping");
        return;
    }
    m_body.setTransform(position, angle);
    TransformComponent* const transform = object->ensureTransform();
    transform->setLocalPosition({position.x, position.y, transform->getLocalPosition().z});
    transform->setOrientation({0.0F, 0.0F, std::sin(angle * 0.5F), std::cos(angle * 0.5F)});
    // The object jumped: a kinematic body must not be driven across the jump at the next step.
    if (auto* const system = Box2DComponentSystem::fast_cast(getSystem())) {
        system->resyncKinematic(this);
    }
}

void BasicPhysicsComponent::setBodyType(std::int32_t type) {
    m_body.setBodyType(type);
}

std::int32_t BasicPhysicsComponent::getBodyType() const {
    return m_body.getBodyType();
}

void BasicPhysicsComponent::applyForce(const Vector2<float>& force, const Vector2<float>& worldPoint) {
    m_body.applyForce(force, worldPoint);
}

void BasicPhysicsComponent::applyForce(const Vector2<float>& force) {
    m_body.applyForce(force);
}

void BasicPhysicsComponent::applyTorque(float torque) {
    m_body.applyTorque(torque);
}

void BasicPhysicsComponent::applyLinearImpulse(const Vector2<float>& impulse,
                                               const Vector2<float>& worldPoint) {
    m_body.applyLinearImpulse(impulse, worldPoint);
}

void BasicPhysicsComponent::applyLinearImpulse(const Vector2<float>& impulse) {
    m_body.applyLinearImpulse(impulse);
}

void BasicPhysicsComponent::applyAngularImpulse(float impulse) {
    m_body.applyAngularImpulse(impulse);
}

}  // namespace engine::hydra::box2d
