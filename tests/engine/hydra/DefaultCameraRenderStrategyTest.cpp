// The default camera strategy as it records: its framebuffer, viewport, scissor, clear and transform
// block, when it covers the whole screen, drawing into a texture (the target's configuration, a
// target that cannot be had or bound), and the engine's frame drawing a world through it.

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/CameraComponent.h"
#include "engine/hydra/DefaultCameraRenderStrategy.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/OrthographicCameraComponent.h"
#include "engine/hydra/PerspectiveCameraComponent.h"
#include "engine/hydra/SpriteRenderComponent.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/World.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/RenderCommands.h"
#include "engine/resources/RenderTarget.h"
#include "engine/resources/TextureResource.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/RenderStream.h"

namespace kr::test {
namespace {

using engine::hydra::DefaultCameraRenderStrategy;
using engine::hydra::GameObject;
using engine::hydra::OrthographicCameraComponent;
using engine::renderer::RenderBatch;

// The first `n` opcodes.
std::vector<std::uint16_t> firstOps(const std::vector<RecordedCommand>& commands, std::size_t n) {
    // The list is only ever shortened. Padding a short stream would add zeros, and 0 is the opcode
    // of the transform block, so a missing command could pass for a real one.
    std::vector<std::uint16_t> ops = opcodesOf(commands);
    ops.resize(std::min(n, ops.size()));
    return ops;
}

// A target that binds (its op 2 names framebuffer 7) without a GPU.
class BindingTarget : public engine::RenderTarget {
public:
    // Returning true tells the strategy that a framebuffer is bound and the pass can go on. The
    // base class cannot do so here without a GPU.
    bool bind(RenderBatch& batch) override {
        engine::renderer::BindFramebufferCommand command;
        command.framebuffer = 7;
        (void)batch.push(command);
        return true;
    }
};

// Sets up a world with an orthographic camera at (3, 4, 0), the strategy that the camera brings
// along, and one sprite for it to draw. The tests change camera and strategy and then look at the
// recorded commands.
class DefaultStrategyTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        world = spawn<engine::hydra::World>(root());
        GameObject* const object = world->createGameObject().get();
        object->ensureTransform()->setLocalPosition({3, 4, 0});
        camera = object->addComponent<OrthographicCameraComponent>();
        camera->setWorldSize({64, 32});
        strategy = DefaultCameraRenderStrategy::fast_cast(camera->getRenderStrategy());
        ASSERT_NE(strategy, nullptr);
        // Something to draw, in front of the camera.
        GameObject* const sprite = world->createGameObject().get();
        // The sprite has the camera's x and y and lies 5 units down the negative z axis, which is
        // the way the camera looks.
        sprite->ensureTransform()->setLocalPosition({3, 4, -5});
        ASSERT_NE(sprite->addComponent<engine::hydra::SpriteRenderComponent>(), nullptr);
        step(0.016);
    }

    std::vector<RecordedCommand> record() {
        // Each call starts with an empty batch and asks the strategy directly, so the result holds
        // one pass of this camera and nothing from the engine's frame.
        RenderBatch batch;
        strategy->render(engine, batch);
        return commandsOf(batch);
    }

    engine::hydra::World* world = nullptr;
    OrthographicCameraComponent* camera = nullptr;
    DefaultCameraRenderStrategy* strategy = nullptr;
};

TEST_F(DefaultStrategyTest, RecordsItsFramebufferViewportScissorClearsAndTransforms) {
    // The fractions show how pixels are made: 10.7 and 5.2 are cut to 10 and 5, and 100.9 by 50.5
    // to 100 by 50. Rounding would give 11 and 101 instead.
    camera->setViewportOffset({10.7F, 5.2F});
    camera->setViewportSize({100.9F, 50.5F});
    const std::vector<RecordedCommand> commands = record();
    ASSERT_GE(commands.size(), 5U);
    // The order matters to the checks below, which read the commands by position: framebuffer,
    // viewport, scissor off, clear, then transforms.
    EXPECT_EQ(firstOps(commands, 5), (std::vector<std::uint16_t>{1, 4, 15, 3, 0}));
    const auto viewport = commands[1].as<engine::renderer::ViewportCommand>();
    EXPECT_EQ((std::vector<int>{viewport.x, viewport.y, viewport.width, viewport.height}),
              (std::vector<int>{10, 5, 100, 50}));
    EXPECT_EQ(commands[2].as<engine::renderer::DisableCommand>().capability, 2U);
    const auto clear = commands[3].as<engine::renderer::ClearCommand>();
    EXPECT_EQ(clear.clear_color, 1);
    EXPECT_EQ((std::vector<float>{clear.red, clear.green, clear.blue, clear.alpha}),
              (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(clear.clear_depth, 1);
    EXPECT_EQ(clear.depth, 1.0F);
    EXPECT_EQ(clear.clear_stencil, 1);
    EXPECT_EQ(clear.stencil, 0);

    // The camera's matrices transposed into the engine's row-major convention.
    const auto block = commands[4].as<engine::renderer::SetTransformsCommand>().block;
    const engine::hydra::CameraComponent::Matrix projection = camera->getProjectionMatrix();
    const engine::hydra::CameraComponent::Matrix view = camera->getViewMatrix();
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Row r, column c of the block is column r, row c of the camera's matrix. For r = 0
            // and c = 3, block.view[3] comes from view[12], which holds the x translation.
            EXPECT_EQ(block.projection[4 * r + c], projection[static_cast<std::size_t>(4 * c + r)]);
            EXPECT_EQ(block.view[4 * r + c], view[static_cast<std::size_t>(4 * c + r)]);
        }
    }
    EXPECT_EQ(block.view[3], -3.0F) << "the camera stands at x = 3";
    // The block carries the same whole-pixel size as the viewport command, not the fractional size
    // set on the camera.
    EXPECT_EQ(block.viewport_width, 100);
    EXPECT_EQ(block.viewport_height, 50);
    EXPECT_EQ(world->getRenderEntries().size(), 1U) << "the world's shared entries hold the pass's";

    // Only the clears that are on; none at all without any.
    strategy->resetClearColor();
    std::vector<RecordedCommand> again = record();
    // The opcode is asserted before the command is read as a clear, since the bytes of another
    // command would make no sense in that type.
    ASSERT_EQ(opcodesOf(again)[3], 3U);
    EXPECT_EQ(again[3].as<engine::renderer::ClearCommand>().clear_color, 0);
    EXPECT_EQ(again[3].as<engine::renderer::ClearCommand>().clear_depth, 1);
    strategy->setClearDepth(false);
    strategy->setClearStencil(false);
    again = record();
    // With all three clears off, the clear command is left out entirely and the transforms move up
    // to fourth place.
    EXPECT_EQ(firstOps(again, 4), (std::vector<std::uint16_t>{1, 4, 15, 0}));
}

TEST_F(DefaultStrategyTest, CoversTheWholeScreenOnlyWhenItClearsItAll) {
    EXPECT_EQ(camera->getScreenSize(), Vector2<float>(320, 480));
    EXPECT_TRUE(strategy->clearsScreen()) << "the defaults: an opaque black clear over the screen";
    // Each case sets offset, viewport and clear colour anew, because one strategy and camera serve
    // them all and would otherwise carry over the previous case's settings.
    struct Case {
        const char* label;
        Vector2<float> offset;
        Vector2<float> viewport;  // (0, 0): unset
        bool colour;
        bool clears;
    };
    const Case cases[] = {
        {"an offset below a pixel truncates to none", {0.5F, 0.9F}, {}, true, true},
        {"a viewport as large as the screen", {}, {320, 480}, true, true},
        {"an offset", {1, 0}, {}, true, false},
        {"a smaller viewport", {}, {320, 479.5F}, true, false},
        {"no colour clear", {}, {}, false, false},
    };
    for (const Case& c : cases) {
        camera->setViewportOffset(c.offset);
        // An unset viewport is replaced by the full screen size, which undoes the smaller one of
        // an earlier case. The comparison uses whole pixels: 479.5 is cut to 479 and falls short
        // of 480, while an offset of 0.9 is cut to 0.
        camera->setViewportSize(c.viewport == Vector2<float>() ? camera->getScreenSize() : c.viewport);
        if (c.colour) {
            // The alpha of 0.5 is deliberate: a translucent clear colour still overwrites every
            // pixel, so it counts as clearing the screen.
            strategy->setClearColor({0.2F, 0.3F, 0.4F, 0.5F});
        } else {
            strategy->resetClearColor();
        }
        EXPECT_EQ(strategy->clearsScreen(), c.clears) << c.label;
    }
    // The last case left the colour clear off. It is turned on again so that the texture target is
    // the only reason for the next answer.
    strategy->setClearColor({0, 0, 0, 1});
    camera->setViewportOffset({});
    strategy->setRenderToTextureTarget(std::make_shared<BindingTarget>());
    EXPECT_FALSE(strategy->clearsScreen()) << "a texture is no screen";
    strategy->setRenderToTextureTarget(nullptr);
    EXPECT_TRUE(strategy->clearsScreen());
    // A world width of 0 allows no usable projection, so the camera would draw nothing and must
    // not hide the cameras below it.
    camera->setWorldSize({0, 32});
    step(0.04);  // a fixed step samples the projection again
    EXPECT_FALSE(strategy->clearsScreen()) << "an unusable camera covers nothing";
}

TEST_F(DefaultStrategyTest, DrawingIntoATextureTakesATargetConfiguredForThatMoment) {
    camera->setViewportSize({64, 32});
    strategy->setRenderToTexture(true);
    // Holding the first target here keeps it alive after the strategy lets go of it. The later
    // check that the second target differs then compares two live objects.
    const std::shared_ptr<engine::RenderTarget> first = strategy->getRenderToTextureTarget();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(strategy->getRenderToTexture());
    EXPECT_EQ(first->size(), Vector2<int>(64, 32));
    EXPECT_EQ(first->kinds(), (std::set<int>{0, 1, 2})) << "opaque: colour without alpha, depth, stencil";
    EXPECT_EQ(strategy->getRenderToTextureInstance(), first->getTextureInstance());
    EXPECT_EQ(strategy->m_render_target, first) << "the engine sorts by it";

    strategy->setRenderToTexture(true);
    EXPECT_EQ(strategy->getRenderToTextureTarget(), first) << "a target there stays";
    // Asking again neither replaces the target nor configures it a second time.
    EXPECT_EQ(first->configureCount(), 1U);
    // These two changes are ignored by the first target and picked up by the second, which takes
    // its size and colour format from the settings at the moment it is made.
    camera->setViewportSize({40, 20});
    strategy->setClearColor({1, 1, 1, 0.5F});
    EXPECT_EQ(first->size(), Vector2<int>(64, 32)) << "later changes do not reconfigure it";

    strategy->setRenderToTexture(false);
    // Switching off drops the target, so the texture instance is gone from the strategy as well.
    EXPECT_EQ(strategy->getRenderToTextureTarget(), nullptr);
    EXPECT_EQ(strategy->getRenderToTextureInstance(), nullptr);
    EXPECT_FALSE(strategy->getRenderToTexture());
    strategy->setClearStencil(false);
    strategy->setRenderToTexture(true);
    const std::shared_ptr<engine::RenderTarget> second = strategy->getRenderToTextureTarget();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first) << "a target of its own";
    EXPECT_EQ(second->size(), Vector2<int>(40, 20));
    EXPECT_EQ(second->kinds(), (std::set<int>{1})) << "a translucent clear: colour with alpha";

    // A target that binds no framebuffer (this one has no GPU): the pass is left out, said once.
    dbg::PrintCapture capture;
    // The batch stays completely empty, without even a viewport or a clear. Recording those
    // without the target's framebuffer would apply them to whichever one was bound before.
    EXPECT_TRUE(record().empty());
    EXPECT_TRUE(record().empty());
    // The two passes produce one message, so a target that stays unusable does not flood the log
    // every frame.
    EXPECT_EQ(capture.messages().size(), 1U);
    EXPECT_TRUE(capture.contains(
        "DefaultCameraRenderStrategy::render - WARNING - camera " + std::to_string(camera->id()) +
        " draws into a texture but its target binds no framebuffer; its pass is left out"));

    // One that binds: drawn from its corner.
    strategy->setRenderToTextureTarget(std::make_shared<BindingTarget>());
    // The offset places a viewport on the screen and has no meaning inside a texture, so the
    // viewport below starts at (0, 0) and keeps only the 40 by 20 size.
    camera->setViewportOffset({5, 6});
    const std::vector<RecordedCommand> commands = record();
    ASSERT_GE(commands.size(), 3U);
    EXPECT_EQ(commands[0].opcode, engine::renderer::Op_BindFramebuffer);
    // The target's own bind takes the place of the screen's framebuffer command at the head of the
    // stream.
    EXPECT_EQ(commands[0].as<engine::renderer::BindFramebufferCommand>().framebuffer, 7U);
    const auto viewport = commands[1].as<engine::renderer::ViewportCommand>();
    EXPECT_EQ((std::vector<int>{viewport.x, viewport.y, viewport.width, viewport.height}),
              (std::vector<int>{0, 0, 40, 20}));
}

// A strategy made without a camera gets its target configured at its first pass.
TEST_F(DefaultStrategyTest, ATargetAskedForBeforeTheCameraIsSizedAtTheFirstPass) {
    auto loose = std::make_unique<DefaultCameraRenderStrategy>();
    loose->setRenderToTexture(true);
    const std::shared_ptr<engine::RenderTarget> target = loose->getRenderToTextureTarget();
    ASSERT_NE(target, nullptr);
    // The target exists already but has no size, because without a camera there is no viewport to
    // take one from.
    EXPECT_EQ(target->configureCount(), 0U);
    camera->setViewportSize({30, 20});
    // The camera now uses another strategy than the one in the fixture's pointer. The pass below
    // therefore starts from the camera, because record() would still go to the old one.
    camera->setRenderStrategy(std::move(loose));
    RenderBatch batch;
    camera->getRenderStrategy()->render(engine, batch);
    EXPECT_EQ(target->size(), Vector2<int>(30, 20));
    // The delayed configuration happens once, with the viewport that the camera has at the first
    // pass.
    EXPECT_EQ(target->configureCount(), 1U);
}

// The engine's frame draws the world through its cameras' strategies.
TEST_F(DefaultStrategyTest, TheEnginesFrameDrawsTheWorldThroughItsCameras) {
    camera->setViewportOffset({8, 9});
    camera->setViewportSize({50, 60});
    // The log is shared by all frames, so it is emptied to make sure that last_stream comes from
    // the step below.
    RecordingRenderer::log().clear();
    step(0.016);
    const std::vector<RecordedCommand> commands = commandsOf(RecordingRenderer::log().last_stream);
    ASSERT_GE(commands.size(), 5U);
    // The frame starts with the same five commands as a direct render() call, so nothing is
    // recorded ahead of the camera's pass.
    EXPECT_EQ(firstOps(commands, 5), (std::vector<std::uint16_t>{1, 4, 15, 3, 0}));
    const auto viewport = commands[1].as<engine::renderer::ViewportCommand>();
    EXPECT_EQ((std::vector<int>{viewport.x, viewport.y, viewport.width, viewport.height}),
              (std::vector<int>{8, 9, 50, 60}));

    // A second camera that covers the screen, drawn after the first, leaves the first out.
    GameObject* const other = world->createGameObject().get();
    auto* const cover = other->addComponent<engine::hydra::PerspectiveCameraComponent>();
    // The new camera has no viewport or clear settings of its own, and the defaults cover the
    // screen. If they did not, both cameras would be drawn and the counts below would fail.
    ASSERT_TRUE(cover->getRenderStrategy()->clearsScreen());
    RecordingRenderer::log().clear();
    step(0.016);
    const std::vector<RecordedCommand> covered = commandsOf(RecordingRenderer::log().last_stream);
    ASSERT_GE(covered.size(), 2U);
    // The first viewport in the stream is already that of the covering camera, where the first
    // camera's 8, 9, 50, 60 stood before.
    const auto full = covered[1].as<engine::renderer::ViewportCommand>();
    EXPECT_EQ((std::vector<int>{full.x, full.y, full.width, full.height}),
              (std::vector<int>{0, 0, 320, 480}));
    const std::vector<std::uint16_t> ops = opcodesOf(covered);
    // A pass records one viewport command, so counting them counts the passes: one means that the
    // hidden camera recorded nothing.
    EXPECT_EQ(std::count(ops.begin(), ops.end(), engine::renderer::Op_Viewport), 1);
}

}  // namespace
}  // namespace kr::test
