#pragma once
// What a layout says of a control that holds another layout: the asset path of that layout's file.

#include <string>

namespace engine::UILayout {

struct LayoutControlDescription {
    std::string archon_path;
};

}  // namespace engine::UILayout
