#pragma once

#include "engine/resources/VertexDescription.h"

namespace engine {

// Where a material builder binds a program in a pass: as the program for meshes of a vertex layout
// (a layout of stride 0 names none), as the pass's default program, or both.
struct ShaderProgramBindOptions {
    VertexDescription vertex_layout;
    bool is_default = false;
};

}  // namespace engine
