/*
 * Tests HeartbeatBehavior, which calls a Lua table's heartbeat function once per period, counted
 * in whole steps of the world. beating() makes a heart from a piece of Lua source, and the Lua
 * side notes its beats in hydraLog(). beats() works out the expected entries independently in
 * Python with single-precision arithmetic, and only() picks one heart's entries from the shared
 * log for the comparison. Script errors are gathered in s_scriptErrors.
 */
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/GameObjectManager.h"
#include "engine/hydra/HeartbeatBehavior.h"
#include "engine/hydra/LuaTableInitialData.h"
#include "tests/engine/hydra/HydraFixture.h"
#include "tests/support/Python.h"

namespace kr::test {
namespace {

using engine::hydra::HeartbeatBehavior;

// Writes entries such as "fine@1:0.0333": the table's name, the frame and the step length to four
// places. beats() and only() rely on this form, so all three have to change together.
constexpr const char* kNotingBeat =
    "function(self, b, dt) note(string.format('%s@%d:%.4f', self.name, b:frame(), dt)) end";

class HeartbeatBehaviorTest : public ScriptedWorldTest {
protected:
    // A heartbeat whose table is named and notes "<name> attached".
    HeartbeatBehavior* beating(const std::string& name, const std::string& heartbeat = kNotingBeat) {
        // The name and the function are pasted into Lua source, so the name must not contain a
        // quote and the heartbeat must be a complete function expression.
        const engine::hydra::LuaTableInitialData data(table("{ name = '" + name + R"(',
            attached = function(self, b) note(self.name .. ' attached') end,
            heartbeat = )" + heartbeat + " }"));
        return make()->addComponent<HeartbeatBehavior>(&data);
    }

    struct Heart {
        std::string name;
        float seconds;
        int start;
        int until;
    };
    // The beats, as kNotingBeat notes them, of each heart started outside step `start` with a
    // period of `seconds`, up to step `until`: every ceil(period / dt) steps in single precision,
    // at least every step. One line per heart.
    static std::vector<std::string> beats(const std::vector<Heart>& hearts) {
        std::string list;
        for (const Heart& h : hearts) {
            list += "('" + h.name + "', '" + std::to_string(h.seconds) + "', " + std::to_string(h.start) +
                    ", " + std::to_string(h.until) + "),";
        }
        // With dt = 1/30, a period of 0.25 gives 7.5 steps, rounded up to 8; a heart started after
        // step 2 then beats at 10 and 18 up to step 22. A period of 0 is raised to one step. A
        // heart with no beat in its range still prints an empty line, so lines and hearts stay
        // matched by index.
        std::istringstream lines(runPython(
            "import numpy as np\n"
            "f32 = np.float32\n"
            "dt = f32(1) / f32(30)\n"
            "for name, seconds, start, until in [" +
            list +
            "]:\n"
            "    n = max(int(np.ceil(f32(seconds) / dt)), 1)\n"
            "    print(' '.join('%s@%d:0.0333' % (name, s) for s in range(start + n, until + 1, n)))\n"));
        std::vector<std::string> result;
        for (std::string line; std::getline(lines, line);) {
            result.push_back(line);
        }
        return result;
    }

    static Log only(const std::string& name) {
        Log entries;
        for (const std::string& entry : hydraLog()) {
            // rfind() with position 0 tests for a prefix. The "@" keeps out the "attached" entries
            // and longer names that begin with the same letters.
            if (entry.rfind(name + "@", 0) == 0) {
                entries.push_back(entry);
            }
        }
        return entries;
    }
};

TEST_F(HeartbeatBehaviorTest, BeatsOncePerPeriodInWholeSteps) {
    // Starting at frame 2 shows that periods count from the start of the heart and not from frame
    // 0.
    steps(2);
    struct Case {
        const char* name;
        float frequency;
        float stored;
    };
    // A negative or NaN frequency is stored as 0, which means a beat on every step.
    const Case cases[] = {
        {"fast", 0.05F, 0.05F},
        {"third", 0.1F, 0.1F},
        {"slow", 0.25F, 0.25F},
        {"every", -1.0F, 0.0F},
        {"nan", std::numeric_limits<float>::quiet_NaN(), 0.0F},
    };
    for (const Case& c : cases) {
        HeartbeatBehavior* heart = beating(c.name);
        EXPECT_EQ(heart->getFrequency(), HeartbeatBehavior::kDefaultFrequency);
        heart->setFrequency(c.frequency);
        EXPECT_EQ(heart->getFrequency(), c.stored) << c.name;
        heart->start();
    }
    // No beats yet: start() does not beat by itself, the first one comes a full period later.
    EXPECT_EQ(joined(hydraLog()), "fast attached third attached slow attached every attached nan attached");
    steps(20);
    std::vector<Heart> hearts;
    for (const Case& c : cases) {
        hearts.push_back({c.name, c.stored, 2, 22});
    }
    const std::vector<std::string> expected = beats(hearts);
    ASSERT_EQ(expected.size(), hearts.size());
    for (std::size_t i = 0; i < hearts.size(); ++i) {
        EXPECT_EQ(joined(only(hearts[i].name)), expected[i]) << hearts[i].name;
    }
    EXPECT_TRUE(s_scriptErrors.empty());
}

TEST_F(HeartbeatBehaviorTest, StartingAgainRestartsThePeriodAndStoppingSilencesTheBeat) {
    HeartbeatBehavior* heart = beating("h");
    heart->setFrequency(0.1F);
    // A period of 0.1 is 3 steps. The restart at frame 2 gives a beat at 5, and the one at frame
    // 14 gives beats at 17 and 20.
    const std::vector<std::string> expected = beats({{"h", 0.1F, 2, 6}, {"h", 0.1F, 14, 22}});
    EXPECT_FALSE(heart->isStarted());
    heart->start();
    // The first start would have beaten at step 3. The stop and restart below must cancel that
    // beat, or it would show up next to the one at step 5.
    steps(2);
    heart->stop();
    heart->start();  // within one step: the beat comes a period after this start, once
    hydraLog().clear();
    steps(4);
    EXPECT_EQ(joined(hydraLog()), expected[0]);
    heart->toggle();
    EXPECT_FALSE(heart->isStarted());
    hydraLog().clear();
    // Covers steps 7 to 14, including step 8, where the beat after the one at 5 would have fallen.
    steps(8);
    EXPECT_EQ(joined(hydraLog()), "") << "the request still queued comes due and does nothing";
    heart->toggle();
    EXPECT_TRUE(heart->isStarted());
    steps(8);
    EXPECT_EQ(joined(hydraLog()), expected[1]);
}

TEST_F(HeartbeatBehaviorTest, BeatErrorsAreReportedAndTheHeartsBeatOn) {
    HeartbeatBehavior* broken = beating("broken", "function() error('beat failed') end");
    HeartbeatBehavior* fine = beating("fine");
    for (HeartbeatBehavior* heart : {broken, fine}) {
        heart->setFrequency(0.0F);
        heart->start();
    }
    steps(3);
    EXPECT_EQ(joined(only("fine")), "fine@1:0.0333 fine@2:0.0333 fine@3:0.0333");
    // One error for each of the three steps: a failing beat neither stops its own heart nor holds
    // up the other.
    ASSERT_EQ(s_scriptErrors.size(), 3U);
    EXPECT_NE(s_scriptErrors[0].find("beat failed"), std::string::npos);
    EXPECT_TRUE(broken->isStarted());
}

TEST_F(HeartbeatBehaviorTest, AHeartThatDestroysItsObjectBeatsNoMore) {
    HeartbeatBehavior* doomed = beating("doomed", "function(self, b) note('beat'); b:destroyObject() end");
    doomed->setFrequency(0.0F);
    doomed->start();
    HeartbeatBehavior* removed = beating("removed");
    // Destroys the component alone. Its object lives on and is the one still counted at the end,
    // while the doomed heart's object is gone.
    removed->destroy();
    removed->start();
    EXPECT_FALSE(removed->isStarted()) << "nothing once destroyed";
    hydraLog().clear();
    steps(3);
    EXPECT_EQ(joined(hydraLog()), "beat");
    EXPECT_EQ(world->getGameObjectManager()->getLiveCount(), 1);
    EXPECT_TRUE(s_scriptErrors.empty());
}

}  // namespace
}  // namespace kr::test
