#pragma once
// One drawable that GrannyFileResource::buildStaticBatchMeshes hands out: a static batch (or one item of
// it, through a proxy), the built-in material it is drawn with, the flags its meshes share and the
// texture keys of its two units (the diffuse map and the opacity map), each or none.

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/models/GrannyTextureKey.h"

namespace engine {

class Material;
class MeshResource;

struct StaticBatchEntry {
    std::shared_ptr<MeshResource> mesh;
    std::shared_ptr<Material> material;
    std::uint32_t flags = 0;
    std::optional<GrannyTextureKey> texture0;
    std::optional<GrannyTextureKey> texture1;
};

}  // namespace engine
