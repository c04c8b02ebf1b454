/*
 * Drives TextureAnimation players over small hand-built AnimatedTextureData and checks the key
 * frame, the time left and the frame shown. The first test batches its cases into one Python
 * script and reads the results back as a stream, so the loop that writes the script and the loop
 * that checks must visit the cases in the same order. The other tests use numbers worked out by
 * hand for speed, reset from a state, pause, very long steps and data without animations.
 */
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/resources/AnimatedTextureData.h"
#include "engine/resources/TextureAnimation.h"
#include "tests/support/Python.h"

namespace {

using engine::AnimatedTextureData;
using engine::TextureAnimation;

// Frames "f0".."f3"; each animation's key frame i shows frame (i + 1) % 4, so that the frame shown
// tells the key frame apart from the initial frame 0.
std::shared_ptr<AnimatedTextureData> makeData(
    const std::vector<std::pair<std::vector<float>, bool>>& animations) {
    auto data = std::make_shared<AnimatedTextureData>(nullptr);
    for (int i = 0; i < 4; ++i) {
        AnimatedTextureData::Frame frame;
        frame.name = "f" + std::to_string(i);
        frame.offset = {0.25F * static_cast<float>(i), 0};
        frame.size = {0.25F, 1};
        frame.transform = AnimatedTextureData::frameTransform(frame.offset, frame.size);
        data->frames.push_back(frame);
    }
    int n = 0;
    for (const auto& [durations, loops] : animations) {
        AnimatedTextureData::Animation animation;
        animation.name = "anim" + std::to_string(n++);
        animation.loops = loops;
        for (std::size_t k = 0; k < durations.size(); ++k) {
            // A key frame 3 would wrap to frame 0 and look like the initial frame; the tests pass
            // at most three durations, which show frames 1 to 3.
            const auto index = static_cast<std::int32_t>((k + 1) % 4);
            animation.key_frames.push_back({index, "f" + std::to_string(index), durations[k]});
        }
        data->animations.push_back(animation);
    }
    return data;
}

struct Case {
    std::vector<float> durations;
    bool loops;
    float speed;
    std::vector<float> steps;
};

std::string pyList(const std::vector<float>& values) {
    std::ostringstream out;
    // Nine significant digits are enough for Python to get back the same float32. The comma after
    // the last value is valid in a Python list.
    out.precision(9);
    out << "[";
    for (const float v : values) {
        out << v << ",";
    }
    out << "]";
    return out.str();
}

// The key frame and time left after each update, against a float32 rendering of the update as
// written: take dt x speed, use up the key frame's time, move on (wrapping when looping, staying
// on the last otherwise), until the time is used.
TEST(TextureAnimation, UpdatesStepThroughTheKeyFramesAsTheReferenceDoes) {
    // Steps act on one player in turn. In the first case 0.05 leaves 0.05 on key frame 0; then 0.1
    // uses that up and takes 0.05 of the next 0.2, leaving 0.15 on key frame 1. Steps of 0 and -1
    // change nothing, nor does a negative speed. Without looping, the last key frame's time is
    // refilled as often as the step needs.
    const std::vector<Case> cases{
        {{0.1F, 0.2F, 0.3F}, true, 1.0F, {0.05F, 0.1F, 0.2F, 0.33F, 0.0F, -1.0F, 0.07F, 2.45F, 0.01F}},
        {{0.1F, 0.1F, 0.1F}, false, 1.0F, {1.0F, 0.05F, 0.33F}},
        {{0.25F, 0.5F}, true, 2.0F, {0.05F, 0.1F, 0.2F, 0.3F}},
        {{0.25F, 0.5F}, true, -1.0F, {0.5F}},
        {{0.4F}, false, 0.5F, {0.3F, 0.3F, 0.7F}},
    };
    // The f() around each result rounds it to single precision, as float arithmetic does in C++. A
    // line is printed for every step, even one that takes no time, so that the output stays in
    // pace with the checks.
    std::ostringstream script;
    script << "import numpy as np\nf = np.float32\n"
              "def run(durs, loops, speed, steps):\n"
              "    kf, timer, last = 0, f(durs[0]), len(durs) - 1\n"
              "    for dt in steps:\n"
              "        a = f(f(dt) * f(speed))\n"
              "        if a > 0:\n"
              "            while True:\n"
              "                a = f(a - timer)\n"
              "                if a <= 0:\n"
              "                    timer = f(-a)\n"
              "                    break\n"
              "                if kf < last: kf += 1\n"
              "                elif loops: kf = 0\n"
              "                timer = f(durs[kf])\n"
              "        print(kf, '%.9g' % timer)\n";
    for (const Case& c : cases) {
        script << "run(" << pyList(c.durations) << ", " << (c.loops ? "True" : "False") << ", " << c.speed
               << ", " << pyList(c.steps) << ")\n";
    }
    std::istringstream expected(kr::test::runPython(script.str()));

    for (const Case& c : cases) {
        const auto data = makeData({{c.durations, c.loops}});
        TextureAnimation player(nullptr, data);
        player.setSpeed(c.speed);
        for (const float step : c.steps) {
            int keyFrame = 0;
            float timer = 0;
            expected >> keyFrame >> timer;
            player.update(step);
            SCOPED_TRACE(testing::Message() << pyList(c.durations) << " step " << step);
            EXPECT_EQ(player.getKeyFrameIndex(), keyFrame);
            // The key frame must match exactly; the time may differ by rounding, as long as that
            // does not tip the player into another key frame.
            EXPECT_NEAR(player.getTimer(), timer, 1e-5);
            EXPECT_EQ(player.getFrameIndex(), (keyFrame + 1) % 4);
            // Comparing addresses shows that the player refers to the transform inside the shared
            // data and does not hold a copy.
            EXPECT_EQ(&player.getTransform(),
                      &data->frames[static_cast<std::size_t>(player.getFrameIndex())].transform);
        }
    }
}

TEST(TextureAnimation, SpeedScalesTimeAndResetRestoresIt) {
    const auto data = makeData({{{0.03F, 0.04F, 0.05F}, true}});
    TextureAnimation fast(nullptr, data);
    TextureAnimation plain(nullptr, data);
    fast.setSpeed(2.0F);
    // Both players take 0.1 s: 0.03 and 0.04 are used up, and 0.03 of the third key frame's 0.05
    // leaves about 0.02. Doubling a float is exact, so the timers can be compared with EXPECT_EQ.
    fast.update(0.05F);
    plain.update(0.1F);
    EXPECT_EQ(fast.getKeyFrameIndex(), plain.getKeyFrameIndex());
    EXPECT_EQ(fast.getTimer(), plain.getTimer());
    EXPECT_EQ(fast.getFrameIndex(), plain.getFrameIndex());
    fast.reset();
    EXPECT_EQ(fast.getSpeed(), 1.0F);
    EXPECT_EQ(fast.getKeyFrameIndex(), 0);
    EXPECT_EQ(fast.getTimer(), 0.03F);
}

TEST(TextureAnimation, ResetPutsThePlayerAtAState) {
    const auto data = makeData({{{1.0F}, true}, {{0.1F, 0.2F, 0.3F}, false}});
    TextureAnimation player(nullptr, data);
    player.setSpeed(3.0F);
    player.pause();

    // An unknown name: the first animation from its start, at speed 1 and playing.
    player.reset(TextureAnimation::State{"nothing", 2, 0.5F, true});
    // The rest of the state is dropped along with the name: 0.5 s would fit into this key frame's
    // 1 s, yet the full second is expected.
    EXPECT_EQ(player.getAnimationIndex(), 0);
    EXPECT_EQ(player.getKeyFrameIndex(), 0);
    EXPECT_EQ(player.getTimer(), 1.0F);
    EXPECT_EQ(player.getSpeed(), 1.0F);
    EXPECT_FALSE(player.isPaused());
    EXPECT_EQ(player.getFrameIndex(), 1);

    struct Reset {
        std::int32_t key_frame;
        float timer;
        std::int32_t expected_key_frame;
        float expected_timer;
    };
    for (const Reset& r : std::vector<Reset>{{1, 0.05F, 1, 0.05F},     // the state's time
                                             {1, 5.0F, 1, 0.2F},       // at most the key frame's
                                             {7, 0.0F, 2, 0.3F},       // the last key frame, all of it
                                             {-1, -2.0F, 2, 0.3F}}) {  // negative: the last too
        player.reset(TextureAnimation::State{"anim1", r.key_frame, r.timer, false});
        EXPECT_EQ(player.getAnimationIndex(), 1);
        EXPECT_EQ(player.getKeyFrameIndex(), r.expected_key_frame);
        EXPECT_EQ(player.getTimer(), r.expected_timer);
        EXPECT_EQ(player.getFrameIndex(), (r.expected_key_frame + 1) % 4);
        // The state read back holds the corrected values, not the requested ones, so key frame 7
        // comes back as 2.
        const TextureAnimation::State state = player.getState();
        EXPECT_EQ(state.animation, "anim1");
        EXPECT_EQ(state.key_frame, r.expected_key_frame);
        EXPECT_EQ(state.timer, r.expected_timer);
    }

    // Reset into a paused state keeps frame 0 until resumed and updated.
    player.reset(TextureAnimation::State{"anim1", 1, 0.1F, true});
    EXPECT_TRUE(player.isPaused());
    EXPECT_EQ(player.getFrameIndex(), 0);
    // One second would use up the 0.1 s left and move to key frame 2 if the pause did not hold it
    // back.
    player.update(1.0F);
    EXPECT_EQ(player.getKeyFrameIndex(), 1);
    player.resume();
    // An update of zero length takes no time but still brings up the frame of key frame 1, which
    // is frame 2.
    player.update(0.0F);
    EXPECT_EQ(player.getFrameIndex(), 2);

    player.play("anim1");
    EXPECT_EQ(player.getState().animation, "anim1");
    EXPECT_EQ(player.getKeyFrameIndex(), 0);
    EXPECT_EQ(player.getTimer(), 0.1F);
}

// Hours of a stall, and key frames of a denormal's length, end in a handful of steps.
TEST(TextureAnimation, LongStepsEndOnTheRightKeyFrame) {
    // Subtracting 1e-30 from 1e6 leaves a float unchanged, so using up such key frames one at a
    // time would not end. The infinite step below has the same problem.
    const auto data = makeData({{{0.5F, 0.25F, 0.25F}, true}, {{1e-30F, 1e-30F}, false}});
    TextureAnimation looping(nullptr, data);
    looping.update(3600.6F);  // 3600 whole rounds, then 0.6 s: into the second key frame
    EXPECT_EQ(looping.getKeyFrameIndex(), 1);
    // Floats near 3600 lie about 0.00024 apart, so the 0.15 s left of the second key frame can
    // only be met roughly.
    EXPECT_NEAR(looping.getTimer(), 0.15F, 2e-3);

    TextureAnimation tiny(nullptr, data);
    tiny.play("anim1");
    tiny.update(1e6F);
    EXPECT_EQ(tiny.getKeyFrameIndex(), 1);
    EXPECT_GE(tiny.getTimer(), 0.0F);
    EXPECT_LE(tiny.getTimer(), 1e-30F);

    tiny.update(std::numeric_limits<float>::infinity());
    EXPECT_EQ(tiny.getKeyFrameIndex(), 1);
}

TEST(TextureAnimation, DataWithoutAnimationsShowsFrameZero) {
    const auto data = std::make_shared<AnimatedTextureData>(nullptr);
    TextureAnimation player(nullptr, data);
    // There is no key frame to take a duration from, so the update has to do without one.
    player.update(1.0F);
    EXPECT_EQ(player.getFrameIndex(), 0);
    EXPECT_EQ(player.getFrame(), nullptr);
    EXPECT_EQ(player.getTransform(), engine::Matrix4());
    EXPECT_EQ(player.getState().animation, "");
}

}  // namespace
