/*
 * Drives one channel of an object's transform by differences. A begin call has to come before the
 * first step, because it sets the `last` value that step subtracts. The caller works out each
 * value passed to step; nothing here interpolates or reads `end` back. With a null object the
 * calls change nothing.
 */
#include "engine/hydra/TransformTween.h"

#include "engine/hydra/GameObject.h"
#include "engine/hydra/TransformComponent.h"

namespace engine::hydra::detail {

namespace {

TransformComponent* transformOf(GameObject* object) {
    return object == nullptr ? nullptr : object->ensureTransform();
}

Vector3<float> read(const TransformComponent& transform, TransformChannel channel) {
    switch (channel) {
        case TransformChannel::Position:
            return transform.getLocalPosition();
        case TransformChannel::Scale:
            return transform.getScale();
        case TransformChannel::EulerAngles:
            return transform.getEulerOrientation();
    }
    return {};
}

}  // namespace

void TransformTween::begin(GameObject* object) {
    if (const TransformComponent* const transform = transformOf(object)) {
        start = read(*transform, channel);
        last = start;
    }
}

void TransformTween::beginOffset(GameObject* object, const Vector3<float>& offset) {
    if (const TransformComponent* const transform = transformOf(object)) {
        start = read(*transform, channel);
        end = start + offset;
        last = start;
    }
}

void TransformTween::step(GameObject* object, const Vector3<float>& value) {
    TransformComponent* const transform = transformOf(object);
    if (transform == nullptr) {
        return;
    }
    // With last at 5, a value of 6 adds 1, so a channel that other code moved to 9 becomes 10, not
    // 6.
    const Vector3<float> change = value - last;
    switch (channel) {
        case TransformChannel::Position:
            transform->setLocalPosition(transform->getLocalPosition() + change);
            break;
        case TransformChannel::Scale:
            transform->setScale(transform->getScale() + change);
            break;
        case TransformChannel::EulerAngles:
            transform->setEulerOrientation(transform->getEulerOrientation() + change);
            break;
    }
    // Keeps the requested value, not the channel's resulting one, so outside moves stay out of the
    // next difference.
    last = value;
}

}  // namespace engine::hydra::detail
