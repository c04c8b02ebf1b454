#pragma once
// The material the sprite benchmarks draw with: the default recipe's passes over the built-in GLSL
// sources of the source tree's "engine" package, compiled and linked directly (no package mounted),
// textured and untextured programs, each with and without vertex colours, for the layouts sprites
// use. Depth testing is off, as for any 2D sprite layer. Needs a current GL context; null when a
// program does not build (the reason goes to standard error).

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Engine.h"
#include "os/display/HeadlessGLContext.h"

namespace engine {
class OpenGLShaderMaterial;
class Resource;
}  // namespace engine

namespace kr::bench {

// `sourceDir` is the source tree's root; `keep` holds the shaders for as long as the material lives.
[[nodiscard]] std::shared_ptr<engine::OpenGLShaderMaterial> spriteMaterial(
    const std::string& sourceDir, std::vector<std::shared_ptr<engine::Resource>>& keep);

// A headless context of width x height made current, a created engine of that view size and the
// sprite material.
struct SpriteEngine {
    std::unique_ptr<os::display::HeadlessGLContext> context;
    std::unique_ptr<engine::Engine> engine;
    std::vector<std::shared_ptr<engine::Resource>> shaders;
    std::shared_ptr<engine::OpenGLShaderMaterial> material;
};

// Fills `out`; false when the context or the material cannot be made (the reason goes to standard
// error).
[[nodiscard]] bool startSpriteEngine(SpriteEngine& out, const std::string& sourceDir, int width, int height);

}  // namespace kr::bench
