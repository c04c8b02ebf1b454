// The off-screen particles pass as it records, on the headless ES 2.0 context where its target binds:
// how it splits the entries (particles only, opaque depth writers, the rest), the target sized from the
// viewport and the scale and configured again only when that size changes, the clamp of the scale,
// the entries left alone without particles, and a pass whose target cannot be had or bound.

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/URI.h"
#include "engine/core/dbg/Print.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/OffscreenParticlesRenderPass.h"
#include "engine/hydra/OrthographicCameraComponent.h"
#include "engine/hydra/World.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/RenderCommands.h"
#include "engine/renderer/RenderPassState.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/resources/Material.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/MeshResource.h"
#include "engine/resources/RenderTarget.h"
#include "engine/resources/Resources.h"
#include "tests/engine/hydra/CameraPixelsFixture.h"
#include "tests/support/RenderStream.h"
#include "tests/support/ScopedDeviceSetting.h"

namespace kr::test {
namespace {

using engine::hydra::OffscreenParticlesRenderPass;
using engine::renderer::RenderQueueEntry;

// Renders hand-made queue entries through the pass, so a test picks layers and material directly
// instead of building a scene. The camera supplies the viewport, and the recorded commands are
// read back from a batch.
class OffscreenPassTest : public CameraPixelsTest {
protected:
    void SetUp() override {
        CameraPixelsTest::SetUp();
        // Without a context the members below stay null, which is why each test checks the context
        // again and skips before it touches them.
        if (!context) {
            return;
        }
        world = addWorld();
        ASSERT_NE(world, nullptr);
        camera = world->createGameObject().get()->addComponent<engine::hydra::OrthographicCameraComponent>();
        ASSERT_NE(camera, nullptr);
        camera->setWorldSize({64, 32});
        camera->setScreenSize({1024, 768});
        // The fractions are there to be cut off: 1024.9 x 768.5 becomes 1024 x 768, and the
        // default scale of 0.5 makes the target 512 x 384.
        camera->setViewportSize({1024.9F, 768.5F});
        engine::Resources& resources = engine::Resources::instance();
        opaque =
            resources.get<engine::Material>(engine::Material::builtinURI(engine::Material::DefaultOpaque));
        transparent = resources.get<engine::Material>(
            engine::Material::builtinURI(engine::Material::DefaultTransparent));
        quad = resources.get<engine::MeshResource>(engine::URI("builtin", "sprite"));
        ASSERT_TRUE(opaque && transparent && quad);
        opaqueBinding = opaque->createBinding();
        transparentBinding = transparent->createBinding();
    }

    // The built-ins go with the context they were made for.
    void TearDown() override {
        // Entries hold raw pointers to the materials, bindings and mesh, so they go before what
        // they point to. After a SetUp that returned early these calls do nothing, as clearing an
        // empty vector or resetting a null pointer is harmless.
        owned.clear();
        opaqueBinding.reset();
        transparentBinding.reset();
        opaque.reset();
        transparent.reset();
        quad.reset();
        CameraPixelsTest::TearDown();
    }

    // An entry of a game object on `layers`, through the opaque or the blending material.
    RenderQueueEntry& entry(std::uint32_t layers, bool blends) {
        // Each entry has its own heap allocation, so references handed out earlier stay valid when
        // the vector of owners grows.
        auto made = std::make_unique<RenderQueueEntry>();
        made->material = blends ? transparent.get() : opaque.get();
        made->binding = blends ? transparentBinding.get() : opaqueBinding.get();
        made->mesh = quad.get();
        made->object_layers = layers;
        // The material's render queue, narrowed to eight bits, decides the layer, so opaque and
        // blending entries are told apart as their materials are.
        made->layer = static_cast<std::uint8_t>(made->material->properties.render_queue);
        // The number of entries made so far: 0, 1, 2 and so on, so no two entries of a test share
        // a key.
        made->order_key = static_cast<std::int32_t>(owned.size());
        owned.push_back(std::move(made));
        return *owned.back();
    }

    std::vector<RecordedCommand> render(OffscreenParticlesRenderPass& pass,
                                        std::vector<RenderQueueEntry*>& entries) {
        // A fresh batch for each call, so the commands returned belong to that call alone. The
        // entries come by reference because the pass rewrites the caller's list.
        engine::renderer::RenderBatch batch;
        pass.render(batch, entries, *camera, state);
        return commandsOf(batch);
    }

    engine::hydra::World* world = nullptr;
    engine::hydra::OrthographicCameraComponent* camera = nullptr;
    std::shared_ptr<engine::Material> opaque;
    std::shared_ptr<engine::Material> transparent;
    std::shared_ptr<engine::MaterialBinding> opaqueBinding;
    std::shared_ptr<engine::MaterialBinding> transparentBinding;
    std::shared_ptr<engine::MeshResource> quad;
    std::vector<std::unique_ptr<RenderQueueEntry>> owned;
    engine::renderer::RenderPassState state;
};

// Where each opcode of `ops` is, in order.
std::vector<std::size_t> positionsOf(const std::vector<std::uint16_t>& ops, std::uint16_t op) {
    std::vector<std::size_t> out;
    // An opcode that does not occur gives an empty list, so callers check the size before they
    // index. For example, looking for 5 in 5, 9, 5 gives 0 and 2.
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (ops[i] == op) {
            out.push_back(i);
        }
    }
    return out;
}

TEST_F(OffscreenPassTest, ParticlesGoOffscreenOpaqueDepthFirstAndTheCompositeJoinsTheRest) {
    if (!context) {
        GTEST_SKIP();
    }
    OffscreenParticlesRenderPass pass;
    ASSERT_TRUE(pass.isReady());
    EXPECT_STREQ(pass.getName(), "Offscreen Particles Render Pass");
    EXPECT_EQ(pass.getRenderQueue(), 199);
    EXPECT_EQ(pass.getUpscaleFilter(), 1U);
    const engine::MaterialProperties& composite = pass.getCompositeMaterial()->properties;
    EXPECT_EQ(composite.name, "hydra/offscreen_particles");
    EXPECT_EQ(composite.z_test, 0);
    EXPECT_EQ(composite.blend_mode, 6);
    EXPECT_EQ(composite.blend_mode_operand_source, 1);
    EXPECT_EQ(composite.blend_mode_operand_destination, 7);
    // The layers are bit masks: an entry is a particle when its layers share a bit with 2, and a
    // candidate for the depth submission when they share one with 1.
    pass.setParticlesLayers(2);
    pass.setOpaqueLayers(1);

    // The five entries cover the ways the masks can fall: opaque layer only, both layers, opaque
    // layer but blending, particles only, and neither mask (4 shares no bit with 1 or 2).
    RenderQueueEntry& solid = entry(1, false);
    RenderQueueEntry& both = entry(3, false);  // a particle only
    RenderQueueEntry& glass = entry(1, true);  // blends: no depth of its own in the target
    RenderQueueEntry& spark = entry(2, true);
    RenderQueueEntry& other = entry(4, false);
    std::vector<RenderQueueEntry*> entries{&solid, &both, &glass, &spark, &other};
    const std::vector<RecordedCommand> commands = render(pass, entries);

    // The two particles, both and spark, are taken out; the other three keep their order, and the
    // composite is appended last. Solid stays although it is also drawn into the target, since
    // there it gives only depth.
    EXPECT_EQ(entries,
              (std::vector<RenderQueueEntry*>{&solid, &glass, &other,
                                              const_cast<RenderQueueEntry*>(&pass.getCompositeEntry())}));
    EXPECT_EQ(pass.getTargetSize(), Vector2<int>(512, 384)) << "the viewport truncated, then halved";
    EXPECT_EQ(pass.getRenderTarget()->size(), Vector2<int>(512, 384));
    EXPECT_EQ(pass.getRenderTarget()->kinds(), (std::set<int>{1, 2})) << "colour with alpha, depth, stencil";

    const std::vector<std::uint16_t> ops = opcodesOf(commands);
    ASSERT_FALSE(ops.empty());
    // The target has to be bound before the viewport and the clear, or these would act on whatever
    // framebuffer was bound before.
    EXPECT_EQ(ops[0], engine::renderer::Op_BindFramebuffer);
    const std::vector<std::size_t> viewports = positionsOf(ops, engine::renderer::Op_Viewport);
    ASSERT_EQ(viewports.size(), 1U);
    // The viewport covers the whole target from 0, 0 in the target's own reduced size, not in that
    // of the camera.
    const auto viewport = commands[viewports[0]].as<engine::renderer::ViewportCommand>();
    EXPECT_EQ((std::vector<int>{viewport.x, viewport.y, viewport.width, viewport.height}),
              (std::vector<int>{0, 0, 512, 384}));
    ASSERT_GT(ops.size(), viewports[0] + 1);
    ASSERT_EQ(ops[viewports[0] + 1], engine::renderer::Op_Clear);
    const auto clear = commands[viewports[0] + 1].as<engine::renderer::ClearCommand>();
    // Alpha is cleared to 0, so the target starts out transparent where no particle is drawn.
    EXPECT_EQ((std::vector<float>{clear.red, clear.green, clear.blue, clear.alpha, clear.depth}),
              (std::vector<float>{0, 0, 0, 0, 1}));
    EXPECT_EQ(clear.clear_color + clear.clear_depth + clear.clear_stencil, 3);

    // The masked submission of the one opaque entry, then the two particles with colour on.
    const std::vector<std::size_t> masks = positionsOf(ops, engine::renderer::Op_ColorMask);
    // One mask command turns colour off and one turns it back on; a third would mean a needless
    // change of state.
    ASSERT_EQ(masks.size(), 2U);
    EXPECT_EQ(commands[masks[0]].as<engine::renderer::ColorMaskCommand>().red, 0);
    EXPECT_EQ(commands[masks[1]].as<engine::renderer::ColorMaskCommand>().red, 1);
    const std::vector<std::size_t> transforms = positionsOf(ops, engine::renderer::Op_SetTransforms);
    ASSERT_EQ(transforms.size(), 2U) << "two submissions";
    // The four checks together fix one order: colour off, opaque depth, colour on, particles. Were
    // colour turned on only after the second submission, the particles would leave no colour in
    // the target.
    EXPECT_LT(masks[0], transforms[0]);
    EXPECT_LT(transforms[0], masks[1]);
    EXPECT_LT(masks[1], transforms[1]);

    // The same size again: no new configuration; another scale: one.
    const std::size_t configured = pass.getRenderTarget()->configureCount();
    // A new list is needed for each render, because the pass has already taken the particles out
    // of the last one and added its composite.
    std::vector<RenderQueueEntry*> again{&solid, &spark};
    (void)render(pass, again);
    EXPECT_EQ(pass.getRenderTarget()->configureCount(), configured);
    // A quarter of 1024 x 768 is 256 x 192, so the size changes and the next render must configure
    // the target exactly once more.
    pass.setRenderTargetScale(0.25F);
    std::vector<RenderQueueEntry*> smaller{&spark};
    (void)render(pass, smaller);
    EXPECT_EQ(pass.getRenderTarget()->configureCount(), configured + 1);
    EXPECT_EQ(pass.getTargetSize(), Vector2<int>(256, 192));
    EXPECT_EQ(smaller.size(), 1U) << "only the composite is left";
}

TEST_F(OffscreenPassTest, WithoutParticlesTheEntriesAndTheBatchStayAsTheyWere) {
    if (!context) {
        GTEST_SKIP();
    }
    OffscreenParticlesRenderPass pass;
    RenderQueueEntry& a = entry(1, false);
    RenderQueueEntry& b = entry(2, true);
    std::vector<RenderQueueEntry*> entries{&a, &b};
    // With a particle mask of 0 no entry can share a bit with it, so even spark-like entries on
    // layer 2 are left in place.
    EXPECT_TRUE(render(pass, entries).empty()) << "both masks 0 at first";
    EXPECT_EQ(entries, (std::vector<RenderQueueEntry*>{&a, &b}));
    // 8 shares no bit with layers 1 and 2, so a mask that is set but matches nothing must behave
    // like no mask.
    pass.setParticlesLayers(8);
    EXPECT_TRUE(render(pass, entries).empty());
    EXPECT_EQ(entries, (std::vector<RenderQueueEntry*>{&a, &b}));
    // The target object exists from the start, but its configuration waits for the first render
    // that has particles.
    EXPECT_EQ(pass.getRenderTarget()->configureCount(), 0U) << "nor is the target made";
}

TEST_F(OffscreenPassTest, TheScaleIsKeptWithinAFifthOfATenthAndOne) {
    if (!context) {
        GTEST_SKIP();
    }
    struct Case {
        float given;
        float kept;
    };
    // The kept range is 0.05 to 1, both ends included. NaN needs a case of its own: it compares
    // false with either bound, so a plain clamp would let it through, whereas here it must become
    // 0.05.
    const Case cases[] = {
        {2, 1},
        {1, 1},
        {0.3F, 0.3F},
        {0.05F, 0.05F},
        {0, 0.05F},
        {-1, 0.05F},
        {std::numeric_limits<float>::quiet_NaN(), 0.05F},
        {std::numeric_limits<float>::infinity(), 1},
    };
    OffscreenParticlesRenderPass pass;
    // The starting scale, on which the 512 x 384 of the other tests rests.
    EXPECT_EQ(pass.getRenderTargetScale(), 0.5F);
    for (const Case& c : cases) {
        pass.setRenderTargetScale(c.given);
        // Exact equality is meant: a value within the range must come back unchanged, and one
        // outside it must become the bound itself.
        EXPECT_EQ(pass.getRenderTargetScale(), c.kept) << c.given;
    }
}

// A device without framebuffers has no target to give: the pass says so once, when it is made. A
// target that binds nothing (the resources' own, without a GPU) is found out at the first pass and
// said once too. Either way every entry, particles too, is left to the passes after it.
TEST_F(OffscreenPassTest, APassWhoseTargetCannotBeHadOrBoundLeavesTheEntriesWithAWarning) {
    if (!context) {
        GTEST_SKIP();
    }
    struct Case {
        const char* name;
        bool deviceSaysNone;
        bool ready;
        const char* warning;
    };
    const Case cases[] = {
        {"no framebuffers", true, false,
         "OffscreenParticlesRenderPass::OffscreenParticlesRenderPass - WARNING - no render target could be "
         "had; "
         "the pass is skipped and particles are drawn with the rest"},
        {"a target without a GPU", false, true,
         "OffscreenParticlesRenderPass::render - WARNING - the render target of 512 x 384 binds no "
         "framebuffer; "
         "particles are drawn with the rest"},
    };
    // Made once for both cases, since the pass is expected to leave the entries alone.
    RenderQueueEntry& solid = entry(1, false);
    RenderQueueEntry& spark = entry(2, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the fixture's framebuffers and unloads the render target resource, so the pass
        // made below has to ask for a target anew instead of being given one from before.
        m_framebuffers.reset();
        engine::Resources::instance().unload("builtin", "render_target");
        // Set to false, the device has none; left unset, no context was asked and the resources'
        // GPU-less targets serve.
        std::unique_ptr<ScopedDeviceSetting> none;
        // The setting lasts as long as its object, so it is held by a pointer that outlives this
        // block and covers both the making of the pass and its renders.
        if (c.deviceSaysNone) {
            none = std::make_unique<ScopedDeviceSetting>("opengl.framebuffer_object_supported", false);
        }
        // The capture must start before the pass is made, as the first case gives its warning in
        // the constructor.
        dbg::PrintCapture capture;
        OffscreenParticlesRenderPass pass;
        EXPECT_EQ(pass.isReady(), c.ready);
        pass.setParticlesLayers(2);
        // Two frames show that the warning is not repeated: one given at every render would appear
        // twice in the messages compared below.
        for (int frame = 0; frame < 2; ++frame) {
            std::vector<RenderQueueEntry*> entries{&solid, &spark};
            EXPECT_TRUE(render(pass, entries).empty());
            EXPECT_EQ(entries, (std::vector<RenderQueueEntry*>{&solid, &spark}));
        }
        EXPECT_EQ(capture.messages(), (std::vector<std::string>{c.warning}));
        // The device setting is given back before the resource is unloaded, so the next case
        // starts with neither the override nor this case's target.
        none.reset();
        engine::Resources::instance().unload("builtin", "render_target");
    }
}

}  // namespace
}  // namespace kr::test
