/*
 * Homes a coin in on its target by storing the offset between them and shortening it step by step.
 * magnetize records the target and the offset and requests the first process call; process then
 * requests each following one until m_done is set.
 */
#include "game/Coin.h"

#include "engine/core/dbg/Print.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/TransformComponent.h"
#include "game/NativeBox2DCoinComponent.h"

KR_CLASS_IMPL(game::Coin, engine::hydra::LuaBehavior, "game::Coin")
KR_CLASS_METADATA(game::Coin, engine::hydra::ClassMetadata::forComponent<game::Coin>(true))

namespace game {

using engine::hydra::GameObject;
using engine::hydra::TransformComponent;

void Coin::attached(const engine::class_base* initialData) {
    if (GameObject* const object = getGameObjectPointer()) {
        m_transform = object->ensureTransform();
    }
    LuaBehavior::attached(initialData);
}

TransformComponent* Coin::transform() const {
    const GameObject* const object = getGameObjectPointer();
    // The cached pointer is compared with the object's current transform before use, so a replaced
    // or removed component gives null and the old pointer is never dereferenced.
    if (object == nullptr || m_transform == nullptr || object->getTransformComponent() != m_transform) {
        return nullptr;
    }
    return m_transform;
}

NativeBox2DCoinComponent* Coin::coin() const {
    const GameObject* const object = getGameObjectPointer();
    return object != nullptr ? object->getComponent<NativeBox2DCoinComponent>() : nullptr;
}

void Coin::reportOnce(const char* operation, const char* what) {
    // One flag serves all operations, so a coin prints at most one of these warnings.
    if (!m_reported) {
        m_reported = true;
        dbg::print("Coin::%s - WARNING - %s", operation, what);
    }
}

void Coin::collect() {
    // Set first, whether or not a coin component exists, so process requests no further step after
    // collecting.
    m_done = true;
    if (NativeBox2DCoinComponent* const pickup = coin()) {
        pickup->addCoin();
    } else {
        reportOnce("process", "the coin object has no coin component to collect");
    }
}

void Coin::forceDouble() {
    if (NativeBox2DCoinComponent* const pickup = coin()) {
        pickup->forceDouble();
    } else {
        reportOnce("forceDouble", "the coin object has no coin component to double");
    }
}

void Coin::magnetize(const engine::hydra::GameObjectHandle& target) {
    const GameObject* const followed = target.get();
    const TransformComponent* const own = transform();
    if (followed == nullptr || followed->getTransformComponent() == nullptr || own == nullptr) {
        reportOnce("magnetize", "the target is gone or without a transform; the coin stays where it is");
        return;
    }
    // Members change only after the checks, so a failed call leaves an earlier target in place.
    m_target = target;
    m_last_target_position = followed->getTransformComponent()->getLocalPosition();
    m_offset = own->getWorldPosition() - m_last_target_position;
    requestProcessing(kProcessingDelay);
}

void Coin::reassignTarget(const engine::hydra::GameObjectHandle& target) {
    dbg::print("Coin::reassignTarget - the coin's target was reassigned");
    m_target = target;
}

void Coin::process(float dt) {
    const GameObject* const followed = m_target.get();
    if (followed == nullptr || followed->getTransformComponent() == nullptr) {
        dbg::print("COIN TARGET IS NOT VALID");
        collect();
        return;
    }
    if (m_done) {
        return;
    }
    const Vector3<float> at = followed->getTransformComponent()->getLocalPosition();
    const float dy = at.y - m_last_target_position.y;
    m_last_target_position = at;
    // A vertical move toward the coin's side is not followed; one away from it is.
    if ((dy >= 0.0F) == (m_offset.y >= 0.0F)) {
        // With m_offset.y at 2, a target rising by 0.5 cuts it to 1.5 and the coin's height holds.
        // A target falling by 0.5 leaves it at 2, so the coin drops along.
        m_offset.y -= dy;
    }
    // A dt of 0.016 shortens the gap by 0.048, well below the collecting distance of 0.2.
    m_offset -= m_offset.normalized() * (kApproachSpeed * dt);

    const GameObject* const object = getGameObjectPointer();
    if (object == nullptr || object->isDestroyed()) {
        // A destroyed coin object ends the homing without collecting.
        m_done = true;
        return;
    }
    if (TransformComponent* const own = transform()) {
        own->setWorldPosition(m_last_target_position + m_offset);
    }
    if (m_offset.length() < kCollectDistance) {
        collect();
    }
    if (!m_done) {
        requestProcessing(kProcessingDelay);
    }
}

}  // namespace game
