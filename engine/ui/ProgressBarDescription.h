#pragma once
// What a layout says of a progress bar control: its fill window's look and the progress.

#include <string>

#include "engine/math/Color.h"

namespace engine::UILayout {

struct ProgressBarDescription {
    std::string texture_path;
    Color<float> color{0.0F, 0.0F, 0.0F, 0.0F};
    bool force_color = false;
    float progress = 0.0F;
    // Kept for the editor; spawning does not apply it.
    bool vertical = false;
};

}  // namespace engine::UILayout
