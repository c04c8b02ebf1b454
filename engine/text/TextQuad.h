#pragma once

namespace engine {

// One rectangle a text control draws: in text-box units, with its texture rectangle.
struct TextQuad {
    float left = 0;
    float bottom = 0;
    float right = 0;
    float top = 0;
    float u0 = 0;
    float v0 = 0;
    float u1 = 0;
    float v1 = 0;
};

}  // namespace engine
