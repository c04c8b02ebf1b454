#pragma once
// What a layout says of a scrollbar: the scroll view it serves, its direction and its handle.

#include <string>

#include "engine/math/Vector2.h"

namespace engine::UILayout {

struct ScrollBarDescription {
    std::string view_name;
    bool vertical = false;
    Vector2<float> inset;
    std::string handle_texture_path;
    Vector2<float> handle_size;
};

}  // namespace engine::UILayout
