/*
 * Tests how a control turns the model's clock into a place in an animation, a completion time and
 * a blend weight. The fixture's single bone has an x equal to the local clock, so a sampled pose
 * shows directly which moment was played. Controls come from playAnimation and are given back with
 * freeControl. Time advances only through setClock on the instance, so each expected value can be
 * worked out by hand.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os/model/Control.h"
#include "os/model/File.h"
#include "os/model/LocalPose.h"
#include "os/model/ModelInstance.h"
#include "tests/support/ModelFiles.h"

namespace {

using os::model::Control;
using os::model::ModelInstance;

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// One bone whose x is the animation's local clock over two seconds.
class ControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string bytes = kr::test::encodeModelFile(kr::test::chainModelFile({"root"}, 2));
        // The encoded bytes end with SetUp while the file object lives on, so what it read must
        // not point into them.
        m_file = os::model::File::read(bytes.data(), bytes.size());
        ASSERT_NE(m_file, nullptr);
        m_instance = std::make_unique<ModelInstance>(m_file->info().models[0]);
    }

    [[nodiscard]] const os::model::Animation& animation() const { return m_file->info().animations[0]; }

    // The x the instance's pose gives the bone at its clock.
    [[nodiscard]] float sampledX() const {
        // Sized for the single bone of the fixture's model.
        os::model::LocalPose pose(1);
        m_instance->sampleAnimations(0, 1, pose);
        return pose.transforms()[0].position[0];
    }

    // Declared before the instance, and so destroyed after it: the instance is made from a model
    // that belongs to this file.
    std::unique_ptr<os::model::File> m_file;
    std::unique_ptr<ModelInstance> m_instance;
};

// Loops, speeds and clocks: the raw and the clamped local clock, the pass and what is sampled, at the
// model clock of each step. The animation lasts 2 s.
TEST_F(ControlTest, ClocksFollowLoopsAndSpeeds) {
    struct Step {
        float clock;
        // The time played before loops are applied, (clock - start) * speed, without limits on
        // either side. A start of 2 and a speed of -1 give 0.5 at clock 1.5.
        float raw;
        // The raw clock brought into 0 to 2. With three loops, raw 5 is 5 - 2 * 2 = 1 in pass 2,
        // and raw 7 lies past the end at 6, so it stays at 2. A boundary between passes belongs to
        // the next one: raw 2 gives 0 in pass 1. At the end of the last pass it gives 2.
        float clamped;
        // Counts passes from 0. Endless loops extend backwards as well: raw -0.5 is 1.5 in pass
        // -1.
        int loop;
    };
    struct Case {
        std::string name;
        float start;
        // Runs right after the control is created, while the model clock is still 0.
        std::function<void(Control&)> setUp;
        std::vector<Step> steps;
    };
    // A loop count of 0 means endless, and a negative one leaves the single pass in force. In the
    // reversed rows the speed changes before the start is reached, and then the start stays fixed,
    // not the raw clock: with a start of 2, raw at clock 0 goes from -2 to 2.
    const std::vector<Case> cases = {
        {"once", 0, [](Control&) {}, {{0.5f, 0.5f, 0.5f, 0}, {2.0f, 2.0f, 2.0f, 0}, {2.5f, 2.5f, 2.0f, 0}}},
        {"before its start", 1, [](Control&) {}, {{0.5f, -0.5f, 0.0f, 0}, {1.25f, 0.25f, 0.25f, 0}}},
        {"three loops",
         0,
         [](Control& c) { c.setLoopCount(3); },
         {{1.0f, 1.0f, 1.0f, 0}, {2.0f, 2.0f, 0.0f, 1}, {5.0f, 5.0f, 1.0f, 2}, {7.0f, 7.0f, 2.0f, 2}}},
        {"for ever",
         0,
         [](Control& c) { c.setLoopCount(0); },
         {{5.0f, 5.0f, 1.0f, 2}, {-0.5f, -0.5f, 1.5f, -1}, {101.0f, 101.0f, 1.0f, 50}}},
        {"a negative loop count is ignored",
         0,
         [](Control& c) { c.setLoopCount(-2); },
         {{3.0f, 3.0f, 2.0f, 0}}},
        {"backwards from the start",
         0,
         [](Control& c) { c.setSpeed(-1); },
         {{1.0f, -1.0f, 0.0f, 0}, {0.0f, 0.0f, 0.0f, 0}}},
        // A reversed play as the skeleton components start one: the start moved later by the
        // duration, the speed negated.
        {"reversed",
         2,
         [](Control& c) { c.setSpeed(-1); },
         {{0.0f, 2.0f, 2.0f, 0}, {1.5f, 0.5f, 0.5f, 0}, {2.0f, 0.0f, 0.0f, 0}, {3.0f, -1.0f, 0.0f, 0}}},
        {"reversed loops",
         4,
         [](Control& c) { c.setSpeed(-1), c.setLoopCount(2); },
         {{0.0f, 4.0f, 2.0f, 1}, {1.0f, 3.0f, 1.0f, 1}, {2.5f, 1.5f, 1.5f, 0}}},
        {"twice as fast",
         0,
         [](Control& c) { c.setSpeed(2); },
         {{0.5f, 1.0f, 1.0f, 0}, {1.5f, 3.0f, 2.0f, 0}}},
        {"stopped", 0, [](Control& c) { c.setSpeed(0); }, {{1.5f, 0.0f, 0.0f, 0}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The clock goes back before the control is made, because a speed change is counted from
        // the current clock and would otherwise depend on the previous case.
        m_instance->setClock(0);
        Control* control = m_instance->playAnimation(test.start, animation());
        ASSERT_NE(control, nullptr);
        test.setUp(*control);
        for (const Step& step : test.steps) {
            SCOPED_TRACE("at " + std::to_string(step.clock));
            m_instance->setClock(step.clock);
            EXPECT_FLOAT_EQ(control->clock(), step.clock);
            EXPECT_FLOAT_EQ(control->rawLocalClock(), step.raw);
            EXPECT_FLOAT_EQ(control->clampedLocalClock(), step.clamped);
            EXPECT_EQ(control->loopIndex(), step.loop);
            // Ties the reported clock to the animation actually sampled: x must be the clamped
            // value, not the raw one.
            EXPECT_NEAR(sampledX(), step.clamped, 1e-6);
        }
        // Without this, the control would still be playing in the next case and could take part in
        // its sampled pose.
        m_instance->freeControl(control);
        EXPECT_EQ(m_instance->controlCount(), 0);
    }
}

TEST_F(ControlTest, SpeedAndClockChangesKeepThePlacePlayedTo) {
    Control* control = m_instance->playAnimation(0, animation());
    m_instance->setClock(1);
    control->setSpeed(2);  // at local 1
    // Only time after the change runs at the new speed: 1 + 0.25 * 2 = 1.5. The next leg adds 1 *
    // 0.5 and reaches 2.
    m_instance->setClock(1.25f);
    EXPECT_FLOAT_EQ(control->rawLocalClock(), 1.5f);
    control->setSpeed(0.5f);
    m_instance->setClock(2.25f);
    EXPECT_FLOAT_EQ(control->rawLocalClock(), 2.0f);
    // Moves the place played to but keeps the speed of 0.5, so one second later the local clock is
    // 0.25 + 0.5 = 0.75.
    control->setRawLocalClock(0.25f);
    m_instance->setClock(3.25f);
    EXPECT_FLOAT_EQ(control->rawLocalClock(), 0.75f);
}

TEST_F(ControlTest, DurationIsLoopsTimesLengthOverSpeed) {
    Control* control = m_instance->playAnimation(0, animation());
    EXPECT_FLOAT_EQ(control->localDuration(), 2);
    EXPECT_FLOAT_EQ(control->duration(), 2);
    control->setLoopCount(3);
    control->setSpeed(2);
    // Three passes of 2 s at speed 2 take 3 * 2 / 2 = 3 s. Only the size of the speed counts, so
    // -4 gives 6 / 4 = 1.5.
    EXPECT_FLOAT_EQ(control->duration(), 3);
    control->setSpeed(-4);
    EXPECT_FLOAT_EQ(control->duration(), 1.5f);
    control->setSpeed(0);
    // A stopped control never gets to its end, and neither does an endless one, so both durations
    // are infinite; a division by zero speed must not show up as another value.
    EXPECT_EQ(control->duration(), kInfinity);
    control->setSpeed(1);
    control->setLoopCount(0);
    EXPECT_EQ(control->duration(), kInfinity);
}

// When a control is complete: the completion clock, fixed or following the speed, at each model clock.
TEST_F(ControlTest, CompletesAtItsCompletionClock) {
    struct Step {
        float clock;
        std::function<void(Control&)> action;  // after the clock moved
        // A model clock, not a local one. When it follows the speed, the time left is rescaled: at
        // clock 1 with completion at 2, halving the speed turns the remaining 1 s into 2 s, so it
        // moves to 3.
        float completion;
        bool complete;
    };
    struct Case {
        std::string name;
        std::function<void(Control&)> setUp;
        std::vector<Step> steps;
        // Comes last so that the rows that start at 0 can leave it out.
        float start = 0;
    };
    const auto nothing = [](Control&) {};
    // Stopping a following control makes its completion infinite but keeps the time left: 1 s
    // remains at clock 1, so resuming at clock 10 completes at 11. A completion given while
    // stopped is kept as model time, and resuming at speed 2 does not halve it: 5 + 1 = 6. Once
    // following is turned off, later speed changes leave the completion where it is.
    const std::vector<Case> cases = {
        {"never told", nothing, {{100, nothing, kInfinity, false}}},
        {"fixed",
         [](Control& c) { c.completeAt(2); },
         {{1.75f, nothing, 2, false}, {2, nothing, 2, true}, {2.5f, nothing, 2, true}}},
        {"fixed ignores the speed",
         [](Control& c) { c.completeAt(2); },
         {{1, [](Control& c) { c.setSpeed(0.5f); }, 2, false}, {2, nothing, 2, true}}},
        {"following a slower speed",
         [](Control& c) { c.completeAt(2), c.setCompletionFollowsSpeed(true); },
         {{1, [](Control& c) { c.setSpeed(0.5f); }, 3, false},
          {2.5f, nothing, 3, false},
          {3, nothing, 3, true}}},
        {"held while stopped",
         [](Control& c) { c.completeAt(2), c.setCompletionFollowsSpeed(true); },
         {{1, [](Control& c) { c.setSpeed(0); }, kInfinity, false},
          {10, [](Control& c) { c.setSpeed(1); }, 11, false},
          {11, nothing, 11, true}}},
        {"following, then fixed again",
         [](Control& c) { c.completeAt(2), c.setCompletionFollowsSpeed(true); },
         {{1, [](Control& c) { c.setSpeed(0.5f), c.setCompletionFollowsSpeed(false), c.setSpeed(4); }, 3,
           false},
          {3, nothing, 3, true}}},
        {"told while stopped, following",
         [](Control& c) { c.setSpeed(0), c.setCompletionFollowsSpeed(true), c.completeAt(1); },
         {{5, nothing, kInfinity, false},
          {5, [](Control& c) { c.setSpeed(2); }, 6, false},
          {6, nothing, 6, true}}},
        // The skeleton components' reversed play: the completion set while the speed is positive
        // follows it into the negative.
        {"reversed",
         [](Control& c) { c.completeAt(2), c.setCompletionFollowsSpeed(true), c.setSpeed(-1); },
         {{1, nothing, 2, false}, {2, nothing, 2, true}},
         2},
        {"endless loops",
         [](Control& c) {
             // The order matters: the loop count must be 0 before duration() is called for the sum
             // to be infinite.
             c.setLoopCount(0), c.completeAt(c.clock() + c.duration()), c.setCompletionFollowsSpeed(true);
         },
         {{1000, nothing, kInfinity, false}}},
        {"check off",
         [](Control& c) { c.completeAt(1), c.setCompletionCheck(false); },
         {{2, nothing, 1, false}, {2, [](Control& c) { c.setCompletionCheck(true); }, 1, true}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Completion clocks are absolute, so each case has to begin at 0.
        m_instance->setClock(0);
        Control* control = m_instance->playAnimation(test.start, animation());
        test.setUp(*control);
        for (const Step& step : test.steps) {
            SCOPED_TRACE("at " + std::to_string(step.clock));
            m_instance->setClock(step.clock);
            step.action(*control);
            EXPECT_FLOAT_EQ(control->completionClock(), step.completion);
            // With the check off, a control past its completion clock still reports false. Turning
            // the check on makes it complete at once, without the clock moving.
            EXPECT_EQ(control->isComplete(), step.complete);
        }
        m_instance->freeControl(control);
    }
}

// Ease curves: w0 + (1 - w0) s(u) in, w0 (1 - s(u)) out, s(u) = 3u^2 - 2u^3.
TEST_F(ControlTest, EasesInAndOutBySmoothSteps) {
    // Rises from 0 to 1 with a level start and end: s(0.25) = 0.1875 - 0.03125 = 0.15625, and
    // s(0.5) = 0.5.
    const auto s = [](double u) { return 3 * u * u - 2 * u * u * u; };
    Control* control = m_instance->playAnimation(0, animation());
    EXPECT_FLOAT_EQ(control->effectiveWeight(), 1);
    // Returns the model clock at which the ease ends, here 0 + 1. False makes it start from weight
    // 0, true from the weight in force.
    EXPECT_FLOAT_EQ(control->easeIn(1, false), 1);
    // The last pair lies well past the end of the ease, where the weight must stay at 1.
    const std::vector<std::pair<float, double>> in = {{0, 0},           {0.25f, s(0.25)}, {0.5f, 0.5},
                                                      {0.75f, s(0.75)}, {1, 1},           {3, 1}};
    for (const auto& [clock, weight] : in) {
        m_instance->setClock(clock);
        EXPECT_NEAR(control->effectiveWeight(), weight, 1e-6) << "ease in at " << clock;
    }
    m_instance->setClock(2);
    // Called at clock 2 for 2 s, so it ends at 4.
    EXPECT_FLOAT_EQ(control->easeOut(2), 4);
    // The ease is 2 s long, so clock 2.5 is a quarter of the way and clock 3 half.
    const std::vector<std::pair<float, double>> out = {{2, 1}, {2.5f, 1 - s(0.25)}, {3, 0.5}, {4, 0}, {9, 0}};
    for (const auto& [clock, weight] : out) {
        m_instance->setClock(clock);
        EXPECT_NEAR(control->effectiveWeight(), weight, 1e-6) << "ease out at " << clock;
    }
    // Out from the middle of an ease in starts from the weight reached; in from the current weight
    // starts there too.
    m_instance->setClock(10);
    control->easeIn(1, false);
    m_instance->setClock(10.25f);
    const double reached = s(0.25);
    control->easeOut(1);
    m_instance->setClock(10.75f);
    // Half of the weight reached: 0.15625 * 0.5 = 0.078125. An ease out from full weight would
    // give 0.5.
    EXPECT_NEAR(control->effectiveWeight(), reached * (1 - 0.5), 1e-6);
    control->easeIn(2, true);
    m_instance->setClock(11.75f);
    // Halfway from 0.078125 up to 1, which is 0.5390625.
    EXPECT_NEAR(control->effectiveWeight(), reached * 0.5 + (1 - reached * 0.5) * 0.5, 1e-6);
    // The control's own weight multiplies the eased one and does not replace it.
    control->setWeight(0.5f);
    EXPECT_NEAR(control->effectiveWeight(), 0.5 * (reached * 0.5 + (1 - reached * 0.5) * 0.5), 1e-6);
    // Deactivating gives weight 0 whatever the ease and the own weight say.
    control->setActive(false);
    EXPECT_EQ(control->effectiveWeight(), 0);
}

TEST_F(ControlTest, UserDataHasFourSlots) {
    Control* control = m_instance->playAnimation(0, animation());
    // The control is handed only the addresses of these locals, so the test compares pointers and
    // needs no values.
    int a = 0;
    int b = 0;
    control->setUserData(0, &a);
    control->setUserData(3, &b);
    // Indexes outside 0 to 3 are ignored when written and give null when read. Had -1 landed in
    // slot 3, it would have replaced the pointer to b.
    control->setUserData(4, &a);
    control->setUserData(-1, &a);
    EXPECT_EQ(control->userData(0), &a);
    EXPECT_EQ(control->userData(1), nullptr);
    EXPECT_EQ(control->userData(3), &b);
    EXPECT_EQ(control->userData(4), nullptr);
    EXPECT_EQ(control->userData(-1), nullptr);
}

}  // namespace
