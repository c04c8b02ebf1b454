// The texture-animation system and its behaviour, and the iterative collection they are made of: the
// phases, ticks of animated textures by the frame time, the purge of removed behaviours at phase 150,
// and that a behaviour whose memory went back to the pool between two purges is never read (ASan
// poisons freed pool blocks, so a read of one fails the test).

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/GameObject.h"
#include "engine/hydra/RenderComponentSystem.h"
#include "engine/hydra/TextureAnimationBehavior.h"
#include "engine/hydra/TextureAnimationComponentSystem.h"
#include "engine/hydra/World.h"
#include "engine/resources/AnimatedTextureData.h"
#include "engine/resources/TextureAnimation.h"
#include "engine/resources/TextureResource.h"
#include "tests/engine/hydra/HydraFixture.h"

namespace kr::test {

// Removes the behaviour it is given at fixed phase 160 of the next step: after that step's purge,
// before its flush, which frees the behaviour before any later purge.
class LateRemover : public engine::hydra::ComponentSystem {
    KR_CLASS(LateRemover, engine::hydra::ComponentSystem)

    void getUpdatePhases(std::vector<engine::hydra::UpdatePhase>& out) override { out.push_back({160, 100}); }
    void getComponentTypes(std::vector<const engine::casting::class_info*>& /*out*/) override {}
    engine::hydra::Component* createComponent(const engine::casting::class_info& /*cls*/) override {
        return nullptr;
    }
    void destroyComponent(engine::hydra::Component* /*component*/) override {}
    void update(std::uint32_t /*phase*/, float /*dt*/) override {
        if (target != nullptr) {
            target->destroy();
            target = nullptr;
        }
    }

    engine::hydra::Component* target = nullptr;
};

}  // namespace kr::test

KR_CLASS_IMPL(kr::test::LateRemover, engine::hydra::ComponentSystem, "test::LateRemover")

namespace kr::test {
namespace {

using engine::hydra::GameObject;
using engine::hydra::TextureAnimationBehavior;
using engine::hydra::TextureAnimationComponentSystem;

// A texture with one looping animation of three key frames of 0.1 s.
std::shared_ptr<engine::TextureResource> animatedTexture() {
    auto data = std::make_shared<engine::AnimatedTextureData>(nullptr);
    engine::AnimatedTextureData::Animation animation;
    animation.name = "a";
    for (int i = 0; i < 3; ++i) {
        data->frames.push_back({"f" + std::to_string(i), {}, {}, {}});
        animation.key_frames.push_back({i, "f" + std::to_string(i), 0.1F});
    }
    data->animations.push_back(animation);
    auto texture = std::make_shared<engine::TextureResource>();
    texture->setTextureAnimation(std::make_unique<engine::TextureAnimation>(nullptr, data));
    return texture;
}

class TextureAnimationTest : public HydraTest {
protected:
    void SetUp() override {
        HydraTest::SetUp();
        world.created();
        system = world.getComponentSystem<TextureAnimationComponentSystem>();
        ASSERT_NE(system, nullptr) << "the render system adds it";
    }

    TextureAnimationBehavior* player(GameObject* object,
                                     const std::shared_ptr<engine::TextureResource>& texture) {
        auto* const behavior = object->addComponent<TextureAnimationBehavior>();
        if (behavior != nullptr) {
            behavior->setTexture(texture);
        }
        return behavior;
    }

    // A frame too short for a fixed step (the accumulator stays below a step): only the variable
    // phases run.
    void variableFrame(float seconds) {
        const std::uint32_t steps = world.getGameFrame();
        world.tick(seconds);
        EXPECT_EQ(world.getGameFrame(), steps) << "the frame took a step";
    }

    TextureAnimationComponentSystem* system = nullptr;
};

TEST_F(TextureAnimationTest, PhasesAndClasses) {
    std::vector<engine::hydra::UpdatePhase> phases;
    system->getUpdatePhases(phases);
    EXPECT_EQ(phases, (std::vector<engine::hydra::UpdatePhase>{{150, 100}, {208, 100}}));
    std::vector<const engine::casting::class_info*> classes;
    system->getComponentTypes(classes);
    EXPECT_EQ(
        classes,
        (std::vector<const engine::casting::class_info*>{&TextureAnimationBehavior::staticClassInfo()}));
    // Ticks come before the render system captures and draws.
    const auto& variable = world.getVariablePhases();
    const auto at = [&variable](const engine::hydra::ComponentSystem* s, std::uint32_t phase) {
        for (std::size_t i = 0; i < variable.size(); ++i) {
            if (variable[i].system == s && variable[i].phase == phase) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    const auto* const render = world.getComponentSystem<engine::hydra::RenderComponentSystem>();
    ASSERT_GE(at(system, 208), 0);
    EXPECT_LT(at(system, 208), at(render, 240));
}

// Each frame's ticks advance the animation by that frame's time (the first frame, which starts the
// world's clock, by none): the same as a player of the same data advanced by the frame times.
TEST_F(TextureAnimationTest, ABehaviourAdvancesItsTexturesAnimationByTheFrameTime) {
    GameObject* const object = make("o");
    const auto first = animatedTexture();
    const auto second = animatedTexture();
    TextureAnimationBehavior* const a = player(object, first);
    TextureAnimationBehavior* const b = player(object, second);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    EXPECT_NE(a, b) << "an object may hold several";
    // Neither a behaviour without a texture nor one whose texture does not animate does anything.
    ASSERT_NE(player(object, nullptr), nullptr);
    ASSERT_NE(player(object, std::make_shared<engine::TextureResource>()), nullptr);
    EXPECT_EQ(system->getComponentCount(), 4);

    const auto reference = animatedTexture();
    world.tick(world.getDt());
    EXPECT_EQ(first->getTextureAnimation()->getTimer(), reference->getTextureAnimation()->getTimer());
    // Frames of a quarter step: every fourth takes a fixed step, every one ticks.
    const float frame = world.getDt() * 0.25F;
    for (int i = 0; i < 22; ++i) {
        world.tick(frame);
        reference->getTextureAnimation()->update(frame);
        SCOPED_TRACE(i);
        for (const auto& texture : {first, second}) {
            EXPECT_EQ(texture->getTextureAnimation()->getKeyFrameIndex(),
                      reference->getTextureAnimation()->getKeyFrameIndex());
            EXPECT_NEAR(texture->getTextureAnimation()->getTimer(),
                        reference->getTextureAnimation()->getTimer(), 1e-5F);
        }
    }
    EXPECT_NE(reference->getTextureAnimation()->getFrameIndex(), 0) << "the frames went on";
}

TEST_F(TextureAnimationTest, RemovedBehavioursAreNotTickedAndArePurgedAtPhase150) {
    GameObject* const object = make("o");
    const auto texture = animatedTexture();
    TextureAnimationBehavior* const kept = player(object, animatedTexture());
    TextureAnimationBehavior* const removed = player(object, texture);
    TextureAnimationBehavior* const last = player(object, animatedTexture());
    world.tick(world.getDt());
    const float timer = texture->getTextureAnimation()->getTimer();
    removed->destroy();
    // Marked, still in memory until the flush: the tick skips it.
    variableFrame(world.getDt() * 0.25F);
    EXPECT_EQ(texture->getTextureAnimation()->getTimer(), timer);
    world.tick(world.getDt());
    EXPECT_EQ(system->getCollection(), (std::vector<TextureAnimationBehavior*>{kept, last}))
        << "the others keep their order";
    EXPECT_EQ(system->getComponentCount(), 2);
}

// The mend: a behaviour removed after phase 150 of a step is freed by that step's flush, before
// the frame's ticks and before the next purge. Its place is emptied when it is freed, so neither
// the tick nor the purge reads it, and a behaviour that the pool places at its address is a new one
// ticked once.
TEST_F(TextureAnimationTest, ABehaviourFreedBetweenTwoPurgesIsNeverTouched) {
    auto* const remover =
        static_cast<LateRemover*>(world.addComponentSystem(std::make_unique<LateRemover>()));
    GameObject* const object = make("o");
    TextureAnimationBehavior* const first = player(object, animatedTexture());
    TextureAnimationBehavior* const doomed = player(object, animatedTexture());
    world.tick(world.getDt());

    remover->target = doomed;
    world.tick(world.getDt());  // the step removes and frees it after its purge; the frame's ticks follow
    EXPECT_EQ(system->getComponentCount(), 1);
    ASSERT_EQ(system->getCollection().size(), 2U);
    EXPECT_EQ(system->getCollection()[1], nullptr) << "its place is empty until the next purge";

    // Freed by a flush of its own, between frames without a step.
    TextureAnimationBehavior* const second = player(object, animatedTexture());
    second->destroy();
    world.flushDestroyed();
    variableFrame(world.getDt() * 0.25F);

    // The pool may hand the freed memory out again: the newcomer is ticked once a frame.
    const auto texture = animatedTexture();
    TextureAnimationBehavior* const newcomer = player(object, texture);
    variableFrame(world.getDt() * 0.25F);
    EXPECT_NEAR(texture->getTextureAnimation()->getTimer(), 0.1F - world.getDt() * 0.25F, 1e-6F)
        << "a quarter step, once";
    world.tick(world.getDt());
    EXPECT_EQ(system->getCollection(), (std::vector<TextureAnimationBehavior*>{first, newcomer}));
}

TEST(TextureAnimationSystem, TheRenderSystemAddsNoSecondOne) {
    engine::hydra::World world;
    world.initialize();
    auto* const own = world.addComponentSystem(std::make_unique<TextureAnimationComponentSystem>());
    world.created();
    int count = 0;
    for (const auto& system : world.getComponentSystems()) {
        count += TextureAnimationComponentSystem::fast_cast(system.get()) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(count, 1);
    EXPECT_EQ(world.getComponentSystem<TextureAnimationComponentSystem>(), own);
}

}  // namespace
}  // namespace kr::test
