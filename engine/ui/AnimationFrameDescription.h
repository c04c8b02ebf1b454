#pragma once
// One key frame of a control's track in a layout animation. Every field starts at zero.

#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine::UILayout {

struct AnimationFrameDescription {
    int frame_number = 0;
    Vector3<float> position;
    Vector3<float> anchor_offset;
    Vector3<float> rotation;
    Vector3<float> scale;
    Vector2<float> size;
    Color<float> color{0.0F, 0.0F, 0.0F, 0.0F};
    bool hidden = false;
    bool hidden_recursive = false;
};

}  // namespace engine::UILayout
