#pragma once
// What a layout says of a stretch window: its slices (engine/ui/StretchWindow.h); the window size is
// the control's size.

#include "engine/math/Vector2.h"

namespace engine::UILayout {

struct StretchWindowDescription {
    Vector2<float> nominal_texture_size;
    float left_width = 0.0F;
    float mid_width = 0.0F;
    float right_width = 0.0F;
    float top_height = 0.0F;
    float mid_height = 0.0F;
    float bottom_height = 0.0F;
    bool fill_center = false;
    bool horizontal_only = false;
    bool auto_tile_edges = false;
};

}  // namespace engine::UILayout
