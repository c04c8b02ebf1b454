#pragma once
// The generic vertex appended to dynamic meshes, which lay it out by their vertex description. Scripts
// construct it and see location, normal, color, tex_coords and tex_coords2.

#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine {

struct DynamicMeshVertex {
    Vector3<float> location;
    Vector3<float> normal;
    Color<float> color{1.0F, 1.0F, 1.0F, 1.0F};
    Vector2<float> tex_coords;
    Vector2<float> tex_coords2;
    float point_size = 0.0F;

    constexpr DynamicMeshVertex() = default;
    constexpr explicit DynamicMeshVertex(const Vector3<float>& location_) : location(location_) {}
    constexpr DynamicMeshVertex(const Vector3<float>& location_, const Vector3<float>& normal_,
                                const Color<float>& color_)
        : location(location_), normal(normal_), color(color_) {}
    constexpr DynamicMeshVertex(const Vector3<float>& location_, const Vector3<float>& normal_,
                                const Color<float>& color_, const Vector2<float>& texCoords)
        : location(location_), normal(normal_), color(color_), tex_coords(texCoords) {}
};

}  // namespace engine
