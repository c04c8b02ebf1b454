#pragma once
// What the colour tasks share: the start, end and last value of a tween of the colour of the game
// object's render component. Values and channels stay within [0, 1]; each update adds the change
// since the last value. An object without a render component keeps the constructed values and has
// nothing written.

#include "engine/math/Color.h"
#include "engine/math/ColorOffset.h"

namespace engine::hydra {

class GameObject;

namespace detail {

struct ColorTween {
    Color<float> start;
    Color<float> end;
    Color<float> last;

    // Starts from the render component's colour.
    void begin(const GameObject* object);
    // The same, with the end at that colour plus `offset`, clamped.
    void beginOffset(const GameObject* object, const ColorOffset<float>& offset);
    // Adds `value` (clamped) - last to the render component's colour.
    void step(const GameObject* object, const Color<float>& value);
};

}  // namespace detail
}  // namespace engine::hydra
