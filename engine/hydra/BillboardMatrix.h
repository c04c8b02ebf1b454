#pragma once

#include <cstdint>

#include "engine/math/Matrix3.h"
#include "engine/math/Matrix4.h"
#include "engine/renderer/TransformBlock.h"

namespace engine::hydra {

// The object matrix a render component draws with in billboard mode `mode` (a
// `RenderComponent::BillboardMode`): turned by the camera's `billboard` rotation when aligned to the
// view plane, turned to face the camera's position in `block` when aligned to the viewpoint, and
// `world` as it stands for every other mode.
[[nodiscard]] Matrix4 billboardedObjectMatrix(std::uint32_t mode, const Matrix4& world,
                                              const renderer::TransformBlock& block,
                                              const Matrix3& billboard);

}  // namespace engine::hydra
