// Whole camera passes drawn headless by the engine's own frame and read back: worlds seen through a
// perspective and an orthographic camera component, a camera moved between fixed steps, a camera
// drawing into a texture that a second world shows on a quad, and the off-screen particles pass
// composited at its scale. numpy draws every expected picture from the scene's numbers alone.

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/DefaultCameraRenderStrategy.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/MeshRenderComponent.h"
#include "engine/hydra/MultipassCameraRenderStrategy.h"
#include "engine/hydra/OffscreenParticlesRenderPass.h"
#include "engine/hydra/OrthographicCameraComponent.h"
#include "engine/hydra/PerspectiveCameraComponent.h"
#include "engine/hydra/SpriteRenderComponent.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/World.h"
#include "engine/resources/TextureResource.h"
#include "tests/engine/hydra/CameraPixelsFixture.h"

namespace kr::test {
namespace {

using engine::hydra::GameObject;
using engine::hydra::World;

std::string vec(float x, float y, float z) {
    std::ostringstream out;
    out << "(" << x << ", " << y << ", " << z << ")";
    return out.str();
}

// One camera kind looking at the same scene: an opaque triangle far back, a turned sprite and a
// sprite in front of the triangle.
struct CameraCase {
    const char* name;
    bool perspective;
    Vector3<float> at;
    Vector3<float> turn;
};

TEST_F(CameraPixelsTest, BothCameraKindsDrawTheSceneAsNumpyProjectsIt) {
    if (!context) {
        GTEST_SKIP();
    }
    const CameraCase cases[] = {
        {"perspective", true, {1, -1, 40}, {0, 0.1F, 0}},
        {"orthographic", false, {2, -1, 0}, {0, 0, 0.2F}},
    };
    for (const CameraCase& c : cases) {
        SCOPED_TRACE(c.name);
        World* const world = addWorld();
        ASSERT_NE(world, nullptr);
        GameObject* const eye = world->createGameObject().get();
        eye->ensureTransform()->setLocalPosition(c.at);
        eye->ensureTransform()->setEulerOrientation(c.turn);
        float nearPlane = 0;
        float farPlane = 0;
        if (c.perspective) {
            auto* const camera = eye->addComponent<engine::hydra::PerspectiveCameraComponent>();
            ASSERT_NE(camera, nullptr);
            nearPlane = camera->getNear();
            farPlane = camera->getFar();
        } else {
            auto* const camera = eye->addComponent<engine::hydra::OrthographicCameraComponent>();
            ASSERT_NE(camera, nullptr);
            camera->setWorldSize({64, 32});
            nearPlane = camera->getNear();
            farPlane = camera->getFar();
        }
        ASSERT_NE(
            triangles(*world, {-12, -4, -10},
                      {0, 0, 0, 0.9F, 0.3F, 0.1F, 14, 0, 0, 0.9F, 0.3F, 0.1F, 0, 12, 0, 0.9F, 0.3F, 0.1F}),
            nullptr);
        ASSERT_NE(sprite(*world, {8, 3, 0}, {10, 8}, {0.2F, 0.6F, 0.9F, 1}, {0, 0, 0.4F}), nullptr);
        ASSERT_NE(sprite(*world, {-6, 6, 5}, {6, 6}, {0.3F, 0.9F, 0.3F, 1}), nullptr);
        frame(0.05);
        frame(0.05);

        std::ostringstream script;
        script << "P, V = camera(" << (c.perspective ? "True" : "False") << ", "
               << vec(c.at.x, c.at.y, c.at.z) << ", " << vec(c.turn.x, c.turn.y, c.turn.z) << ", "
               << nearPlane << ", " << farPlane << ")\n"
               << R"(
image = np.zeros((H, W, 3))
near = np.zeros((H, W), bool)
tri = [np.array(p) + np.array([-12, -4, -10.0]) for p in ((0, 0, 0), (14, 0, 0), (0, 12, 0))]
shapes = [(tri, (0.9, 0.3, 0.1)),
          (corners((8, 3, 0), (10, 8), (0, 0, 0.4)), (0.2, 0.6, 0.9)),
          (corners((-6, 6, 5), (6, 6)), (0.3, 0.9, 0.3))]
for points, colour in shapes:
    inside, edge = convex(pixels(P, V, points))
    image[inside] = q(np.array(colour))
    near |= edge
emit(image, near)
)";
        int compared = 0;
        EXPECT_EQ(wrongPixels(script.str(), compared), 0);
        EXPECT_GT(compared, kWidth * kHeight * 9 / 10);
        world->destroy();
        frame(0.05);
    }
}

// The camera moves during a fixed step; the frame drawn after it shows the camera between its last
// two samples, at the world's interpolation factor.
TEST_F(CameraPixelsTest, ACameraMovedInFixedStepsDrawsAtTheInterpolatedPose) {
    if (!context) {
        GTEST_SKIP();
    }
    World* const world = addWorld();
    ASSERT_NE(world, nullptr);
    GameObject* const eye = world->createGameObject().get();
    auto* const camera = eye->addComponent<engine::hydra::OrthographicCameraComponent>();
    ASSERT_NE(camera, nullptr);
    camera->setWorldSize({64, 32});
    ASSERT_NE(sprite(*world, {0, 0, 0}, {12, 10}, {0.9F, 0.8F, 0.2F, 1}), nullptr);
    frame(0.05);
    frame(0.05);
    // Steps of 1/30 s: the next frame's 0.05 s, with what the last ones left over, run one or two
    // steps and leave a remainder, whatever it is, for alpha.
    eye->ensureTransform()->setLocalPosition({-9, 4, 0});
    frame(0.05);
    const double alpha = world->getAlpha();
    ASSERT_GT(alpha, 0.05);
    ASSERT_LT(alpha, 0.95);

    std::ostringstream script;
    script << "alpha = " << alpha << "\n"
           << R"(
at = np.array([-9.0, 4.0, 0.0]) * alpha
P, V = camera(False, at, (0, 0, 0), 500, -500)
image = np.zeros((H, W, 3))
inside, near = convex(pixels(P, V, corners((0, 0, 0), (12, 10))))
image[inside] = q(np.array((0.9, 0.8, 0.2)))
emit(image, near)
)";
    int compared = 0;
    EXPECT_EQ(wrongPixels(script.str(), compared), 0);
    EXPECT_GT(compared, kWidth * kHeight * 9 / 10);
}

// A camera of one world draws into a texture of 32 x 16; a second world shows that texture on a quad
// of as many pixels in the middle of the screen. The picture must come out the right way up and the
// right way round: three colours in three corners of it.
TEST_F(CameraPixelsTest, ATextureDrawnByTheDefaultStrategyShowsOnAQuad) {
    if (!context) {
        GTEST_SKIP();
    }
    World* const painted = addWorld();
    ASSERT_NE(painted, nullptr);
    auto* const painter =
        painted->createGameObject().get()->addComponent<engine::hydra::OrthographicCameraComponent>();
    ASSERT_NE(painter, nullptr);
    painter->setWorldSize({32, 16});
    painter->setViewportSize({32, 16});
    auto* const strategy =
        engine::hydra::DefaultCameraRenderStrategy::fast_cast(painter->getRenderStrategy());
    ASSERT_NE(strategy, nullptr);
    strategy->setClearColor({0.1F, 0.1F, 0.1F, 1});
    strategy->setRenderToTexture(true);
    ASSERT_NE(strategy->getRenderToTextureInstance(), nullptr);
    ASSERT_NE(sprite(*painted, {-8, 0, 0}, {16, 16}, {0.9F, 0.1F, 0.1F, 1}), nullptr);
    ASSERT_NE(sprite(*painted, {8, 4, 0}, {16, 8}, {0.1F, 0.9F, 0.1F, 1}), nullptr);
    ASSERT_NE(sprite(*painted, {8, -4, 0}, {16, 8}, {0.1F, 0.1F, 0.9F, 1}), nullptr);

    World* const shown = addWorld();
    ASSERT_NE(shown, nullptr);
    auto* const viewer =
        shown->createGameObject().get()->addComponent<engine::hydra::OrthographicCameraComponent>();
    ASSERT_NE(viewer, nullptr);
    viewer->setWorldSize({64, 32});
    auto* const screen = engine::hydra::DefaultCameraRenderStrategy::fast_cast(viewer->getRenderStrategy());
    ASSERT_NE(screen, nullptr);
    screen->setClearColor({0.4F, 0.4F, 0.4F, 1});
    engine::hydra::MeshRenderComponent* const quad = opaqueQuad(*shown, {0, 0, 0}, {32, 16}, {1, 1, 1, 1});
    ASSERT_NE(quad, nullptr);
    quad->setTexture(strategy->getRenderToTextureInstance());
    frame(0.05);
    frame(0.05);

    int compared = 0;
    EXPECT_EQ(wrongPixels(R"(
image = np.zeros((H, W, 3))
image[:] = 0.4
near = np.zeros((H, W), bool)
def box(x0, y0, x1, y1, colour):
    inside = (xs > x0) & (xs < x1) & (ys > y0) & (ys < y1)
    image[inside] = colour
    near[(np.abs(xs - x0) < 1) | (np.abs(xs - x1) < 1) | (np.abs(ys - y0) < 1) | (np.abs(ys - y1) < 1)] = True
# The quad spans pixels 16 to 48 and 8 to 24; texel (i, j) of the target shows at pixel (16 + i, 8 + j).
box(16, 8, 32, 24, (0.9, 0.1, 0.1))
box(32, 16, 48, 24, (0.1, 0.9, 0.1))
box(32, 8, 48, 16, (0.1, 0.1, 0.9))
emit(image, near)
)",
                          compared),
              0);
    EXPECT_GT(compared, kWidth * kHeight / 2);
}

// Particles on layer 2 go through a target of half the viewport, with an opaque occluder's depth
// written into it first, and come back as one quad over the scene: the target's texels filtered
// bilinearly up to the screen and blended (one, one minus source alpha) over what the default pass
// drew. Pixels beside the particles' edges hold the mixes that only a half-size target gives.
TEST_F(CameraPixelsTest, TheOffscreenParticlesPassCompositesAtItsScale) {
    if (!context) {
        GTEST_SKIP();
    }
    World* const world = addWorld();
    ASSERT_NE(world, nullptr);
    auto* const camera =
        world->createGameObject().get()->addComponent<engine::hydra::OrthographicCameraComponent>();
    ASSERT_NE(camera, nullptr);
    camera->setWorldSize({64, 32});
    auto strategy = std::make_unique<engine::hydra::MultipassCameraRenderStrategy>();
    auto offscreen = std::make_unique<engine::hydra::OffscreenParticlesRenderPass>();
    ASSERT_TRUE(offscreen->isReady());
    offscreen->setParticlesLayers(2);
    offscreen->setOpaqueLayers(1);
    engine::hydra::OffscreenParticlesRenderPass* const pass = offscreen.get();
    strategy->addPass(std::move(offscreen));
    strategy->addPass(std::make_unique<engine::hydra::MultipassCameraRenderStrategy::DefaultPass>());
    camera->setRenderStrategy(std::move(strategy));

    // Pixels: the backdrop everywhere, the occluder over x < 32 in front, the particle from (10, 6)
    // to (50, 26) between them.
    ASSERT_NE(opaqueQuad(*world, {0, 0, -20}, {64, 32}, {0.2F, 0.2F, 0.5F, 1}, 1), nullptr);
    ASSERT_NE(opaqueQuad(*world, {-16, 0, 10}, {32, 32}, {0.8F, 0.7F, 0.1F, 1}, 1), nullptr);
    ASSERT_NE(sprite(*world, {-2, 0, 0}, {40, 20}, {0.9F, 0.2F, 0.6F, 1}, {}, 2), nullptr);
    frame(0.05);
    frame(0.05);
    EXPECT_EQ(pass->getTargetSize(), Vector2<int>(32, 16));

    int compared = 0;
    EXPECT_EQ(wrongPixels(R"(
scene = np.zeros((H, W, 3))
scene[:] = (0.2, 0.2, 0.5)
scene[xs < 32] = (0.8, 0.7, 0.1)
# The target: texel (i, j) has its centre at pixel (2i + 1, 2j + 1); the particle covers it unless
# the occluder's depth hides it.
tw, th = W // 2, H // 2
tj, ti = np.mgrid[0:th, 0:tw]
cx, cy = 2 * ti + 1, 2 * tj + 1
covered = (cx > 10) & (cx < 50) & (cy > 6) & (cy < 26) & (cx > 32)
texels = np.zeros((th, tw, 4))
texels[covered] = (0.9, 0.2, 0.6, 1.0)
texels = q(texels)
# Bilinear upscale, clamped at the edges.
def taps(coord, n):
    t = coord - 0.5
    i0 = np.floor(t)
    f = t - i0
    return np.clip(i0, 0, n - 1).astype(int), np.clip(i0 + 1, 0, n - 1).astype(int), f
i0, i1, fx = taps(xs / 2, tw)
j0, j1, fy = taps(ys / 2, th)
fx, fy = fx[..., None], fy[..., None]
t = ((texels[j0, i0] * (1 - fx) + texels[j0, i1] * fx) * (1 - fy) +
     (texels[j1, i0] * (1 - fx) + texels[j1, i1] * fx) * fy)
image = t[..., :3] + scene * (1 - t[..., 3:])
emit(image, np.zeros((H, W), bool))
)",
                          compared, 3),
              0);
    EXPECT_EQ(compared, kWidth * kHeight);
}

}  // namespace
}  // namespace kr::test
