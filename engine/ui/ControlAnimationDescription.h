#pragma once
// The track of one control in a layout animation: the frames it spans and its key frames.

#include <string>
#include <vector>

#include "engine/ui/AnimationFrameDescription.h"

namespace engine::UILayout {

struct ControlAnimationDescription {
    std::string control_name;
    int start_frame = 0;
    int end_frame = 0;
    std::vector<AnimationFrameDescription> frames;
};

}  // namespace engine::UILayout
