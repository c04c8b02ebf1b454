#include "engine/hydra/box2d/Collider.h"

#include <cmath>

#include <box2d/b2_fixture.h>

#include "engine/core/dbg/Print.h"

namespace engine::hydra::box2d {

namespace {

template <class Change>
void changeFilter(b2Fixture* fixture, const Change& change) {
    if (fixture == nullptr) {
        return;
    }
    b2Filter filter = fixture->GetFilterData();
    change(filter);
    fixture->SetFilterData(filter);
}

}  // namespace

Collider::Collider(const RigidBody& body, b2Fixture* fixture) : m_body(body), m_fixture(fixture) {}

float Collider::getFriction() const {
    const b2Fixture* const fixture = getFixture();
    return fixture == nullptr ? 0.0F : fixture->GetFriction();
}

void Collider::setFriction(float friction) {
    if (b2Fixture* const fixture = getFixture()) {
        if (!std::isfinite(friction)) {
            dbg::print("Collider::setFriction - WARNING - the value is not finite");
            return;
        }
        fixture->SetFriction(friction);
    }
}

float Collider::getRestitution() const {
    const b2Fixture* const fixture = getFixture();
    return fixture == nullptr ? 0.0F : fixture->GetRestitution();
}

void Collider::setRestitution(float restitution) {
    if (b2Fixture* const fixture = getFixture()) {
        if (!std::isfinite(restitution)) {
            dbg::print("Collider::setRestitution - WARNING - the value is not finite");
            return;
        }
        fixture->SetRestitution(restitution);
    }
}

std::int32_t Collider::getTag() const {
    b2Fixture* const fixture = getFixture();
    return fixture == nullptr
               ? 0
               : static_cast<std::int32_t>(static_cast<std::intptr_t>(fixture->GetUserData().pointer));
}

bool Collider::isTrigger() const {
    const b2Fixture* const fixture = getFixture();
    return fixture != nullptr && fixture->IsSensor();
}

void Collider::setCollisionCategory(std::int32_t bits) {
    changeFilter(getFixture(), [bits](b2Filter& f) { f.categoryBits = static_cast<std::uint16_t>(bits); });
}

void Collider::addCollisionCategory(std::int32_t bits) {
    changeFilter(getFixture(), [bits](b2Filter& f) { f.categoryBits |= static_cast<std::uint16_t>(bits); });
}

void Collider::removeCollisionCategory(std::int32_t bits) {
    changeFilter(getFixture(), [bits](b2Filter& f) { f.categoryBits &= static_cast<std::uint16_t>(~bits); });
}

bool Collider::hasCollisionCategory(std::int32_t bits) const {
    return (getCollisionCategories() & bits) != 0;
}

std::int32_t Collider::getCollisionCategories() const {
    const b2Fixture* const fixture = getFixture();
    return fixture == nullptr ? 0 : fixture->GetFilterData().categoryBits;
}

std::int32_t Collider::getCollisionMask() const {
    const b2Fixture* const fixture = getFixture();
    return fixture == nullptr ? 0 : fixture->GetFilterData().maskBits;
}

std::int32_t Collider::getGroupIndex() const {
    const b2Fixture* const fixture = getFixture();
    return fixture == nullptr ? 0 : fixture->GetFilterData().groupIndex;
}

RigidBody Collider::getBody() const {
    return isValid() ? m_body : RigidBody();
}

GameObjectHandle Collider::getGameObject() const {
    return isValid() ? m_body.getGameObject() : GameObjectHandle();
}

}  // namespace engine::hydra::box2d
