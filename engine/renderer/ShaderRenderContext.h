#pragma once
// What a shader material's hooks see while it records a run: the camera pass's state, its projection
// and the material's depth offset.

#include "engine/renderer/RenderPassState.h"

namespace engine {

struct ShaderRenderContext {
    renderer::RenderPassState pass;
    float projection[16] = {};
    bool has_depth_offset = false;
    float depth_offset = 0.0F;
};

}  // namespace engine
