/*
 * Checks how many engine frames pass before the action queued behind a wait gets to run. A traced
 * action follows the wait on the same actor, and its hook notes the engine's frame count when it
 * is first updated. The tests cover waits on an actor in the tree, on one that joins the tree
 * after getting its actions, and on one that has no engine at all.
 */
#include <cstdint>

#include <gtest/gtest.h>

#include "engine/actions/WaitFrameAction.h"
#include "engine/scene/actions/SequenceAction.h"
#include "tests/engine/actions/TraceAction.h"
#include "tests/engine/scene/SceneFixture.h"

namespace {

using engine::ActorBase;
using engine::actions::WaitFrameAction;
using kr::test::ActionLog;
using kr::test::TraceAction;

class WaitFrames : public kr::test::SceneFixture {
protected:
    // Frames the engine steps until the action after the wait starts.
    std::uint32_t frameAfterWait(ActorBase* actor, int frames) {
        std::uint32_t startedIn = 0;
        bool started = false;
        actor->addAction(std::make_unique<WaitFrameAction>(frames));
        // The hook runs inside the update, so it reads the count of the very frame in which the
        // action runs; reading it after step() would depend on when the engine advances it.
        actor->addAction(std::make_unique<TraceAction>("after", 0, m_log, [&] {
            started = true;
            startedIn = engine.getFrameCount();
        }));
        // Gives up after 20 frames, in which case 0 is returned.
        for (int i = 0; i < 20 && !started; ++i) {
            step(0.016);
        }
        return startedIn;
    }

    ActionLog m_log;
};

TEST_F(WaitFrames, AWaitLetsThatManyFramesPassAndAtLeastOne) {
    const struct {
        int frames;
        // Zero and negative waits still take one frame.
        std::uint32_t expected;
    } cases[] = {{1, 1}, {3, 3}, {0, 1}, {-5, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        ActorBase* actor = spawn<ActorBase>(root());
        const std::uint32_t startFrame = engine.getFrameCount();
        EXPECT_EQ(frameAfterWait(actor, c.frames) - startFrame, c.expected);
        actor->destroy();
    }
}

TEST_F(WaitFrames, TheEngineIsTakenFromTheTargetOrLookedUpWhenTheWaitStarts) {
    ActorBase* actor = spawn<ActorBase>(root());
    auto* inTree = actor->addAction(std::make_unique<WaitFrameAction>(2));
    EXPECT_EQ(inTree->getEngine(), &engine);

    // Given its actions before it joins the tree: no engine yet, found once the wait starts.
    auto made = std::make_unique<ActorBase>();
    auto* pending = made->addAction(std::make_unique<WaitFrameAction>(2));
    EXPECT_EQ(pending->getEngine(), nullptr);
    ActorBase* const early = ActorBase::spawnWithDefaults(root(), std::move(made));
    // Compared with the plain frame count, without subtracting a start, so no frame may be stepped
    // earlier in this test.
    EXPECT_EQ(frameAfterWait(early, 1), 3U);  // the first wait of 2, then 1
    EXPECT_EQ(pending->getEngine(), &engine);
}

TEST(WaitFrameActionWithoutEngine, CountsItsOwnUpdatesAsFrames) {
    ActionLog log;
    ActorBase loose;
    loose.addAction(std::make_unique<WaitFrameAction>(3));
    loose.addAction(std::make_unique<TraceAction>("after", 0, log));
    int ticks = 0;
    // The log stays empty until the second action writes "+after", so the loop ends in the tick
    // that starts it.
    while (log.empty() && ticks < 10) {
        loose.tick(0.016F);
        ++ticks;
    }
    // Started in tick 1, which counts as the frame it starts in; three more pass.
    EXPECT_EQ(ticks, 4);
}

}  // namespace
