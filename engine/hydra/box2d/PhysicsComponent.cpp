#include "engine/hydra/box2d/PhysicsComponent.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/box2d/RigidBody.h"

KR_CLASS_IMPL(engine::hydra::box2d::PhysicsComponent, engine::hydra::Component,
              "engine::hydra::box2d::PhysicsComponent")
KR_CLASS_METADATA(engine::hydra::box2d::PhysicsComponent,
                  engine::hydra::ClassMetadata::forComponent<engine::hydra::box2d::PhysicsComponent>(true))

namespace engine::hydra::box2d {

void PhysicsComponent::changeFilters(const RigidBody& body, FilterChange change, std::int32_t bits) {
    b2Body* const b = body.getBox2DBody();
    const auto value = static_cast<std::uint16_t>(bits);
    for (b2Fixture* fixture = b == nullptr ? nullptr : b->GetFixtureList(); fixture != nullptr;
         fixture = fixture->GetNext()) {
        b2Filter filter = fixture->GetFilterData();
        switch (change) {
            case FilterChange::SetCategory:
                filter.categoryBits = value;
                break;
            case FilterChange::AddCategory:
                filter.categoryBits |= value;
                break;
            case FilterChange::RemoveCategory:
                filter.categoryBits &= static_cast<std::uint16_t>(~value);
                break;
            case FilterChange::AddMask:
                filter.maskBits |= value;
                break;
            case FilterChange::RemoveMask:
                filter.maskBits &= static_cast<std::uint16_t>(~value);
                break;
        }
        fixture->SetFilterData(filter);
    }
}

bool PhysicsComponent::refusedCallback(const BodyCallback& callback, const char* operation) {
    if (callback) {
        return false;
    }
    dbg::print("%s - WARNING - the callback is empty", operation);
    return true;
}

}  // namespace engine::hydra::box2d
