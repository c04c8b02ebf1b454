#pragma once
// What the move, scale and rotate tasks share: the start, end and last value of one three-component
// channel of the game object's transform, and how a change of it is applied. A tween adds the change
// since its last value instead of setting the value, so several tweens can drive one object at once
// and other code may move it in between. The object is given a transform when it has none.

#include "engine/math/Vector3.h"

namespace engine::hydra {

class GameObject;

namespace detail {

enum class TransformChannel {
    Position,     // the local position
    Scale,        // the diagonal of the local linear part
    EulerAngles,  // the Euler-angle cache, in radians
};

struct TransformTween {
    TransformChannel channel;
    Vector3<float> start;
    Vector3<float> end;
    Vector3<float> last;

    // Starts from the channel's present value.
    void begin(GameObject* object);
    // The same, with the end at the present value plus `offset`.
    void beginOffset(GameObject* object, const Vector3<float>& offset);
    // Applies `value` - last to the channel; `value` becomes the last value.
    void step(GameObject* object, const Vector3<float>& value);
};

}  // namespace detail
}  // namespace engine::hydra
