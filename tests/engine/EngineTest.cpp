/*
 * Runs engine callbacks into string logs and compares the order, then takes an engine through its
 * life cycle and checks the renderer, the clock readings and the resource step at each stage. The
 * EngineCallbacks tests run the lists directly on an engine that was not initialised, so nothing
 * but list handling is involved. The tests that need a renderer call initialize, then created, and
 * finish with destroy. The renderer log and the Resources instance outlive a single test, so the
 * log is cleared in SetUp and the prune count is compared with an earlier reading.
 */
#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Resources.h"
#include "engine/Timer.h"
#include "engine/dbg/Print.h"
#include "engine/renderer/RecordingRenderer.h"

namespace {

using engine::Engine;
using Log = std::vector<std::string>;

// The returned function keeps its own copy of the name but only a reference to the log, so the log
// must still exist whenever the engine runs the entry.
Engine::FrameFunction note(Log& log, std::string name) {
    return [&log, name](Engine&, float) { log.push_back(name); };
}

TEST(EngineCallbacks, RunByPriorityThenInsertionOrder) {
    Engine engine;
    Log log;
    int owner = 0;
    engine.addPreInputCallback(&owner, note(log, "500a"), 500);
    engine.addPreInputCallback(&owner, note(log, "500b"), 500);
    engine.addPreInputCallback(&owner, note(log, "100"), 100);
    // Priorities may be negative and the lowest runs first, so -5 comes before 100 although it was
    // added later.
    engine.addPreInputCallback(&owner, note(log, "-5"), -5);
    engine.addPreInputCallback(&owner, note(log, "500c"), 500);
    engine.runFrameCallbacks(Engine::PreInput, 0.016F);
    EXPECT_EQ(log, (Log{"-5", "100", "500a", "500b", "500c"}));
}

TEST(EngineCallbacks, FrameTimeAndEngineArePassed) {
    Engine engine;
    float seen = -1.0F;
    Engine* seenEngine = nullptr;
    // A null owner is accepted. The comma operator stores both values in one statement.
    engine.addPostRenderCallback(nullptr, [&](Engine& e, float dt) { seen = dt, seenEngine = &e; }, 0);
    engine.runFrameCallbacks(Engine::PostRender, 0.25F);
    EXPECT_EQ(seen, 0.25F);
    EXPECT_EQ(seenEngine, &engine);
}

TEST(EngineCallbacks, RemoveCallbacksDropsEveryEntryOfTheOwnerOnly) {
    Engine engine;
    Log log;
    int a = 0;
    int b = 0;
    int nobody = 0;
    engine.addPreInputCallback(&a, note(log, "a0"), 1);
    engine.addPreInputCallback(&b, note(log, "b0"), 2);
    engine.addPostInputCallback(&a, note(log, "a1"), 1);
    engine.addPostInputCallback(&b, note(log, "b1"), 2);
    engine.addResumeCallback(&a, [&](Engine&) { log.push_back("a-resume"); }, 1);
    // An owner without entries is a harmless argument: both PreInput entries are still there
    // afterwards.
    engine.removeCallbacks(&nobody);
    EXPECT_EQ(engine.frameCallbacks(Engine::PreInput).size(), 2U);
    engine.removeCallbacks(&a);
    engine.runFrameCallbacks(Engine::PreInput, 0);
    engine.runFrameCallbacks(Engine::PostInput, 0);
    // The getter returns a const list while the run function takes a mutable one, hence the cast.
    // The only resume entry belonged to a, so this run must add nothing to the log.
    engine.runLifecycleCallbacks(const_cast<std::vector<Engine::LifecycleCallback>&>(engine.resumeCallbacks()));
    EXPECT_EQ(log, (Log{"b0", "b1"}));
}

// Changes made to a list by its own entries while it runs: nothing already due is skipped or run
// twice; an entry added behind the running one runs in this pass, one added before it in the next.
TEST(EngineCallbacks, ListChangedWhileRunningKeepsEveryDueEntryOnce) {
    struct Case {
        const char* name;
        std::function<void(Engine&, Log&, int& owner)> action;  // run by entry "b" on its first call
        Log first;
        Log second;
    };
    // Static, so the capture-free lambdas below can name it. Its address is the owner key of the
    // entries that the last two cases remove.
    static int removable = 0;
    const std::vector<Case> cases = {
        {"add a lower priority (runs later this pass)",
         [](Engine& e, Log& log, int& o) { e.addPreInputCallback(&o, note(log, "late"), 900); },
         {"a", "b", "c", "late"},
         {"a", "b", "c", "late"}},
        {"add a higher priority (before the running entry)",
         [](Engine& e, Log& log, int& o) { e.addPreInputCallback(&o, note(log, "early"), 0); },
         {"a", "b", "c"},
         {"early", "a", "b", "c"}},
        {"remove itself",
         [](Engine& e, Log&, int&) { e.removeCallbacks(&removable); },
         {"a", "b", "c"},
         {"a", "c"}},
        {"remove an entry already run and one not yet due",
         [](Engine& e, Log&, int&) { e.removeCallbacks(&removable); },
         {"a", "b", "c"},
         {"c"}},
    };
    // The index decides who owns the entries, so the order of the cases matters: from case 2 on b
    // belongs to removable, and in case 3 a does too. A case inserted before them would change
    // what gets removed.
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& test = cases[k];
        Engine engine;
        Log log;
        int owner = 0;
        bool done = false;
        // In case 3 the action of b removes a, which has already run, and b itself while it is
        // running. The entry c must still run in this pass, and it alone is left for the second.
        void* aOwner = k == 3 ? &removable : &owner;
        engine.addPreInputCallback(aOwner, note(log, "a"), 10);
        engine.addPreInputCallback(k >= 2 ? &removable : &owner,
                                   [&](Engine& e, float) {
                                       log.push_back("b");
                                       // The action runs once only. Without this guard the second
                                       // pass of the first case would add another "late" at
                                       // priority 900 and log it twice.
                                       if (!done) {
                                           // Set before the action, because the action may remove
                                           // this very entry; nothing captured is used after it
                                           // returns.
                                           done = true;
                                           test.action(e, log, owner);
                                       }
                                   },
                                   20);
        engine.addPreInputCallback(&owner, note(log, "c"), 30);
        engine.runFrameCallbacks(Engine::PreInput, 0);
        EXPECT_EQ(log, test.first) << test.name;
        // The second pass starts from an empty log, so it shows what the changes left in the list.
        log.clear();
        engine.runFrameCallbacks(Engine::PreInput, 0);
        EXPECT_EQ(log, test.second) << test.name;
    }
}

class EngineLifecycle : public ::testing::Test {
protected:
    // The renderer log is static, so counts from an earlier test would otherwise add to those
    // checked here.
    void SetUp() override { engine::renderer::RecordingRenderer::log().clear(); }
    // The engine is never handed this clock, yet it reads 100.0 from it. As a fixture member it
    // exists before the engine of the test body and outlives it.
    timer::ManualClock clock{100.0};
};

TEST_F(EngineLifecycle, InitializeResetsTheSettings) {
    Engine engine;
    // Moves the cap away from its default, so that 0.04 below proves initialize has set it back.
    engine.setDeltaTimeCap(1.0F);
    engine.initialize();
    EXPECT_FLOAT_EQ(engine.getDeltaTimeCap(), 0.04F);
    EXPECT_EQ(engine.getFrameCount(), 0U);
    EXPECT_EQ(engine.getClearColor(), Color<float>(0, 0, 0, 1));
    EXPECT_EQ(engine.getRoot(), nullptr);
    // initialize alone leaves the engine without a renderer; created installs it.
    EXPECT_EQ(engine.getRenderer(), nullptr);
    EXPECT_DOUBLE_EQ(engine.getLastFrameTime(), 100.0);
    EXPECT_FALSE(engine.isSuspended());
}

// The subscriber gets its state through the untyped first argument, here the int to count up.
void countAddons(void* counter, Engine* /*engine*/) { ++*static_cast<int*>(counter); }

TEST_F(EngineLifecycle, CreatedInstallsTheRendererAndFiresTheAddonEvent) {
    int addons = 0;
    Engine::onInstallAddons().subscribe(&countAddons, &addons);
    // In place before created, so that the line printed there is captured.
    dbg::PrintCapture capture;
    Engine engine;
    engine.initialize();
    engine.created();
    // The event is static and holds a pointer to the local counter, so the pair is taken off
    // before the assertions, which may leave the test early.
    Engine::onInstallAddons().unsubscribe(&countAddons, &addons);

    EXPECT_EQ(addons, 1);
    ASSERT_NE(engine.getRenderer(), nullptr);
    ASSERT_NE(engine.getRenderBatch(), nullptr);
    EXPECT_TRUE(engine.getRenderBatch()->clearWhenEmpty());
    EXPECT_TRUE(capture.contains("Engine::created - Installed renderer 'RecordingRenderer'"));
    // A reference to the live log, so the destroyed count read at the end includes the destroy
    // call made in between.
    const auto& log = engine::renderer::RecordingRenderer::log();
    ASSERT_EQ(log.clear_colors.size(), 1U);
    EXPECT_EQ(log.clear_colors[0], Color<float>(0, 0, 0, 1));
    engine.destroy();
    EXPECT_EQ(engine.getRenderer(), nullptr);
    EXPECT_EQ(log.renderers_destroyed, 1U);
}

TEST_F(EngineLifecycle, SuspendAndResumeRunTheirListsOnceAndRebuildTheRenderer) {
    Engine engine;
    engine.initialize();
    engine.created();
    Log log;
    // The "+r" suffix records whether a renderer exists at the moment the entry runs, which gives
    // away the order of the list and the renderer change.
    engine.addSuspendCallback(nullptr, [&](Engine& e) { log.push_back(e.getRenderer() ? "suspend+r" : "suspend"); }, 0);
    engine.addResumeCallback(nullptr, [&](Engine& e) { log.push_back(e.getRenderer() ? "resume+r" : "resume"); }, 0);

    engine.resume();  // running: nothing happens
    EXPECT_TRUE(log.empty());
    engine.suspend();
    engine.suspend();  // already suspended: nothing happens
    EXPECT_TRUE(engine.isSuspended());
    EXPECT_EQ(engine.getRenderer(), nullptr);
    EXPECT_EQ(engine.getRenderBatch(), nullptr);
    EXPECT_TRUE(engine::Resources::instance().isSuspended());

    clock.advance(30.0);  // time spent in the background
    engine.resume();
    EXPECT_FALSE(engine::Resources::instance().isSuspended());
    // The single entry for each shows that the repeated calls ran nothing. The resume list runs
    // before the new renderer exists, so a resume callback can't count on getRenderer.
    EXPECT_EQ(log, (Log{"suspend+r", "resume"}));  // the suspend list runs before the renderer goes
    ASSERT_NE(engine.getRenderer(), nullptr);
    ASSERT_NE(engine.getRenderBatch(), nullptr);
    EXPECT_TRUE(engine.getRenderBatch()->clearWhenEmpty());
    // Resuming moves the last frame time to 100 + 30 = 130, so the 30 seconds spent suspended
    // don't count as frame time.
    EXPECT_DOUBLE_EQ(engine.getLastFrameTime(), 130.0);
    // One renderer came from created and one from resume.
    EXPECT_EQ(engine::renderer::RecordingRenderer::log().renderers_created, 2U);
    engine.destroy();
}

TEST_F(EngineLifecycle, FramesWithoutARootGameAreIgnored) {
    Engine engine;
    engine.initialize();
    engine.created();
    Log log;
    engine.addPreInputCallback(nullptr, note(log, "pre"), 0);
    // Without a root game the frame returns before the PreInput list and before the frame count
    // goes up.
    engine.frame();
    EXPECT_EQ(engine.getFrameCount(), 0U);
    EXPECT_TRUE(log.empty());
    engine.destroy();
}

TEST_F(EngineLifecycle, PresentRunsTheResourceStepAboutOnceASecond) {
    Engine engine;
    engine.initialize();
    engine.created();
    Log log;
    engine.addFrameCallback(Engine::PostPresent, nullptr, note(log, "present"), 0);
    const auto before = engine::Resources::instance().pruneRuns();
    // 59 steps of 1/60 s make about 0.983 s, still short of a second. Each step is below the 0.04
    // s cap, so it counts in full.
    for (int i = 0; i < 59; ++i) {
        clock.advance(1.0 / 60.0);
        engine.presented();
    }
    EXPECT_EQ(engine::Resources::instance().pruneRuns(), before);
    // The sixtieth step brings the sum to 1 s, and the extra microsecond keeps rounding in the
    // additions from leaving it just below.
    clock.advance(1.0 / 60.0 + 1e-6);
    engine.presented();
    EXPECT_EQ(engine::Resources::instance().pruneRuns(), before + 1);
    // A long stall is capped at 0.04 s, so it does not trigger a run of its own.
    clock.advance(5.0);
    engine.presented();
    EXPECT_EQ(engine::Resources::instance().pruneRuns(), before + 1);
    // The PostPresent list runs on every call, whether or not resources are pruned: 59 + 1 + 1 =
    // 61.
    EXPECT_EQ(log.size(), 61U);
    EXPECT_FALSE(engine.isPresenting());
    engine.destroy();
}

TEST_F(EngineLifecycle, CopiesShareTheRendererAndKeepTheirOwnLists) {
    Engine engine;
    engine.initialize();
    engine.created();
    Log log;
    engine.addPreInputCallback(nullptr, note(log, "x"), 0);
    {
        // A copy takes the callback entries along and points to the same renderer. It goes at the
        // end of this block, and the original must still have its renderer afterwards.
        const Engine copy = engine;  // NOLINT(performance-unnecessary-copy-initialization)
        EXPECT_EQ(copy.getRenderer(), engine.getRenderer());
        EXPECT_EQ(copy.frameCallbacks(Engine::PreInput).size(), 1U);
    }
    EXPECT_NE(engine.getRenderer(), nullptr);
    engine.destroy();
}

}  // namespace
