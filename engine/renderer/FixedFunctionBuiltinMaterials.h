#pragma once
// The 22 built-in materials of the fixed-function path: for each builtin URI the factory that makes
// its material from a properties preset, with its named constants and drawing functions (lines,
// stippled lines, point sprites, the sky plane, fog, split-alpha textures, outlined and shadowed
// text through texture combiners or, below four texture units, in two passes).

#include <memory>
#include <span>

#include "engine/resources/Material.h"

namespace engine {
class OpenGLFixedFunctionMaterial;
class ResourceLoader;
}  // namespace engine

namespace engine::renderer {

struct FixedFunctionBuiltinMaterial {
    Material::Builtin builtin;
    std::shared_ptr<OpenGLFixedFunctionMaterial> (*make)(ResourceLoader* loader);
};

// In the order they are added to the loader.
[[nodiscard]] std::span<const FixedFunctionBuiltinMaterial> fixedFunctionBuiltinMaterials();

// The texture units the fixed-function renderer uses: "opengl.textures.num_units", 2 when absent, at
// most 8 (and at least 1).
[[nodiscard]] int fixedFunctionTextureUnitCount();

}  // namespace engine::renderer
