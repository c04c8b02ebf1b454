// Particles drawn headless through the particle render sub-system (the built-in ES 2.0 materials, the
// ES 2.0 renderer): two emitters, each with two overlapping square particles of one flat colour, one
// alpha-blended and one additive, over a cleared background, read back as numpy blends the same
// quads from the effect's description alone.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/URI.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/RenderComponentSystem.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/World.h"
#include "engine/hydra/pyro/PyroComponentSystem.h"
#include "engine/hydra/pyro/PyroEmitterRenderComponent.h"
#include "engine/math/Matrix4.h"
#include "engine/pyro/PyroEmitter.h"
#include "engine/renderer/OpenGLES20Renderer.h"
#include "engine/renderer/OpenGLShaderMaterialLoader.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/RenderCommands.h"
#include "engine/renderer/RenderList.h"
#include "engine/renderer/RenderPassState.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/resources/Resources.h"
#include "os/display/Pixels.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/HeadlessGL.h"
#include "tests/support/Protoc.h"
#include "tests/support/Python.h"
#include "tests/support/TempDir.h"

namespace kr::test {
namespace {

using engine::Matrix4;
using engine::hydra::pyro::PyroEmitterRenderComponent;

// Left and bottom edges of the picture in world units. The script subtracts them to turn a world
// position into a pixel position, so x -12 becomes -12 + 32 = 20. That equates one unit with one
// pixel, which holds only for a framebuffer of 64 by 32.
constexpr float kLeft = -32;
constexpr float kBottom = -16;
constexpr float kBackground[3] = {0.1F, 0.2F, 0.4F};

// Two particles of size 8 at the emitter, living long, of one colour: the emitter "alpha" blends them
// by their alpha, "additive" adds them weighted by it.
constexpr const char* kEffect = R"(
shapes { name: "white" texture { raw { width: 2 height: 2 rgba: "\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377" } } }
emitters { name: "alpha" seed: 1
  layers { shape: "white" blend: BLEND_ALPHA emission { bursts { time: 0 count: 2 } } life { min: 100 }
           size { t: 0 value: 8 } color { t: 0 color { r: 0.9 g: 0.3 b: 0.1 a: 0.6 } } } }
emitters { name: "additive" seed: 2
  layers { shape: "white" blend: BLEND_ADDITIVE emission { bursts { time: 0 count: 2 } } life { min: 100 }
           size { t: 0 value: 8 } color { t: 0 color { r: 0.2 g: 0.5 b: 0.3 a: 0.5 } } } }
)";

// Orthographic and centred on the origin: x from -32 to 32 and y from -16 to 16 fill clip space,
// so x 12 lands at 0.375. Only the scales are written; the other elements rely on a default
// Matrix4 being the identity, as drawFrame does for its view.
Matrix4 projection() {
    Matrix4 m;
    m(0, 0) = 2.0F / 64.0F;
    m(1, 1) = 2.0F / 32.0F;
    m(2, 2) = -2.0F / 20.0F;
    return m;
}

// Holds one renderer and one world per test. A test calls effect() for each emitter it wants, then
// drawFrame() once, and reads the framebuffer afterwards.
class PyroBlendPixelsTest : public HeadlessGLTest {
protected:
    void SetUp() override {
        HeadlessGLTest::SetUp();
        // Without a context the set-up ends here and world stays null, so a test has to check
        // context itself before it calls effect() or drawFrame().
        if (!context) {
            return;
        }
        ASSERT_TRUE(FolderArchonDb::mountFolder("engine", std::string(sourceDir()) + "/demo/engine"));
        // Resources is shared by the whole process. Materials filed under these names by an
        // earlier test are dropped, so that the loaders installed next supply them.
        engine::Resources::instance().unload("builtin", "material/.*");
        engine::OpenGLShaderMaterialLoader::instance().installBuiltinLoaders(engine::Resources::instance());
        // The text effect is encoded to the binary form first, and the file is written before its
        // folder is mounted.
        m_dir.write("blend.pyro", protocEncode("engine.serialization.protobuf.pyro.PyroFile", kEffect));
        ASSERT_TRUE(FolderArchonDb::mountFolder("blendtest", m_dir.path()));
        renderer = std::make_unique<engine::renderer::OpenGLES20Renderer>();
        world = std::make_unique<engine::hydra::World>();
        world->initialize();
        world->created();
        // Must precede effect(): in a world without this system, adding the particle component
        // gives null.
        ASSERT_NE(world->addComponentSystem(std::make_unique<engine::hydra::pyro::PyroComponentSystem>()),
                  nullptr);
    }
    // The world and the renderer go first, then the resources they used, and the base class last,
    // so that GL objects are let go before the base tears down. Resetting the null pointers of a
    // skipped test does nothing.
    void TearDown() override {
        world.reset();
        renderer.reset();
        engine::Resources& resources = engine::Resources::instance();
        resources.unload("builtin", "material/.*");
        resources.unload("blendtest", ".*");
        resources.unload("engine", "shader/.*");
        // GL programs belong to the context that made them, so they must not stay in the shared
        // cache for a later test.
        resources.unload("instance", "es20program/.*");
        resources.unloadUnreferencedResources();
        resources.flush();
        HeadlessGLTest::TearDown();
    }
    // Places the object on the x axis and picks the emitter by name. A failed ASSERT here leaves
    // only this helper, not the calling test.
    void effect(const char* name, float x) {
        engine::hydra::GameObject* const object = world->createGameObject().get();
        object->ensureTransform()->setLocalPosition({x, 0.0F, 0.0F});
        auto* const component = object->addComponent<PyroEmitterRenderComponent>();
        ASSERT_NE(component, nullptr);
        component->setEmitterFromFile("blendtest://blend.pyro", name);
        ASSERT_TRUE(component->getEmitter());
    }
    // Two frames of the world (the first one only starts the clocks), then the camera's pass.
    std::size_t drawFrame() {
        world->tick(world->getDt());
        world->tick(world->getDt());
        engine::renderer::RenderPassState pass;
        const Matrix4 p = projection();
        std::copy(p.m, p.m + 16, pass.transforms.projection);
        const Matrix4 view;
        std::copy(view.m, view.m + 16, pass.transforms.view);
        pass.transforms.viewport_width = kWidth;
        pass.transforms.viewport_height = kHeight;
        pass.transforms.update();
        // The view is the identity, so the camera looks down -z with y up; these two vectors have
        // to agree with it.
        pass.transforms.forward[2] = -1.0F;
        pass.transforms.up[1] = 1.0F;
        // The batch keeps the order of its commands: target, viewport and clear go in before the
        // particles, or the clear would wipe them out. It is drawn by execute() below.
        engine::renderer::RenderBatch batch;
        (void)batch.push(engine::renderer::BindDefaultFramebufferCommand{});
        engine::renderer::ViewportCommand viewport;
        viewport.width = kWidth;
        viewport.height = kHeight;
        (void)batch.push(viewport);
        engine::renderer::ClearCommand clear;
        clear.clear_color = 1;
        clear.red = kBackground[0];
        clear.green = kBackground[1];
        clear.blue = kBackground[2];
        clear.alpha = 1;
        clear.clear_depth = 1;
        clear.depth = 1;
        (void)batch.push(clear);
        // The entries are borrowed from the render sub-system, so the world has to live until the
        // batch has been executed.
        std::vector<engine::renderer::RenderQueueEntry*> entries;
        world->getComponentSystem<engine::hydra::RenderComponentSystem>()->render(
            entries, pass, static_cast<float>(world->getAlpha()));
        engine::renderer::RenderList list;
        list.submit(batch, pass, entries);
        renderer->execute(batch);
        return entries.size();
    }

    TempDir m_dir;
    std::unique_ptr<engine::renderer::OpenGLES20Renderer> renderer;
    std::unique_ptr<engine::hydra::World> world;
};

// Each emitter draws its square twice in the same place, so the second blend works on the result
// of the first. For the alpha emitter red goes from 0.1 to about 0.58 and then to about 0.77,
// roughly 197 as a byte.
TEST_F(PyroBlendPixelsTest, AlphaAndAdditiveParticlesBlendAsNumpyDoes) {
    if (!context) {
        GTEST_SKIP() << "no headless context";
    }
    effect("alpha", -12.0F);
    effect("additive", 12.0F);
    EXPECT_EQ(drawFrame(), 2U);
    // The squares cover rows 12 to 19 of 32, which mirror onto themselves, so the row order of the
    // readback cannot affect the comparison.
    const os::display::Pixels pixels = os::display::readFramebuffer(0, 0, kWidth, kHeight);

    // The constants are streamed in ahead of the fixed script, so both pictures share size, origin
    // and background. Testing pixel centres against a half size of 4 gives columns 16 to 23 for x
    // -12 and 40 to 47 for x 12.
    std::ostringstream script;
    script << "import numpy as np\nW, H = " << kWidth << ", " << kHeight << "\nL, B = " << kLeft << ", "
           << kBottom << "\nbg = np.array([" << kBackground[0] << ", " << kBackground[1] << ", "
           << kBackground[2] << "])\n"
           << R"(
def byte(c):
    # vertex colours travel as bytes
    return np.rint(np.clip(np.array(c), 0, 1) * 255) / 255
image = np.tile(bg, (H, W, 1))
ys, xs = np.mgrid[0:H, 0:W] + 0.5
def square(cx):
    return (np.abs(xs - (cx - L)) < 4) & (np.abs(ys - (0 - B)) < 4)
alpha = byte([0.9, 0.3, 0.1, 0.6])
inside = square(-12)
for _ in range(2):
    image[inside] = alpha[:3] * alpha[3] + image[inside] * (1 - alpha[3])
add = byte([0.2, 0.5, 0.3, 0.5])
inside = square(12)
for _ in range(2):
    image[inside] = np.minimum(image[inside] + add[:3] * add[3], 1)
out = np.rint(image * 255).astype(int)
print(' '.join(','.join(map(str, p)) for p in out.reshape(-1, 3)))
)";
    std::istringstream reference(runPython(script.str()));
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            std::string cell;
            reference >> cell;
            // Output that ends early would otherwise be compared as black pixels; this stops at
            // the first missing cell.
            ASSERT_FALSE(cell.empty()) << "numpy's picture is short";
            int expected[3] = {};
            std::sscanf(cell.c_str(), "%d,%d,%d", &expected[0], &expected[1], &expected[2]);
            const std::uint8_t* const got = pixels.at(x, y);
            for (int c = 0; c < 3; ++c) {
                // Two levels of slack allow for the framebuffer rounding to bytes after every
                // blend, while numpy rounds once at the end.
                if (std::abs(static_cast<int>(got[c]) - expected[c]) > 2) {
                    // Only the first five differences are printed, but the count goes on for the
                    // final check.
                    if (++wrong <= 5) {
                        ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c << ": "
                                      << static_cast<int>(got[c]) << ", numpy " << expected[c];
                    }
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace kr::test
