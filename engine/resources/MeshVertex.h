#pragma once
// The generic vertex fed to dynamic meshes, which lay it out by their vertex description.

#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine {

struct MeshVertex {
    Vector3<float> position;
    Vector3<float> normal;
    Color<float> color{1.0F, 1.0F, 1.0F, 1.0F};
    Vector2<float> tex_coord;

    constexpr MeshVertex() = default;
    constexpr MeshVertex(const Vector3<float>& position_, const Vector3<float>& normal_,
                         const Color<float>& color_, const Vector2<float>& texCoord)
        : position(position_), normal(normal_), color(color_), tex_coord(texCoord) {}
};

}  // namespace engine
