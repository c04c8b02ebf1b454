#pragma once
// One layer of a layout. Controls name their layer by this name; the record itself is kept for the
// game's use.

#include <string>

namespace engine::UILayout {

struct LayerDescription {
    std::string name;
    bool visible_in_game = false;
    float world_height = 0.0F;
    float scale = 0.0F;
};

}  // namespace engine::UILayout
