#pragma once
// A named key-frame animation of a layout: one track per animated control, in file order.

#include <string>
#include <vector>

#include "engine/ui/ControlAnimationDescription.h"

namespace engine::UILayout {

struct AnimationDescription {
    std::string name;
    std::vector<ControlAnimationDescription> tracks;
};

}  // namespace engine::UILayout
