#pragma once
// One quad range of a drawing pass: the blend code the kit asked for (4 bright additive, 3 additive,
// 2 premultiplied, 1 alpha, 0 not set), its texture and its mesh over the pass's vertex buffer, and the
// depth and component of the item it was drawn for.

#include <cstdint>
#include <memory>

#include "engine/pyro/PyroDrawItem.h"

namespace engine {
class TextureResource;
}

namespace engine::pyro {

class PyroMeshProxy;

struct PyroBatch {
    static constexpr std::int32_t kAlpha = 1;
    static constexpr std::int32_t kPremultiplied = 2;
    static constexpr std::int32_t kAdditive = 3;
    static constexpr std::int32_t kBrightAdditive = 4;

    std::int32_t blend = 0;
    std::shared_ptr<TextureResource> texture;
    std::shared_ptr<PyroMeshProxy> mesh;
    float depth = 0.0F;
    hydra::pyro::PyroEmitterRenderComponent* component = nullptr;
};

}  // namespace engine::pyro
