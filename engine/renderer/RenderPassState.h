#pragma once
// What a camera pass hands to the render list and the materials it lets record: the pass's transform
// block, how the run being drawn was sorted, the depth function that sorted it, and a depth-test
// override that replaces the materials' own (the overlay layers draw without depth test).

#include <cstdint>
#include <optional>

#include "engine/renderer/TransformBlock.h"

template <class T>
struct Vector3;

namespace engine {
struct Matrix4;
}  // namespace engine

namespace engine::renderer {

struct RenderPassState {
    enum SortMode : std::uint32_t { GroupedByMaterial = 0, FrontToBack = 1, BackToFront = 2 };
    // The sort depth of a point seen through a model-view matrix.
    using DepthFunction = float (*)(const Matrix4& modelView, const Vector3<float>& point);

    TransformBlock transforms;
    std::uint32_t sort_mode = GroupedByMaterial;
    DepthFunction depth_function = nullptr;
    // A depth-function index that replaces the material's; 0 turns the depth test off.
    std::optional<std::uint32_t> depth_test_override;
    // 1 on the actor path: ties in depth are broken by material.
    std::uint32_t tie_break = 1;
};

// The depth function of every actor pass: the squared length of the point seen through the first
// three rows of the model-view matrix.
[[nodiscard]] float squaredViewDistance(const Matrix4& modelView, const Vector3<float>& point);

}  // namespace engine::renderer
