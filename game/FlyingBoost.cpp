/*
 * Each step reads the local position, moves the anchor along the path if x has passed it,
 * integrates y and z toward the anchor, tilts the object and asks for the next step. setActive
 * starts this cycle by running a step itself, and clearing the flag ends it when the pending step
 * returns early. The anchor and the four spring values are shared: walkPath and exitGracefully
 * both replace them, and the exiting flag keeps walkPath from undoing a graceful exit.
 */
#include "game/FlyingBoost.h"

#include <algorithm>

#include <lua.hpp>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/TransformComponent.h"
#include "krlb/Stack.h"

KR_CLASS_IMPL(game::FlyingBoost, engine::hydra::LuaBehavior, "game::FlyingBoost")
KR_CLASS_METADATA(game::FlyingBoost, engine::hydra::ClassMetadata::forComponent<game::FlyingBoost>(true))

namespace game {

namespace {

// One stiffness and damping pair per axis; process takes stiffness times offset minus damping
// times velocity as the acceleration.
struct Springs {
    float stiffness_y;
    float damping_y;
    float stiffness_z;
    float damping_z;
};
constexpr Springs kExitSprings{40.0F, 10.0F, 40.0F, 10.0F};
// A descent pulls y twice as hard as z, a climb the other way round; the exit springs are the
// stiffest on both axes.
constexpr Springs kDescentSprings{20.0F, 5.0F, 10.0F, 2.5F};
constexpr Springs kClimbSprings{10.0F, 2.5F, 20.0F, 5.0F};
constexpr float kGracefulSpring = 4.0F;
constexpr float kGracefulRise = 2.5F;
constexpr float kBankFactor = 0.65F;
constexpr float kBankPerSpeed = 0.3F;
constexpr float kBankLimit = 0.6F;
constexpr float kRollPerSpeed = 0.2F;

// A path point: a v3f, anything else (0, 0, 0).
Vector3<float> pointOf(const krlb::Ref& value) {
    lua_State* const L = value.state();
    if (L == nullptr) {
        return {};
    }
    value.push(L);
    Vector3<float> point;
    if (krlb::Stack<Vector3<float>>::match(L, -1)) {
        point = krlb::Stack<Vector3<float>>::get(L, -1);
    }
    // Balances the push whether or not the value matched.
    lua_pop(L, 1);
    return point;
}

}  // namespace

void FlyingBoost::attached(const engine::class_base* initialData) {
    if (engine::hydra::GameObject* const object = getGameObjectPointer()) {
        m_transform = object->ensureTransform();
    }
    // A boost attached again starts from rest.
    m_velocity = {};
    LuaBehavior::attached(initialData);
}

engine::hydra::TransformComponent* FlyingBoost::transform() const {
    const engine::hydra::GameObject* const object = getGameObjectPointer();
    // The cached pointer is only compared here, not followed, so a transform that was removed or
    // replaced gives null instead of a stale pointer.
    if (object == nullptr || m_transform == nullptr || object->getTransformComponent() != m_transform) {
        return nullptr;
    }
    return m_transform;
}

void FlyingBoost::setAnchor(const Vector3<float>& anchor) {
    m_anchor = anchor;
}

void FlyingBoost::setSpringProperties(float stiffnessY, float dampingY, float stiffnessZ, float dampingZ) {
    m_stiffness_y = stiffnessY;
    m_damping_y = dampingY;
    m_stiffness_z = stiffnessZ;
    m_damping_z = dampingZ;
}

void FlyingBoost::setActive(bool active, bool bankingMode, float heightOffset) {
    m_roll_base = kRollBase;
    m_active = active;
    m_banking_mode = bankingMode;
    m_height_offset = heightOffset;
    if (active) {
        // The first step runs at once, and process then asks for the following ones.
        process(kProcessingDelay);
    }
}

void FlyingBoost::queueExit(float x) {
    m_exit_queued = true;
    m_queued_exit_x = x;
}

void FlyingBoost::exitGracefully() {
    m_exiting = true;
    setSpringProperties(kGracefulSpring, kGracefulSpring, kGracefulSpring, kGracefulSpring);
    const engine::hydra::TransformComponent* const own = transform();
    const float y = own != nullptr ? own->getLocalPosition().y : 0.0F;
    // From y 6 the anchor goes to 8.5. Its x of 0 has no effect, because process no longer
    // compares x with the anchor while exiting.
    setAnchor({0.0F, y + kGracefulRise, 0.0F});
}

void FlyingBoost::walkPath(float x) {
    krlb::Ref points;
    if (!getLua().lookupTable(points, "m_intermediates")) {
        return;
    }
    float previousY = 0.0F;
    bool found = false;
    Vector3<float> anchor;
    Vector3<float> next;
    // The first point beyond x in table order wins, so the points must ascend in x. For x 12 and
    // points (10, 4), (20, 2), (30, 5) as x and y, the anchor is the second, previousY is 4 and
    // next is the third; 4 > 2 picks the descent springs, unless an exit is queued at 30.
    for (auto it = points.begin(); it != krlb::Ref::end(); ++it) {
        const Vector3<float> point = pointOf(it->value());
        if (found) {
            next = point;
            break;
        }
        if (point.x > x) {
            anchor = point;
            found = true;
        } else {
            previousY = point.y;
        }
    }
    // Past the last point the old anchor and springs stay in force.
    if (!found) {
        return;
    }
    setAnchor({anchor.x, anchor.y + m_height_offset, anchor.z});
    Springs springs = kClimbSprings;
    // An exact comparison: the queued x must be the very x of a path point for the exit springs to
    // be chosen.
    if (m_exit_queued && m_queued_exit_x == next.x) {
        springs = kExitSprings;
    } else if (previousY > anchor.y) {
        springs = kDescentSprings;
    }
    setSpringProperties(springs.stiffness_y, springs.damping_y, springs.stiffness_z, springs.damping_z);
}

void FlyingBoost::process(float dt) {
    if (!m_active) {
        return;
    }
    engine::hydra::TransformComponent* const own = transform();
    if (own == nullptr) {
        m_active = false;
        if (!m_reported) {
            m_reported = true;
            dbg::print("FlyingBoost::process - WARNING - the boost object has no transform; the boost stops");
        }
        return;
    }
    Vector3<float> position = own->getLocalPosition();
    if (!m_exiting && position.x > m_anchor.x) {
        walkPath(position.x);
    }
    // Velocity first, then position from the new velocity. From rest with offset 1, stiffness 20,
    // damping 5 and dt 0.016, the velocity becomes 0.32 and the position moves 0.00512.
    m_velocity.y += dt * (m_stiffness_y * (m_anchor.y - position.y) - m_damping_y * m_velocity.y);
    m_velocity.z += dt * (m_stiffness_z * (m_anchor.z - position.z) - m_damping_z * m_velocity.z);
    position.y += dt * m_velocity.y;
    position.z += dt * m_velocity.z;
    own->setLocalPosition(position);

    // The clamp is reached at a vertical speed of 2, so the tilt stays within 0.65 * 0.6 = 0.39
    // either way.
    const float bank = kBankFactor * std::clamp(kBankPerSpeed * m_velocity.y, -kBankLimit, kBankLimit);
    if (m_banking_mode) {
        // Goes 65% of the way from the base roll to the speed's roll: about -0.11 at rest, about
        // 0.15 at speed 2. Unlike the bank, it has no clamp.
        const float roll = m_roll_base + (kRollPerSpeed * m_velocity.y - m_roll_base) * kBankFactor;
        own->setEulerOrientation({0.0F, -bank, roll});
    } else {
        own->setEulerOrientation({bank, 0.0F, 0.0F});
    }
    requestProcessing(kProcessingDelay);
}

}  // namespace game
