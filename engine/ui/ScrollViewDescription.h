#pragma once
// What a layout says of a scroll view, or, for a control that describes a scroll view's content
// window, which scroll view that is.

#include <string>

#include "engine/math/Color.h"
#include "engine/math/Vector2.h"

namespace engine::UILayout {

struct ScrollViewDescription {
    Color<float> background_color{0.0F, 0.0F, 0.0F, 0.0F};
    Vector2<float> content_size;
    bool allow_horizontal_movement = false;
    bool allow_vertical_movement = false;
    // Only for a content-window control: the scroll view it describes.
    std::string content_view_name;
};

}  // namespace engine::UILayout
