#pragma once
// The record behind one Box2D body (its user data): the body, the physics component it belongs to,
// the tag from its definition, its place among the component's bodies and the handles that name it.
// The Box2D component system places it in the world's pool when it makes the body and frees it when
// it destroys the body, after emptying every handle.

#include <cstdint>

#include "engine/hydra/box2d/HandleList.h"

class b2Body;

namespace engine::hydra {
class Box2DComponentSystem;
}

namespace engine::hydra::box2d {

class PhysicsComponent;

struct BodyRecord {
    b2Body* m_body = nullptr;
    PhysicsComponent* m_component = nullptr;
    Box2DComponentSystem* m_system = nullptr;
    std::uint16_t m_tag = 0;
    // 0 for a component's main body; 1, 2, ... for a composite's sub-bodies in creation order.
    std::uint16_t m_sub_body_index = 0;
    // Unique among the bodies of the system, from 1.
    std::int32_t m_id = 0;
    // The live RigidBody handles.
    detail::HandleList m_handles;
};

}  // namespace engine::hydra::box2d
