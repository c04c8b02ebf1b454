#pragma once
// The camera pixel tests' engine: a headless OpenGL ES 2.0 context of 64 x 32 pixels, the engine
// with the renderer the factory picks for it and the built-in ES 2.0 materials, entity worlds under
// its root drawn by the engine's own frame through their cameras, and numpy's drawing of a scene to
// compare the read-back frame with (kNumpyPrelude holds what the scripts share).

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Timer.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Engine.h"
#include "tests/support/HeadlessGL.h"
#include "tests/support/ScopedDeviceSetting.h"

namespace engine::hydra {
class GameObject;
class MeshRenderComponent;
class SpriteRenderComponent;
class World;
}  // namespace engine::hydra

namespace kr::test {

// numpy's side: W, H, the pixel centres xs and ys (y from the bottom), rot(turn) = Rx Ry Rz,
// camera(...) -> (P, V), corners(at, size, turn) of a quad, pixels(P, V, points, w, h),
// convex(points, xs, ys) -> (inside, near an edge), q(c) rounding to 8 bits, and emit(image, near)
// printing the cells that wrongPixels reads.
extern const char* const kNumpyPrelude;

class CameraPixelsTest : public HeadlessGLTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // The context's and the engine's view size; wrongPixels compares kWidth x kHeight.
    [[nodiscard]] virtual Vector2<int> viewSize() const { return {kWidth, kHeight}; }

    // A created world under the engine's root.
    engine::hydra::World* addWorld();
    // The engine's frame after `seconds` of its clock.
    void frame(double seconds);

    // A root object at `at` turned by `turn` (radians) with a sprite of `size` in `colour`.
    engine::hydra::SpriteRenderComponent* sprite(engine::hydra::World& world, const Vector3<float>& at,
                                                 const Vector2<float>& size, const Color<float>& colour,
                                                 const Vector3<float>& turn = {}, std::uint32_t layers = 0);
    // A root object at `at` with opaque triangles of one colour each: x y z r g b per corner.
    engine::hydra::MeshRenderComponent* triangles(engine::hydra::World& world, const Vector3<float>& at,
                                                  const std::vector<float>& corners,
                                                  std::uint32_t layers = 0);
    // A root object at `at` with the sprite quad of `size` through the opaque material.
    engine::hydra::MeshRenderComponent* opaqueQuad(engine::hydra::World& world, const Vector3<float>& at,
                                                   const Vector2<float>& size, const Color<float>& colour,
                                                   std::uint32_t layers = 0);

    // Pixels of the framebuffer more than `tolerance` of 255 from numpy's drawing (the script ends
    // with emit); `compared` counts the pixels numpy did not leave out.
    int wrongPixels(const std::string& script, int& compared, int tolerance = 2);

    timer::ManualClock clock{100.0};
    std::unique_ptr<ScopedDeviceSetting> m_version;
    std::unique_ptr<ScopedDeviceSetting> m_scale;
    std::unique_ptr<ScopedDeviceSetting> m_framebuffers;
    std::unique_ptr<engine::Engine> host;
};

}  // namespace kr::test
