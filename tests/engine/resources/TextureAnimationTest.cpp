#include <vector>

#include <gtest/gtest.h>

#include "engine/resources/TextureAnimation.h"

namespace {

using engine::TextureAnimation;

TEST(TextureAnimation, StepsThroughItsKeyFrames) {
    struct Case {
        const char* name;
        std::vector<float> durations;
        float speed;
        bool looping;
        std::vector<float> steps;
        std::size_t frame;
        bool finished;
    };
    const std::vector<Case> cases = {
        {"within the first frame", {0.5F, 0.5F}, 1, true, {0.2F, 0.2F}, 0, false},
        {"into the second", {0.5F, 0.5F}, 1, true, {0.3F, 0.3F}, 1, false},
        {"wraps when looping", {0.5F, 0.5F}, 1, true, {0.75F, 0.5F}, 0, false},
        {"stops on the last frame otherwise", {0.5F, 0.5F}, 1, false, {0.75F, 0.5F}, 1, true},
        {"speed multiplies the time", {1, 1, 1}, 2, false, {0.75F}, 1, false},
        {"a long stall wraps whole cycles", {0.1F, 0.2F, 0.3F}, 1, true, {600.35F}, 2, false},
        {"frames of no time are passed over", {0.1F, 0, 0.1F}, 1, false, {0.15F}, 2, false},
        {"nothing to play", {}, 1, true, {1}, 0, false},
        {"no time at all", {0, 0}, 1, true, {1}, 0, false},
        {"negative time does not go back", {0.5F, 0.5F}, 1, true, {0.6F, -0.3F}, 1, false},
    };
    for (const auto& c : cases) {
        TextureAnimation animation(c.durations, c.speed, c.looping);
        for (const float dt : c.steps) {
            animation.update(dt);
        }
        EXPECT_EQ(animation.getCurrentFrame(), c.frame) << c.name;
        EXPECT_EQ(animation.isFinished(), c.finished) << c.name;
    }
}

TEST(TextureAnimation, AFinishedAnimationStaysUntilRestarted) {
    TextureAnimation animation({0.1F, 0.1F}, 1, false);
    animation.update(1);
    EXPECT_TRUE(animation.isFinished());
    animation.update(1);
    EXPECT_EQ(animation.getCurrentFrame(), 1U);
    animation.restart();
    EXPECT_FALSE(animation.isFinished());
    EXPECT_EQ(animation.getCurrentFrame(), 0U);
}

}  // namespace
