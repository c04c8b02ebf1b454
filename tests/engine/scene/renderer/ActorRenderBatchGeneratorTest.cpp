#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/RenderPassState.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/resources/StaticMeshResource.h"
#include "engine/scene/OrthographicCamera.h"
#include "engine/scene/SpriteActor.h"
#include "engine/scene/renderer/ActorRenderBatchGenerator.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/RenderStream.h"

namespace {

using engine::ActorBase;
using engine::Matrix4;
using engine::renderer::RenderBatch;
using Generator = engine::renderer::ActorRenderBatchGenerator;
using engine::renderer::RenderPassState;
using Entry = engine::renderer::RenderQueueEntry;

Matrix4 translation(float x, float y, float z) {
    Matrix4 m;
    m(0, 3) = x;
    m(1, 3) = y;
    m(2, 3) = z;
    return m;
}

class Generation : public kr::test::SceneFixture {
protected:
    ActorBase* add(ActorBase* owner, const char* label, bool withMesh, const Vector3<float>& location = {},
                   const Color<float>& color = {1, 1, 1, 1}) {
        engine::ActorDescription description;
        description.label = label;
        description.location = location;
        description.color = color;
        ActorBase* actor = spawn<ActorBase>(owner, description);
        if (withMesh) {
            actor->setMesh(mesh);
        }
        return actor;
    }

    // The entries of the last generation, by the label of the actor that made each.
    static std::vector<std::string> labels(const Generator& generator) {
        std::vector<std::string> result;
        for (const auto* entry : generator.entries()) {
            result.push_back(entry->actor->getLabel());
        }
        std::sort(result.begin(), result.end());
        return result;
    }

    static const Entry& entryOf(const Generator& generator, const std::string& label) {
        for (const auto* entry : generator.entries()) {
            if (entry->actor->getLabel() == label) {
                return *entry;
            }
        }
        ADD_FAILURE() << "no entry of " << label;
        return *generator.entries().front();
    }

    std::shared_ptr<engine::MeshResource> mesh =
        std::make_shared<engine::StaticMeshResource>(nullptr, engine::URI());
};

TEST_F(Generation, WalksTheSceneWithTheFlagsColoursAndMatricesOfItsActors) {
    ActorBase* scene = add(root(), "scene", true, {100, 0, 0}, {1, 0.5F, 0.5F, 1});
    ActorBase* a = add(scene, "a", true, {10, 0, 0}, {2, 1, 1, 0.5F});
    ActorBase* a1 = add(a, "a1", true, {0, 5, 0}, {0.2F, 0.2F, 0.2F, 1});
    a1->setForceColor(true);
    ActorBase* hidden = add(scene, "hidden", true, {0, 0, 7});
    hidden->setHidden(true);
    add(hidden, "below hidden", true);
    ActorBase* gone = add(scene, "hidden subtree", true);
    gone->setHiddenRecursive(true);
    add(gone, "below hidden subtree", true);
    ActorBase* onlyAsScene = add(scene, "only as a scene", true);
    onlyAsScene->setRenderableOnlyIfCameraTargetNode(true);
    add(scene, "destroyed", true)->destroy();
    ActorBase* clear = add(scene, "transparent", true, {0, 0, 2}, {1, 1, 1, 0});
    add(clear, "below transparent", true)->setForceColor(true);
    add(scene, "hidden leaf", true)->setHidden(true);
    ActorBase* bare = add(scene, "no mesh", false, {0, 0, 1});
    add(bare, "below no mesh", true);
    engine::ActorDescription spriteDescription;
    spriteDescription.label = "sprite";
    spriteDescription.location = {1, 1, 0};
    auto* sprite = spawn<engine::SpriteActor>(scene, spriteDescription);
    sprite->setSize({4, 2});

    auto* camera = spawn<engine::OrthographicCamera>(root());
    camera->setWorldSize({320, 480});
    camera->setClippingPlanes({-10, 10});
    camera->setScene(scene);
    Generator generator;
    RenderBatch batch;
    generator.generate(batch, *camera);

    // The pass: the screen's framebuffer, the camera's viewport, no scissor, no clear, then the
    // transform block because the scene had something to draw.
    const auto commands = kr::test::commandsOf(batch);
    ASSERT_EQ(kr::test::opcodesOf(commands), (std::vector<std::uint16_t>{1, 4, 15, 0}));
    const auto viewport = commands[1].as<engine::renderer::ViewportCommand>();
    EXPECT_EQ((std::vector<int>{viewport.x, viewport.y, viewport.width, viewport.height}),
              (std::vector<int>{0, 0, 320, 480}));
    EXPECT_EQ(commands[2].as<engine::renderer::DisableCommand>().capability, 2U);
    const auto transforms = commands[3].as<engine::renderer::SetTransformsCommand>();
    const Matrix4 projection = camera->getProjectionMatrix();
    const Matrix4 view = camera->getViewMatrix();
    EXPECT_EQ(
        std::vector<float>(std::begin(transforms.block.projection), std::end(transforms.block.projection)),
        std::vector<float>(std::begin(projection.m), std::end(projection.m)));
    EXPECT_EQ(std::vector<float>(std::begin(transforms.block.view), std::end(transforms.block.view)),
              std::vector<float>(std::begin(view.m), std::end(view.m)));
    EXPECT_EQ(transforms.block.viewport_width, 320);
    EXPECT_EQ(transforms.block.viewport_height, 480);
    // 320 pixels across a world 320 units wide.
    EXPECT_FLOAT_EQ(transforms.block.pixels_to_world_units_ratio[0], 1.0F);

    EXPECT_EQ(labels(generator), (std::vector<std::string>{"a", "a1", "below hidden", "below no mesh",
                                                           "below transparent", "scene", "sprite"}));
    // The scene is drawn with the camera's view alone.
    EXPECT_EQ(entryOf(generator, "scene").model_view, view);
    EXPECT_EQ(entryOf(generator, "a").model_view, view * translation(10, 0, 0));
    EXPECT_EQ(entryOf(generator, "a1").model_view, view * translation(10, 5, 0));
    EXPECT_EQ(entryOf(generator, "below hidden").model_view, view * translation(0, 0, 7));
    EXPECT_EQ(entryOf(generator, "below no mesh").model_view, view * translation(0, 0, 1));
    EXPECT_EQ(entryOf(generator, "below transparent").model_view, view * translation(0, 0, 2));
    Matrix4 spriteModel = translation(1, 1, 0);
    spriteModel(0, 0) = 4;
    spriteModel(1, 1) = 2;
    EXPECT_EQ(entryOf(generator, "sprite").model_view, view * spriteModel);
    // Transparent layers of an orthographic pass sort by the negated z translation.
    EXPECT_EQ(entryOf(generator, "below hidden").sort_depth, -(view * translation(0, 0, 7)).m[11]);
    EXPECT_EQ(entryOf(generator, "a").layer, 200);
    EXPECT_EQ(entryOf(generator, "a").order_key, static_cast<std::int32_t>(a->getId()));
    EXPECT_EQ(entryOf(generator, "sprite").mesh->getURI(), engine::URI("builtin", "sprite"));

    EXPECT_EQ(entryOf(generator, "scene").color, Color<float>(1, 0.5F, 0.5F, 1));
    EXPECT_EQ(entryOf(generator, "a").color, Color<float>(1, 0.5F, 0.5F, 0.5F));   // clamped
    EXPECT_EQ(entryOf(generator, "a1").color, Color<float>(0.2F, 0.2F, 0.2F, 1));  // forced
    EXPECT_EQ(entryOf(generator, "below hidden").color, Color<float>(1, 0.5F, 0.5F, 1));
    EXPECT_EQ(entryOf(generator, "a").binding, a->getMaterialBinding().get());
    EXPECT_EQ(entryOf(generator, "a").material, a->getMaterial().get());
    EXPECT_EQ(entryOf(generator, "a").mesh, mesh.get());
    EXPECT_EQ(entryOf(generator, "below transparent").color, Color<float>(1, 1, 1, 1));

    // As the scene of a camera, the actor drawn only there is drawn.
    camera->setScene(onlyAsScene);
    RenderBatch second;
    generator.generate(second, *camera);
    EXPECT_EQ(labels(generator), (std::vector<std::string>{"only as a scene"}));
    EXPECT_EQ(entryOf(generator, "only as a scene").model_view, view);

    // A hidden scene draws only its children; a camera without scene records its pass without the
    // transform block.
    scene->setHidden(true);
    camera->setScene(a);
    RenderBatch third;
    generator.generate(third, *camera);
    EXPECT_EQ(labels(generator), (std::vector<std::string>{"a", "a1"}));
    camera->setScene(nullptr);
    RenderBatch fourth;
    generator.generate(fourth, *camera);
    EXPECT_TRUE(generator.entries().empty());
    EXPECT_EQ(kr::test::opcodesOf(kr::test::commandsOf(fourth)), (std::vector<std::uint16_t>{1, 4, 15}));
}

// The clear of a pass follows the camera's three flags; the viewport truncates its pixels.
TEST_F(Generation, ThePassClearsWhatTheCameraAsksForInItsViewport) {
    struct Case {
        bool color;
        bool depth;
        bool stencil;
    };
    const std::vector<Case> cases = {
        {false, false, false}, {true, false, false}, {false, true, false},
        {false, false, true},  {true, true, true},
    };
    auto* camera = spawn<engine::OrthographicCamera>(root());
    camera->setWorldSize({64, 32});
    camera->setClippingPlanes({-1, 1});
    camera->setViewportOffset({10.7F, 5.2F});
    camera->setViewportSize({100.9F, 50.5F});
    camera->setClearColor({0.25F, 0.5F, 0.75F, 1.0F});
    Generator generator;
    for (const Case& c : cases) {
        camera->setClearColorOn(c.color);
        camera->setClearDepthOn(c.depth);
        camera->setClearStencilOn(c.stencil);
        RenderBatch batch;
        generator.generate(batch, *camera);
        const auto commands = kr::test::commandsOf(batch);
        const bool clears = c.color || c.depth || c.stencil;
        const std::vector<std::uint16_t> expected =
            clears ? std::vector<std::uint16_t>{1, 4, 15, 3} : std::vector<std::uint16_t>{1, 4, 15};
        ASSERT_EQ(kr::test::opcodesOf(commands), expected);
        const auto viewport = commands[1].as<engine::renderer::ViewportCommand>();
        EXPECT_EQ((std::vector<int>{viewport.x, viewport.y, viewport.width, viewport.height}),
                  (std::vector<int>{10, 5, 100, 50}));
        if (!clears) {
            continue;
        }
        EXPECT_EQ(commands[2].as<engine::renderer::DisableCommand>().capability, 2U);
        const auto clear = commands[3].as<engine::renderer::ClearCommand>();
        EXPECT_EQ(clear.clear_color, c.color ? 1 : 0);
        EXPECT_EQ(clear.clear_depth, c.depth ? 1 : 0);
        EXPECT_EQ(clear.clear_stencil, c.stencil ? 1 : 0);
        if (c.color) {
            EXPECT_EQ((std::vector<float>{clear.red, clear.green, clear.blue, clear.alpha}),
                      (std::vector<float>{0.25F, 0.5F, 0.75F, 1.0F}));
        }
        if (c.depth) {
            EXPECT_EQ(clear.depth, 1.0F);
        }
        if (c.stencil) {
            EXPECT_EQ(clear.stencil, 0);
        }
    }
}

// A target that cannot bind a framebuffer would land the pass on the screen; it is left out.
TEST_F(Generation, ACameraThatRendersIntoATextureRecordsNothing) {
    auto* camera = spawn<engine::OrthographicCamera>(root());
    camera->setWorldSize({64, 64});
    camera->setClippingPlanes({-1, 1});
    camera->setScene(add(root(), "scene", true));
    camera->setClearColorOn(true);
    camera->setRenderToTextureOn(true);
    dbg::PrintCapture capture;
    Generator generator;
    RenderBatch batch;
    generator.generate(batch, *camera);
    generator.generate(batch, *camera);
    EXPECT_TRUE(batch.empty());
    EXPECT_TRUE(generator.entries().empty());
    EXPECT_EQ(capture.messages().size(), 1U);
}

// Clipping to the viewport enables the scissor test on the viewport's rectangle.
TEST_F(Generation, AClippingCameraScissorsItsViewport) {
    auto* camera = spawn<engine::OrthographicCamera>(root());
    camera->setWorldSize({64, 32});
    camera->setClippingPlanes({-1, 1});
    camera->setViewportOffset({10.7F, 5.2F});
    camera->setViewportSize({100.9F, 50.5F});
    camera->setClipToViewport(true);
    Generator generator;
    RenderBatch batch;
    generator.generate(batch, *camera);
    const auto commands = kr::test::commandsOf(batch);
    ASSERT_EQ(kr::test::opcodesOf(commands), (std::vector<std::uint16_t>{1, 4, 14, 5}));
    EXPECT_EQ(commands[2].as<engine::renderer::EnableCommand>().capability, 2U);
    const auto scissor = commands[3].as<engine::renderer::ScissorCommand>();
    EXPECT_EQ((std::vector<int>{scissor.x, scissor.y, scissor.width, scissor.height}),
              (std::vector<int>{10, 5, 100, 50}));
}

// More drawn actors than the preallocated entries take entries from the pool; the next pass reuses
// them without growing.
TEST_F(Generation, EntriesBeyondThePreallocatedOnesComeFromThePoolAndAreReused) {
    ActorBase* scene = add(root(), "scene", true);
    for (int i = 0; i < 200; ++i) {
        add(scene, "child", true, {static_cast<float>(i), 0, 0});
    }
    auto* camera = spawn<engine::OrthographicCamera>(root());
    camera->setWorldSize({320, 480});
    camera->setClippingPlanes({-10, 10});
    camera->setScene(scene);
    Generator generator;
    EXPECT_EQ(generator.entryCapacity(), 128U);
    for (int pass = 0; pass < 2; ++pass) {
        RenderBatch batch;
        generator.generate(batch, *camera);
        EXPECT_EQ(generator.entries().size(), 201U);
        EXPECT_EQ(generator.entryCapacity(), 201U);
    }
}

TEST_F(Generation, AFrameRecordsEveryScreenCamerasPassIntoTheEnginesBatch) {
    ActorBase* scene = add(root(), "scene", true);
    add(scene, "child", true);
    for (const float x : {0.0F, 160.0F}) {
        auto* camera = spawn<engine::OrthographicCamera>(root());
        camera->setWorldSize({160, 480});
        camera->setClippingPlanes({-10, 10});
        camera->setViewportOffset({x, 0});
        camera->setViewportSize({160, 480});
        camera->setScene(scene);
    }
    clock.advance(0.016);
    engine.frame();
    const auto commands = kr::test::commandsOf(*engine.getRenderBatch());
    EXPECT_EQ(kr::test::opcodesOf(commands), (std::vector<std::uint16_t>{1, 4, 15, 0, 1, 4, 15, 0}));
    EXPECT_EQ(commands[5].as<engine::renderer::ViewportCommand>().x, 160);
    EXPECT_EQ(kr::test::RecordingRenderer::log().last_stream.size(), engine.getRenderBatch()->writeOffset());
    EXPECT_EQ(labels(*engine.getBatchGenerator()), (std::vector<std::string>{"child", "scene"}));
    engine.presented();
    EXPECT_TRUE(engine.getRenderBatch()->empty());
}

}  // namespace
