// The multipass strategy: the entries gathered once and handed to each pass in order (a pass may
// rewrite them for the next), the post-render calls after every pass, the default pass's commands,
// and a strategy that covers the screen even without passes.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/GameObject.h"
#include "engine/hydra/MultipassCameraRenderStrategy.h"
#include "engine/hydra/OrthographicCameraComponent.h"
#include "engine/hydra/SpriteRenderComponent.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/World.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/RenderCommands.h"
#include "engine/renderer/RenderPassState.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/RenderStream.h"

namespace kr::test {
namespace {

using engine::hydra::GameObject;
using engine::hydra::MultipassCameraRenderStrategy;
using engine::renderer::RenderQueueEntry;

// Notes its calls in a shared log; keeps only the entries of one game object when asked to.
class NotingPass : public MultipassCameraRenderStrategy::RenderPass {
public:
    // The log is held by reference and the destructor writes to it too, so the log must outlive
    // the pass. A test with a local log therefore has to drop the strategy that owns the pass
    // before the log goes out of scope.
    NotingPass(std::string name_, std::vector<std::string>& log_) : name(std::move(name_)), log(log_) {}
    ~NotingPass() override { log.push_back("delete " + name); }

    [[nodiscard]] const char* getName() const override { return name.c_str(); }
    void render(engine::renderer::RenderBatch& batch, std::vector<RenderQueueEntry*>& entries,
                engine::hydra::CameraComponent& camera,
                const engine::renderer::RenderPassState& pass) override {
        // The count is taken before the filter below, so a pass logs what it was handed, not what
        // it leaves.
        log.push_back("render " + name + " " + std::to_string(entries.size()));
        cameraSeen = &camera;
        viewportWidth = pass.transforms.viewport_width;
        if (keep != nullptr) {
            // This erases pointers from the caller's own vector, which is how the next pass comes
            // to see fewer entries. The entries themselves are not freed.
            std::erase_if(entries, [this](const RenderQueueEntry* e) { return e->game_object != keep; });
        }
        (void)batch.pushLabel(engine::renderer::Op_InsertDebugMarker, name);
    }
    void postRender() override { log.push_back("post " + name); }

    std::string name;
    std::vector<std::string>& log;
    // Null leaves the list as it came.
    const GameObject* keep = nullptr;
    const engine::hydra::CameraComponent* cameraSeen = nullptr;
    int viewportWidth = 0;
};

// Builds a world with one orthographic camera and three sprites, and gives the camera a multipass
// strategy without passes. Each test adds the passes it needs and calls render on the strategy
// itself with its own batch.
class MultipassTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        world = spawn<engine::hydra::World>(root());
        GameObject* const object = world->createGameObject().get();
        camera = object->addComponent<engine::hydra::OrthographicCameraComponent>();
        camera->setWorldSize({64, 32});
        // The fractions tell truncation from rounding: the tests expect 40 x 30 at 2, 1, while
        // rounding would give 41 for the width and 3 for the x offset.
        camera->setViewportSize({40.7F, 30.2F});
        camera->setViewportOffset({2.9F, 1.1F});
        auto made = std::make_unique<MultipassCameraRenderStrategy>();
        // Ownership goes to the camera in the next line, so the raw pointer is taken first. It is
        // valid only until the camera is given another strategy.
        strategy = made.get();
        camera->setRenderStrategy(std::move(made));
        for (int i = 0; i < 3; ++i) {
            GameObject* const sprite = world->createGameObject().get();
            sprite->ensureTransform()->setLocalPosition({static_cast<float>(i), 0, -5});
            ASSERT_NE(sprite->addComponent<engine::hydra::SpriteRenderComponent>(), nullptr);
            sprites.push_back(sprite);
        }
        step(0.016);
    }

    engine::hydra::World* world = nullptr;
    engine::hydra::OrthographicCameraComponent* camera = nullptr;
    MultipassCameraRenderStrategy* strategy = nullptr;
    std::vector<GameObject*> sprites;
};

TEST_F(MultipassTest, PassesRunInOrderOverTheEntriesGatheredOnceAndRewriteThemForTheNext) {
    std::vector<std::string> log;
    auto first = std::make_unique<NotingPass>("first", log);
    // Only the middle sprite survives the first pass, so the second must be handed 1 entry instead
    // of 3.
    first->keep = sprites[1];
    NotingPass* const firstPass = first.get();
    strategy->addPass(std::move(first));
    strategy->addPass(std::make_unique<NotingPass>("second", log));
    // A null pass is ignored: the size below stays 2.
    strategy->addPass(nullptr);
    EXPECT_EQ(strategy->getPasses().size(), 2U);
    EXPECT_TRUE(strategy->clearsScreen());

    engine::renderer::RenderBatch batch;
    strategy->render(engine, batch);
    // Both renders come before the first post call; a strategy that finished each pass in turn
    // would log "post first" second.
    EXPECT_EQ(log,
              (std::vector<std::string>{"render first 3", "render second 1", "post first", "post second"}));
    EXPECT_EQ(firstPass->cameraSeen, camera);
    EXPECT_EQ(firstPass->viewportWidth, 40);
    // After render the strategy still shows the list as the last pass left it, not the three
    // entries gathered.
    ASSERT_EQ(strategy->getEntries().size(), 1U);
    EXPECT_EQ(strategy->getEntries()[0]->game_object, sprites[1]);
    // Nothing of its own: only what the passes recorded.
    EXPECT_EQ(opcodesOf(commandsOf(batch)), (std::vector<std::uint16_t>{25, 25}));

    log.clear();
    // Destroys the strategy and its passes, so strategy and firstPass dangle from here on. The log
    // is still alive to take the destructors' lines.
    camera->setRenderStrategy(nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"delete first", "delete second"}))
        << "the strategy owns its passes";
}

TEST_F(MultipassTest, TheDefaultPassDrawsToTheScreenAsTheDefaultStrategyDoes) {
    MultipassCameraRenderStrategy::DefaultPass pass;
    EXPECT_STREQ(pass.getName(), "Default Render Pass");
    std::vector<RenderQueueEntry*> none;
    // The state is left at its defaults, so the viewport checked below can only come from the
    // camera.
    engine::renderer::RenderPassState state;
    engine::renderer::RenderBatch batch;
    pass.render(batch, none, *camera, state);
    const std::vector<RecordedCommand> commands = commandsOf(batch);
    // The positions matter below: the viewport command is read at index 1 and the clear at index
    // 3.
    EXPECT_EQ(opcodesOf(commands), (std::vector<std::uint16_t>{1, 4, 15, 3})) << "no entries: no transforms";
    const auto viewport = commands[1].as<engine::renderer::ViewportCommand>();
    EXPECT_EQ((std::vector<int>{viewport.x, viewport.y, viewport.width, viewport.height}),
              (std::vector<int>{2, 1, 40, 30}));
    const auto clear = commands[3].as<engine::renderer::ClearCommand>();
    EXPECT_EQ((std::vector<float>{clear.red, clear.green, clear.blue, clear.alpha, clear.depth}),
              (std::vector<float>{0, 0, 0, 1, 1}));
    // Each flag adds 1, so 3 means that colour, depth and stencil are cleared together.
    EXPECT_EQ(clear.clear_color + clear.clear_depth + clear.clear_stencil, 3);

    strategy->addPass(std::make_unique<MultipassCameraRenderStrategy::DefaultPass>());
    engine::renderer::RenderBatch drawn;
    strategy->render(engine, drawn);
    const std::vector<std::uint16_t> ops = opcodesOf(commandsOf(drawn));
    // Guards the range of five taken next, which would run past the end of a shorter list.
    ASSERT_GE(ops.size(), 5U);
    // The same four opcodes as before, now followed by 0, the transforms that the empty list did
    // not bring.
    EXPECT_EQ(std::vector<std::uint16_t>(ops.begin(), ops.begin() + 5),
              (std::vector<std::uint16_t>{1, 4, 15, 3, 0}));
}

TEST_F(MultipassTest, WithoutPassesItDrawsNothingYetCoversTheScreen) {
    engine::renderer::RenderBatch batch;
    strategy->render(engine, batch);
    EXPECT_TRUE(batch.empty());
    EXPECT_TRUE(strategy->clearsScreen());
    // A world size without height is what leaves the camera unable to draw; the step runs before
    // the answer is read again.
    camera->setWorldSize({64, 0});
    step(0.04);
    EXPECT_FALSE(strategy->clearsScreen()) << "unless its camera cannot draw";
}

}  // namespace
}  // namespace kr::test
