#pragma once
// The material the sprite benchmarks draw with: the default recipe's passes over the built-in GLSL
// sources of the source tree's "engine" package, compiled and linked directly (no package mounted),
// textured and untextured programs, each with and without vertex colours, for the layouts sprites
// use. Depth testing is off, as for any 2D sprite layer. Needs a current GL context; null when a
// program does not build (the reason goes to standard error).

#include <memory>
#include <string>
#include <vector>

namespace engine {
class OpenGLShaderMaterial;
class Resource;
}  // namespace engine

namespace kr::bench {

// `sourceDir` is the source tree's root; `keep` holds the shaders for as long as the material lives.
[[nodiscard]] std::shared_ptr<engine::OpenGLShaderMaterial> spriteMaterial(
    const std::string& sourceDir, std::vector<std::shared_ptr<engine::Resource>>& keep);

}  // namespace kr::bench
