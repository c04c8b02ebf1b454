/*
 * Drives the engine through its callback lists, its lifecycle, whole frames, the search of its
 * game tree, the render pass and its script hooks. Tests usually call initialize, then created,
 * then pairs of frame and presented, and finish with destroy, which takes down the tree and the
 * renderer. Time comes from a manual clock, so each frame's length is known exactly. Most
 * renderers here only record, and their logs, like the resource manager, the device settings and
 * the script state, are shared by the process, so tests restore or reset what they touch.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Timer.h"
#include "engine/core/dbg/Print.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaStateGarbageCollectionStrategy.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/resources/Material.h"
#include "engine/resources/RenderTarget.h"
#include "engine/resources/Resources.h"
#include "engine/resources/iPhoneDeviceInfo.h"
#include "engine/scene/BasicGame.h"
#include "engine/scene/CameraRenderable.h"
#include "engine/scene/Engine.h"
#include "engine/scene/OrthographicCamera.h"
#include "engine/scene/RootGame.h"
#include "engine/scene/RootWindow.h"
#include "engine/scene/WindowGame.h"
#include "engine/scene/input/FrameEvent.h"
#include "engine/scene/input/InputEvent.h"
#include "krlb/ClassBinder.h"
#include "os/display/GLContext.h"
#include "os/display/Pixels.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/HeadlessGL.h"
#include "tests/support/RecordingRenderer.h"
#include "tests/support/RenderStream.h"

namespace {

using engine::Engine;
using Log = std::vector<std::string>;

// Makes a callback that appends its name to the log. The name is copied into the callback, but the
// log is held by reference and must live for as long as the callback can still run.
Engine::FrameFunction note(Log& log, std::string name) {
    return [&log, name](Engine&, float) { log.push_back(name); };
}

// The entries are added out of order, with others between those of priority 500, so the result
// shows both rules: the lower number runs first, and equal numbers keep the order in which they
// were added.
TEST(EngineCallbacks, RunByPriorityThenInsertionOrder) {
    Engine engine;
    Log log;
    int owner = 0;
    engine.addPreInputCallback(&owner, note(log, "500a"), 500);
    engine.addPreInputCallback(&owner, note(log, "500b"), 500);
    engine.addPreInputCallback(&owner, note(log, "100"), 100);
    engine.addPreInputCallback(&owner, note(log, "-5"), -5);
    engine.addPreInputCallback(&owner, note(log, "500c"), 500);
    engine.runFrameCallbacks(Engine::PreInput, 0.016F);
    EXPECT_EQ(log, (Log{"-5", "100", "500a", "500b", "500c"}));
}

TEST(EngineCallbacks, FrameTimeAndEngineArePassed) {
    Engine engine;
    float seen = -1.0F;
    Engine* seenEngine = nullptr;
    // A null owner is accepted; such an entry simply cannot be told apart from other entries
    // without an owner.
    engine.addPostRenderCallback(
        nullptr, [&](Engine& e, float dt) { seen = dt, seenEngine = &e; }, 0);
    engine.runFrameCallbacks(Engine::PostRender, 0.25F);
    EXPECT_EQ(seen, 0.25F);
    EXPECT_EQ(seenEngine, &engine);
}

TEST(EngineCallbacks, RemoveCallbacksDropsEveryEntryOfTheOwnerOnly) {
    Engine engine;
    Log log;
    // Owners are compared by address alone, so plain local variables serve as distinct identities
    // and their values play no part.
    int a = 0;
    int b = 0;
    int nobody = 0;
    engine.addPreInputCallback(&a, note(log, "a0"), 1);
    engine.addPreInputCallback(&b, note(log, "b0"), 2);
    engine.addPostInputCallback(&a, note(log, "a1"), 1);
    engine.addPostInputCallback(&b, note(log, "b1"), 2);
    engine.addResumeCallback(
        &a, [&](Engine&) { log.push_back("a-resume"); }, 1);
    // An owner without entries is no error and leaves the lists as they are.
    engine.removeCallbacks(&nobody);
    EXPECT_EQ(engine.frameCallbacks(Engine::PreInput).size(), 2U);
    engine.removeCallbacks(&a);
    engine.runFrameCallbacks(Engine::PreInput, 0);
    engine.runFrameCallbacks(Engine::PostInput, 0);
    // The accessor returns a const list while the runner takes a mutable one, hence the cast. The
    // only resume entry belonged to a, so this run must add nothing to the log.
    engine.runLifecycleCallbacks(
        const_cast<std::vector<Engine::LifecycleCallback>&>(engine.resumeCallbacks()));
    EXPECT_EQ(log, (Log{"b0", "b1"}));
}

// Changes made to a list by its own entries while it runs: nothing already due is skipped or run
// twice; an entry added behind the running one runs in this pass, one added before it in the next.
TEST(EngineCallbacks, ListChangedWhileRunningKeepsEveryDueEntryOnce) {
    // One change to a running list: first is the log of the pass in which the change happens,
    // second the log of the pass after it.
    struct Case {
        const char* name;
        std::function<void(Engine&, Log&, int& owner)> action;  // run by entry "b" on its first call
        Log first;
        Log second;
    };
    // Being static, it can be named in the table's lambdas without a capture. Only its address
    // matters, as the owner of the entries that are to be removed.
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
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& test = cases[k];
        Engine engine;
        Log log;
        int owner = 0;
        bool done = false;
        // In the last case a and b share the removable owner, so b's call removes an entry that
        // has already run as well as itself. Entry c then moves from index 2 to index 0, and the
        // running pass must still find it and run it once.
        void* aOwner = k == 3 ? &removable : &owner;
        engine.addPreInputCallback(aOwner, note(log, "a"), 10);
        engine.addPreInputCallback(
            k >= 2 ? &removable : &owner,
            [&](Engine& e, float) {
                log.push_back("b");
                // The change is made once. Without the flag the second pass would add late or
                // early again, and the expected logs would no longer describe a single change.
                if (!done) {
                    done = true;
                    test.action(e, log, owner);
                }
            },
            20);
        engine.addPreInputCallback(&owner, note(log, "c"), 30);
        engine.runFrameCallbacks(Engine::PreInput, 0);
        EXPECT_EQ(log, test.first) << test.name;
        log.clear();
        engine.runFrameCallbacks(Engine::PreInput, 0);
        EXPECT_EQ(log, test.second) << test.name;
    }
}

class EngineLifecycle : public ::testing::Test {
protected:
    kr::test::UseRecordingRenderer recording;
    // Starts at 100 so that the tests can compare absolute times, such as the last frame time, and
    // not just differences.
    timer::ManualClock clock{100.0};
};

TEST_F(EngineLifecycle, InitializeResetsTheSettings) {
    Engine engine;
    // A value other than the default, so that the check after initialize can tell a reset from a
    // setting that was never touched.
    engine.setDeltaTimeCap(1.0F);
    engine.initialize();
    EXPECT_FLOAT_EQ(engine.getDeltaTimeCap(), 0.04F);
    EXPECT_EQ(engine.getFrameCount(), 0U);
    EXPECT_EQ(engine.getClearColor(), Color<float>(0, 0, 0, 1));
    EXPECT_EQ(engine.getRoot(), nullptr);
    EXPECT_EQ(engine.getRenderer(), nullptr);
    // Initialize takes the current clock time as the last frame time, so the first frame does not
    // measure from zero.
    EXPECT_DOUBLE_EQ(engine.getLastFrameTime(), 100.0);
    EXPECT_FALSE(engine.isSuspended());
}

// A plain function with a context pointer: the same pair that was given to subscribe identifies
// the entry again for unsubscribe.
void countAddons(void* counter, Engine* /*engine*/) {
    ++*static_cast<int*>(counter);
}

TEST_F(EngineLifecycle, CreatedInstallsTheRendererAndFiresTheAddonEvent) {
    int addons = 0;
    // The event belongs to the class and not to one engine, so it is in place before the engine
    // exists. It also has to be unsubscribed, or engines of later tests would write through a
    // pointer to this test's local counter.
    Engine::onInstallAddons().subscribe(&countAddons, &addons);
    dbg::PrintCapture capture;
    Engine engine;
    engine.initialize();
    engine.created();
    Engine::onInstallAddons().unsubscribe(&countAddons, &addons);

    EXPECT_EQ(addons, 1);
    ASSERT_NE(engine.getRenderer(), nullptr);
    ASSERT_NE(engine.getRenderBatch(), nullptr);
    EXPECT_TRUE(engine.getRenderBatch()->clearWhenEmpty());
    EXPECT_TRUE(capture.contains("Engine::created - Installed renderer 'RecordingRenderer'"));
    // Kept as a reference, so the check after destroy sees the count of destroyed renderers as it
    // is then.
    const auto& log = kr::test::RecordingRenderer::log();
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
    // Each entry notes whether a renderer exists at the moment it runs, which turns the order of
    // the steps into text. The resume list is expected to run before the new renderer is made, so
    // a resume callback cannot count on having one.
    engine.addSuspendCallback(
        nullptr, [&](Engine& e) { log.push_back(e.getRenderer() ? "suspend+r" : "suspend"); }, 0);
    engine.addResumeCallback(
        nullptr, [&](Engine& e) { log.push_back(e.getRenderer() ? "resume+r" : "resume"); }, 0);

    // Held by the manager, so suspended and resumed with the engine.
    const auto material = engine::Resources::instance().get<engine::Material>(
        engine::URI("builtin", "material/default_transparent"));
    ASSERT_NE(material, nullptr);

    engine.resume();  // running: nothing happens
    EXPECT_TRUE(log.empty());
    engine.suspend();
    engine.suspend();  // already suspended: nothing happens
    EXPECT_TRUE(engine.isSuspended());
    EXPECT_EQ(engine.getRenderer(), nullptr);
    EXPECT_EQ(engine.getRenderBatch(), nullptr);
    EXPECT_TRUE(material->isSuspended());

    clock.advance(30.0);  // time spent in the background
    engine.resume();
    EXPECT_FALSE(material->isSuspended());
    EXPECT_EQ(log, (Log{"suspend+r", "resume"}));  // the suspend list runs before the renderer goes
    ASSERT_NE(engine.getRenderer(), nullptr);
    ASSERT_NE(engine.getRenderBatch(), nullptr);
    EXPECT_TRUE(engine.getRenderBatch()->clearWhenEmpty());
    // Resuming moves the last frame time up to now, 100 + 30, so the first frame afterwards does
    // not count the time in the background.
    EXPECT_DOUBLE_EQ(engine.getLastFrameTime(), 130.0);
    // One renderer came from created and one from resume.
    EXPECT_EQ(kr::test::RecordingRenderer::log().renderers_created, 2U);
    engine.destroy();
}

TEST_F(EngineLifecycle, FramesWithoutARootGameOrWhileSuspendedAreIgnored) {
    Engine engine;
    engine.initialize();
    Log log;
    // The log ends up with a single entry, which shows that ignored frames skip the callback lists
    // too and do not merely leave the frame count alone.
    engine.addPreInputCallback(nullptr, note(log, "pre"), 0);
    engine.frame();  // before created: no root game yet
    EXPECT_EQ(engine.getFrameCount(), 0U);
    engine.created();
    ASSERT_NE(engine.getRoot(), nullptr);
    engine.frame();
    EXPECT_EQ(engine.getFrameCount(), 1U);
    engine.suspend();
    engine.frame();
    EXPECT_EQ(engine.getFrameCount(), 1U);
    engine.resume();
    engine.destroy();
    EXPECT_EQ(engine.getRoot(), nullptr);
    engine.frame();
    // The count of the one real frame survives destroy; only initialize is shown to start it at
    // zero.
    EXPECT_EQ(engine.getFrameCount(), 1U);
    EXPECT_EQ(log, (Log{"pre"}));
}

TEST_F(EngineLifecycle, PresentRunsTheResourceStepAboutOnceASecond) {
    Engine engine;
    engine.initialize();
    engine.created();
    Log log;
    engine.addFrameCallback(Engine::PostPresent, nullptr, note(log, "present"), 0);
    // The step forgets the instances that have died: one that dies after each step shows each step.
    engine::Resources& resources = engine::Resources::instance();
    // Drops instances that earlier tests left behind dead, since the step under test would remove
    // those as well and upset the counts.
    resources.pruneInstances();
    const std::size_t before = resources.getInstanceCount();
    // The only owner of the new resource is the temporary pointer, so it is dead once the call is
    // over, yet it stays in the count until the next prune. That makes the step visible from
    // outside.
    const auto dyingInstance = [&resources] {
        resources.addInstance(std::make_shared<engine::Resource>());
        return resources.getInstanceCount();
    };
    EXPECT_EQ(dyingInstance(), before + 1);
    // 59 presents of 1/60 s add up to about 0.983 s, just short of the second at which the step
    // runs.
    for (int i = 0; i < 59; ++i) {
        clock.advance(1.0 / 60.0);
        engine.presented();
    }
    EXPECT_EQ(resources.getInstanceCount(), before + 1);
    // The sixtieth present completes the second. The extra microsecond keeps rounding in the sum
    // from leaving it slightly short.
    clock.advance(1.0 / 60.0 + 1e-6);
    engine.presented();
    EXPECT_EQ(resources.getInstanceCount(), before);
    // A long stall is capped at 0.04 s, so it does not trigger a run of its own.
    EXPECT_EQ(dyingInstance(), before + 1);
    clock.advance(5.0);
    engine.presented();
    EXPECT_EQ(resources.getInstanceCount(), before + 1);
    resources.pruneInstances();
    // 59 presents in the loop, the one that completed the second and the one after the stall: the
    // callback runs at each of them, whether or not the resource step does.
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
        // The copy has its own callback lists but refers to the same renderer. Its destruction at
        // the end of the block must leave the renderer with the engine that still uses it.
        const Engine copy = engine;
        EXPECT_EQ(copy.getRenderer(), engine.getRenderer());
        EXPECT_EQ(copy.frameCallbacks(Engine::PreInput).size(), 1U);
    }
    EXPECT_NE(engine.getRenderer(), nullptr);
    engine.destroy();
}

// A copy shares the game tree and may outlive the engine that made it; the tree then answers no
// engine instead of the one that is gone.
TEST_F(EngineLifecycle, ATreeThatOutlivesItsEngineHasNone) {
    auto original = std::make_unique<Engine>();
    original->initialize();
    original->created();
    Engine copy = *original;
    ASSERT_EQ(copy.getRoot(), original->getRoot());
    // Copying does not redirect the tree: its engine is still the one that created it, so
    // destroying that engine is what matters here and not the number of copies.
    EXPECT_EQ(copy.getRoot()->getEngine(), original.get());
    original.reset();
    EXPECT_EQ(copy.getRoot()->getEngine(), nullptr);
    // The copy still holds the tree, so the end of the tree is up to it.
    copy.destroy();
}

TEST(EngineClass, IsRegisteredUnderItsName) {
    EXPECT_EQ(engine::casting::class_registry::instance().findByName("engine::Engine"),
              &Engine::staticClassInfo());
}

// ---------------------------------------------------------------------------------------------
// The frame step as a whole

struct TraceEntry {
    std::string what;
    float dt;
};
// The engine hook, the renderer made by the factory and the actors all write here, and none of
// them is handed anything by the test. A test has to clear it before use.
std::vector<TraceEntry> g_trace;

class TracingEngine : public Engine {
public:
    // Records the time given to the input dispatch, which is expected to be the clamped time
    // without any actor's factor.
    void onInputEventsHook(engine::input::InputEventSet& /*events*/, float dt) override {
        g_trace.push_back({"input", dt});
    }
};

class TracingRenderer : public engine::renderer::Renderer {
public:
    [[nodiscard]] std::string getName() const override { return "TracingRenderer"; }
    void setClearColor(const Color<float>& /*color*/) override {}
    [[nodiscard]] std::unique_ptr<engine::renderer::RenderBatch> createRenderBatch() override {
        return std::make_unique<engine::renderer::RenderBatch>();
    }
    // A renderer is given no frame time, so its entry carries 0 and the expected trace does the
    // same.
    void execute(engine::renderer::RenderBatch& /*batch*/) override { g_trace.push_back({"render", 0.0F}); }
};

class TracingActor : public engine::ActorBase {
public:
    // The time that arrives here already includes the actor's own factor and those of its owners.
    // A parent's entry is expected before its child's, so children have their turn after the
    // parent's tick has returned.
    void tick(float dt) override {
        ActorBase::tick(dt);
        g_trace.push_back({getLabel(), dt});
    }
};

// Five frames, one of them after a 1 s stall and one with the clock going back: every step runs in
// its place in every frame, each list sees the clamped time, the tree sees it scaled by the factors.
TEST(EngineFrame, StepsRunInOrderWithTheClampedAndScaledFrameTime) {
    g_trace.clear();
    timer::ManualClock clock(50.0);
    // Has to be in place before created, which is where the engine asks the factory for its
    // renderer. It also has to stay until the engine is done, so it is declared first and goes
    // last.
    const engine::renderer::ScopedRendererFactory factory([] { return std::make_unique<TracingRenderer>(); });
    TracingEngine engine;
    engine.initialize();
    engine.created();
    // Puts one entry into every frame list, named after the list's index, so the trace shows where
    // each list runs among the other steps.
    for (std::size_t list = 0; list < Engine::FrameListCount; ++list) {
        const std::string name = "L" + std::to_string(list);
        engine.addFrameCallback(
            static_cast<Engine::FrameList>(list), nullptr,
            [name](Engine&, float dt) {
                g_trace.push_back({name, dt});
            },
            0);
    }
    engine::ActorDescription fast;
    fast.label = "fast";
    fast.delta_time_factor = 2.0F;
    engine::ActorDescription slow;
    slow.label = "slow";
    slow.delta_time_factor = 0.25F;
    auto* fastActor = engine::ActorBase::spawn(engine.getRoot(), std::make_unique<TracingActor>(), fast);
    // Slow hangs below fast, so the factors multiply: a frame of 0.02 s reaches fast as 0.04 and
    // slow as 0.02 * 2 * 0.25 = 0.01.
    engine::ActorBase::spawn(fastActor, std::make_unique<TracingActor>(), slow);
    // Destroyed in list 4 of the first frame, gone by list 5.
    const engine::ActorLink doomed(
        engine::ActorBase::spawnWithDefaults(engine.getRoot(), std::make_unique<engine::ActorBase>()));
    bool purged = false;
    // Priority 1 runs after the tracing entry of the same list, so the destruction falls behind L4
    // in the trace. The link gives null once the actor is deleted, which keeps later frames from
    // destroying it again.
    engine.addPostRenderCallback(
        nullptr,
        [&](Engine&, float) {
            if (doomed.get() != nullptr) {
                doomed.get()->destroy();
            }
        },
        1);
    engine.addFrameCallback(
        Engine::PostPurge, nullptr,
        [&](Engine&, float) {
            // The link stays null from the first purge on, so the flag limits the entry to the one
            // frame in which the actor went.
            if (!purged && doomed.get() == nullptr) {
                purged = true;
                g_trace.push_back({"purged", 0.0F});
            }
        },
        1);
    g_trace.clear();

    // The third gap is over the cap of 0.04 s, the fourth, about 0.033 s, stays below it, and the
    // last one is negative and must count as no time at all.
    const std::vector<double> gaps = {1.0 / 60.0, 1.0 / 60.0, 1.0, 1.0 / 30.0, -0.5};
    std::vector<TraceEntry> expected;
    for (std::size_t frame = 0; frame < gaps.size(); ++frame) {
        // Every frame needs an event of its own, because the one before was deleted after its
        // dispatch.
        engine.addInputEvent(std::make_unique<engine::input::FrameEvent>());
        clock.advance(gaps[frame]);
        engine.frame();
        engine.presented();
        // Works out the clamped time independently of the engine: nothing below 0 and nothing
        // above 0.04, so the gaps become 1/60, 1/60, 0.04, 1/30 and 0.
        const float dt = gaps[frame] <= 0.0 ? 0.0F : static_cast<float>(std::min(gaps[frame], 0.04));
        for (const char* list : {"L0", "input", "L1"}) {
            expected.push_back({list, dt});
        }
        // Clamping comes before scaling. After the stall fast therefore gets 0.08 s, more than the
        // cap itself allows.
        expected.push_back({"fast", dt * 2.0F});
        expected.push_back({"slow", dt * 2.0F * 0.25F});
        expected.push_back({"L2", dt});
        expected.push_back({"L3", dt});
        expected.push_back({"render", 0.0F});
        expected.push_back({"L4", dt});
        expected.push_back({"L5", dt});
        if (frame == 0) {
            expected.push_back({"purged", 0.0F});
        }
        // The last list belongs to the present and is filled by presented, not by frame.
        expected.push_back({"L6", dt});
    }
    // Stops on a different length, since the loop below indexes both lists by the same number.
    ASSERT_EQ(g_trace.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(g_trace[i].what, expected[i].what) << "entry " << i;
        EXPECT_FLOAT_EQ(g_trace[i].dt, expected[i].dt) << "entry " << i << " (" << expected[i].what << ")";
    }
    std::vector<float> inputTimes;
    for (const auto& entry : g_trace) {
        if (entry.what == "input") {
            inputTimes.push_back(entry.dt);
        }
    }
    ASSERT_EQ(inputTimes.size(), gaps.size());
    EXPECT_EQ(inputTimes[2], 0.04F);  // the frame after the stall
    EXPECT_EQ(inputTimes[4], 0.0F);   // the clock went back
    EXPECT_EQ(engine.getFrameCount(), gaps.size());
    EXPECT_TRUE(engine.getInputEvents().empty());  // frame events are deleted after their dispatch
    engine.destroy();
}

// ---------------------------------------------------------------------------------------------
// The game tree of the engine

class EngineTree : public kr::test::SceneFixture {};

TEST_F(EngineTree, CreatedMakesTheRootGameAndDestroyDeletesTheWholeTree) {
    ASSERT_NE(root(), nullptr);
    EXPECT_EQ(root()->getEngine(), &engine);
    auto* game = spawn<engine::BasicGame>(root());
    ASSERT_NE(game->getScene(), nullptr);
    engine::ActorBase* deep = spawn<engine::ActorBase>(game->getScene());
    EXPECT_EQ(deep->getEngine(), &engine);
    // Links turn null when their actor is deleted, so they can be asked after destroy, when the
    // plain pointers must no longer be used.
    const engine::ActorLink deepLink(deep);
    const engine::ActorLink windowLink(game->getWindow());
    engine.destroy();
    EXPECT_EQ(engine.getRoot(), nullptr);
    EXPECT_EQ(deepLink.get(), nullptr);
    EXPECT_EQ(windowLink.get(), nullptr);
    engine.destroy();  // the fixture destroys again: nothing left to do
}

TEST_F(EngineTree, FindsGamesBreadthFirstSkippingDestroyedOnes) {
    engine::ActorDescription named;
    named.label = "a";
    auto* a = spawn<engine::Game>(root(), named);
    named.label = "b";
    auto* deepB = spawn<engine::WindowGame>(a, named);
    // This b is registered after the deeper one but is nearer to the root. A depth-first search
    // would go into a and return deepB, while the level order reaches this one first.
    auto* shallowB = spawn<engine::Game>(root(), named);
    EXPECT_EQ(engine.findGameByLabel("b"), shallowB);
    EXPECT_EQ(engine.findGameByLabel("a"), a);
    EXPECT_EQ(engine.findGameByLabel("none"), nullptr);
    // The root game takes part in the search and counts as a Game, so it is found before the games
    // below it.
    EXPECT_EQ(engine.findGameByType(engine::Game::staticClassInfo()), root());
    EXPECT_EQ(engine.findGameByType(engine::WindowGame::staticClassInfo()), deepB);
    EXPECT_EQ(engine.findGameByAddress(deepB), deepB);
    EXPECT_EQ(engine.findGameByAddress(nullptr), nullptr);

    // A game registered below a destroyed game is not found, though it is alive itself.
    a->destroy();
    named.label = "late";
    auto* late = spawn<engine::Game>(a, named);
    EXPECT_FALSE(late->isDestroyed());
    EXPECT_EQ(engine.findGameByLabel("late"), nullptr);
    // The search by address goes through the same walk and stops at the destroyed a, so even a
    // game whose address is known is not returned.
    EXPECT_EQ(engine.findGameByAddress(deepB), nullptr);
}

// ---------------------------------------------------------------------------------------------
// The render pass

// What a renderable records: a marker with its label, so that the stream shows who drew and in
// which order.
class MarkerRenderable : public engine::renderer::Renderable {
public:
    explicit MarkerRenderable(std::string label) : m_label(std::move(label)) {}
    void render(Engine& /*engine*/, engine::renderer::RenderBatch& batch) override {
        (void)batch.pushLabel(engine::renderer::Op_InsertDebugMarker, m_label);
    }

private:
    std::string m_label;
};

// A game that hands the engine renderables of its own in place of cameras.
class MarkerGame : public engine::Game {
public:
    // Hands out plain pointers while the game keeps the ownership, so the renderables must not be
    // removed before the frame that collected them is over. The base class is not called, so
    // cameras of this game would not show up.
    void collectRenderables(std::vector<engine::renderer::Renderable*>& list) override {
        for (const auto& renderable : renderables) {
            list.push_back(renderable.get());
        }
    }
    std::vector<std::unique_ptr<MarkerRenderable>> renderables;
};

class EngineRender : public kr::test::SceneFixture {
protected:
    struct Setup {
        const char* label;
        bool target;
        int priority;
        bool clears;
    };

    // The returned pointer stays valid when the vector grows, because the elements are held by
    // unique_ptr and only those pointers move.
    MarkerRenderable* add(MarkerGame* game, const Setup& setup) {
        auto renderable = std::make_unique<MarkerRenderable>(setup.label);
        if (setup.target) {
            renderable->m_render_target = std::make_shared<engine::RenderTarget>();
        }
        renderable->m_priority = setup.priority;
        renderable->m_clears_whole_screen = setup.clears;
        game->renderables.push_back(std::move(renderable));
        return game->renderables.back().get();
    }

    // A frame without its present, which would empty the batch.
    void renderFrame() {
        clock.advance(0.016);
        engine.frame();
    }

    // The labels of the renderables the last frame recorded, in order.
    std::vector<std::string> drawn() const {
        std::vector<std::string> labels;
        for (const auto& command : kr::test::commandsOf(*engine.getRenderBatch())) {
            labels.push_back(command.label());
        }
        return labels;
    }
};

TEST_F(EngineRender, TargetsFirstThenHigherPriorityAndScreensBehindAFullClearAreSkipped) {
    struct Case {
        const char* name;
        std::vector<Setup> renderables;
        std::vector<std::string> drawn;
    };
    // In the last case the targets come first by priority, t2 then t1, and the screens would
    // follow as s1 and s2. The clear of s2 covers all that s1 drew, so s1 is dropped. The clear of
    // t1 affects its own target only and hides no screen.
    const std::vector<Case> cases = {
        {"a later screen clear hides the earlier screen",
         {{"p10", false, 10, false}, {"p5", false, 5, true}},
         {"p5"}},
        {"an earlier clear hides nothing",
         {{"p10", false, 10, true}, {"p5", false, 5, false}},
         {"p10", "p5"}},
        {"render targets first", {{"screen", false, 100, false}, {"rtt", true, 0, false}}, {"rtt", "screen"}},
        {"equal keys keep their order",
         {{"a", false, 0, false}, {"b", false, 0, false}, {"c", false, 1, false}},
         {"c", "a", "b"}},
        {"targets are always drawn",
         {{"s1", false, 5, true}, {"t1", true, 1, true}, {"t2", true, 3, false}, {"s2", false, 1, true}},
         {"t2", "t1", "s2"}},
    };
    for (const Case& c : cases) {
        auto* game = spawn<MarkerGame>(root());
        for (const Setup& setup : c.renderables) {
            add(game, setup);
        }
        renderFrame();
        EXPECT_EQ(drawn(), c.drawn) << c.name;
        // Checked while the game is still alive, since the renderables go away with it.
        for (const auto& renderable : game->renderables) {
            if (renderable->m_render_target) {
                EXPECT_TRUE(renderable->m_render_target->m_rendered_this_frame) << c.name;
            }
        }
        // Destroying the game and running another frame clears the way for the next case. No
        // present came in between, so the empty result also shows that a frame records afresh and
        // does not add to the commands of the one before.
        game->destroy();
        renderFrame();
        EXPECT_TRUE(drawn().empty()) << c.name;
    }
    EXPECT_EQ(kr::test::RecordingRenderer::log().last_executed, engine.getRenderBatch());
}

TEST_F(EngineRender, HiddenGamesContributeNoRenderablesAndHiddenSubtreesNothingAtAll) {
    auto* outer = spawn<MarkerGame>(root());
    auto* inner = spawn<MarkerGame>(outer);
    add(outer, {"outer", false, 0, false});
    add(inner, {"inner", false, 0, false});
    renderFrame();
    EXPECT_EQ(drawn(), (std::vector<std::string>{"outer", "inner"}));
    // Hiding a game alone removes its own renderables but leaves the games below it visible.
    outer->setHidden(true);
    renderFrame();
    EXPECT_EQ(drawn(), (std::vector<std::string>{"inner"}));
    // Undone first, so that the last check depends on the recursive flag alone.
    outer->setHidden(false);
    outer->setHiddenRecursive(true);
    renderFrame();
    EXPECT_TRUE(drawn().empty());
}

// The engine on a real context: the renderer the factory picks for the context's version executes
// the camera's pass, and its clear reaches the framebuffer.
TEST(EngineOnGL, ACamerasClearReachesTheFramebuffer) {
    const auto context = kr::test::makeCurrentGLContext(48, 40);
    ASSERT_NE(context, nullptr);
    const auto info = os::display::currentGLInfo();
    ASSERT_TRUE(info.has_value());
    auto& device = engine::iPhoneDeviceInfo::instance();
    // The version has to be stored before created, where the renderer is chosen by it.
    device.set("opengl.version.major", info->version.major);
    timer::ManualClock clock(5.0);
    dbg::PrintCapture capture;
    Engine engine;
    // Matches the size of the context and is set before the camera is spawned, as a new camera
    // takes its default sizes from the view.
    engine.setViewSize({48, 40});
    engine.initialize();
    engine.created();
    EXPECT_TRUE(capture.contains("Engine::created - Installed renderer 'OpenGLES20Renderer'"));
    engine::ActorBase* scene =
        engine::ActorBase::spawnWithDefaults(engine.getRoot(), std::make_unique<engine::ActorBase>());
    auto* camera = engine::ActorBase::spawn(engine.getRoot(), std::make_unique<engine::OrthographicCamera>());
    camera->setWorldSize({48, 40});
    camera->setClippingPlanes({-1, 1});
    camera->setScene(scene);
    // Red differs from the engine's own black clear colour, so a red pixel can only come from the
    // camera's clear.
    camera->setClearColor({1, 0, 0, 1});
    camera->setClearColorOn(true);
    clock.advance(0.016);
    engine.frame();
    engine.presented();
    const os::display::Pixels pixels = os::display::readFramebuffer(0, 0, 48, 40);
    ASSERT_EQ(pixels.width, 48);
    // Two opposite corners and a point inside; (47, 39) is the last pixel of the 48 by 40 area, so
    // a clear that covers only part of it would be noticed.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{47, 39}, std::pair{20, 10}}) {
        const std::uint8_t* p = pixels.at(x, y);
        EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{255, 0, 0, 255}))
            << x << "," << y;
    }
    engine.destroy();
    // The setting is shared by the process, so it is removed before later tests choose a renderer.
    device.erase("opengl.version.major");
}

// ---------------------------------------------------------------------------------------------
// The engine's script table

class ScriptedEngine : public Engine {
    KR_CLASS(ScriptedEngine, Engine)
public:
    // Exists in this class only, so a script can call it only when the engine reaches it as a
    // ScriptedEngine and not as a plain Engine.
    [[nodiscard]] int kind() const { return 7; }
};

}  // namespace

// Stands at file scope, between two unnamed namespaces. The class is still found by its short
// name, as the members of an unnamed namespace are visible in the rest of the file.
KR_CLASS_IMPL(ScriptedEngine, engine::Engine, "test::ScriptedEngine")

namespace {

class EngineScripts : public kr::test::ScriptTables {
protected:
    void SetUp() override {
        // The base class goes first because the binders below need the Lua state L. The frames
        // method is bound for Engine only, so calling it on the derived class shows that its table
        // inherits from the base's.
        ScriptTables::SetUp();
        krlb::ClassBinder<Engine>(L, "Engine").method<&Engine::getFrameCount>("frames");
        krlb::ClassBinder<ScriptedEngine>(L, "ScriptedEngine").method<&ScriptedEngine::kind>("kind");
        // run returns the error text, so an empty string means success. The table is global, so
        // that the methods of a test can append to it and the test can read it back.
        ASSERT_EQ(run("calls = {}"), "");
    }

    kr::test::UseRecordingRenderer recording;
    timer::ManualClock clock{1.0};
};

TEST_F(EngineScripts, LifecycleCallsTheTableWithTheEngineAsItsMostDerivedClass) {
    ScriptedEngine engine;
    // Each method leaves one word in calls. The first also checks its arguments: kind proves the
    // class the engine is passed as, and the comparison proves that self is the very table that
    // was set.
    const krlb::Ref methods = table(R"({
        initialize = function(self, e) calls[#calls + 1] = 'initialize:' .. e:kind() .. ':' .. tostring(self == t) end,
        created = function(self, e) calls[#calls + 1] = 'created' end,
        suspend = function(self, e) calls[#calls + 1] = 'suspend' end,
        resume = function(self, e) calls[#calls + 1] = 'resume:' .. e:frames() end,
        destroy = function(self, e) calls[#calls + 1] = 'destroy' end,
    })");
    engine.setLua(methods);
    EXPECT_EQ(engine.getLua(), methods);
    engine.initialize();
    engine.created();
    engine.frame();
    engine.suspend();
    // Already suspended, so the script must not be called again; the expected text has a single
    // suspend.
    engine.suspend();
    engine.resume();
    engine.destroy();
    EXPECT_EQ(eval("return table.concat(calls, ' ')"), "initialize:7:true created suspend resume:1 destroy");
    // Destroy lets go of the table once its destroy method has been called, so the engine keeps no
    // reference into the script state.
    EXPECT_TRUE(engine.getLua().empty());
    EXPECT_TRUE(s_scriptErrors.empty());
}

TEST_F(EngineScripts, AFailingMethodIsReportedAndTheStepGoesOn) {
    Engine engine;
    // Two different troubles: a method that raises an error and an entry that is no function. Just
    // one error is expected, so the second is passed over without a report.
    engine.setLua(
        table("{ created = function() error('no addons today') end, initialize = 'not a function' }"));
    engine.initialize();
    engine.created();
    ASSERT_EQ(s_scriptErrors.size(), 1U);
    EXPECT_NE(s_scriptErrors[0].find("no addons today"), std::string::npos);
    // The root game and the renderer exist although created raised an error in the script, so a
    // script cannot stop the engine from starting.
    EXPECT_NE(engine.getRoot(), nullptr);
    EXPECT_NE(engine.getRenderer(), nullptr);
    engine.destroy();
}

}  // namespace

namespace {

// The script state's side of the engine's steps: the collector step after each present, a full
// collection when suspended, and a full collection and shutdown when destroyed.
class RecordingStrategy final : public engine::lua::LuaStateGarbageCollectionStrategy {
public:
    // Keeps only a reference, while the strategy itself is handed over to the script state. The
    // vector therefore has to live until the state has given the strategy up.
    explicit RecordingStrategy(std::vector<float>& steps) : m_steps(steps) {}
    void activate(engine::lua::LuaState& /*state*/) override {}
    void step(engine::lua::LuaState& /*state*/, float dt) override { m_steps.push_back(dt); }

private:
    std::vector<float>& m_steps;
};

// Lua reports its memory in two parts, whole kilobytes and the remaining bytes; 3 and 512 give
// 3.5. Without a state the result is 0.
double scriptMemoryKb() {
    lua_State* L = engine::lua::LuaState::instance().state();
    return L == nullptr ? 0.0 : lua_gc(L, LUA_GCCOUNT, 0) + lua_gc(L, LUA_GCCOUNTB, 0) / 1024.0;
}

TEST(EngineScriptState, StepsCollectsAndShutsTheStateDown) {
    timer::ManualClock clock(10.0);
    auto& state = engine::lua::LuaState::instance();
    ASSERT_TRUE(state.initialize(true));
    std::vector<float> steps;
    state.pushGarbageCollectionStrategy(std::make_unique<RecordingStrategy>(steps));

    Engine engine;
    engine.initialize();
    engine.created();
    // The first present comes 0.02 s after the engine was set up, which is the first step expected
    // below. The second follows after 5 s and is limited to 0.04.
    clock.advance(0.02);
    engine.frame();
    engine.presented();
    clock.advance(5.0);
    engine.presented();
    ASSERT_EQ(steps.size(), 2U);
    EXPECT_FLOAT_EQ(steps[0], 0.02F);
    EXPECT_FLOAT_EQ(steps[1], 0.04F);  // capped like the frame time

    // Garbage that the recording strategy never collects goes with the suspend's full collection.
    ASSERT_TRUE(state.executeString("local t = {} for i = 1, 20000 do t[i] = {i} end t = nil", 0));
    // Measured after the script has dropped its 20000 small tables but before anything collects
    // them. They take far more than the 100 KB demanded below, so small allocations during the
    // suspend cannot hide the drop.
    const double before = scriptMemoryKb();
    engine.suspend();
    EXPECT_LT(scriptMemoryKb(), before - 100.0);
    engine.resume();

    // Also shuts down the shared script state, so a later test that needs it has to initialize it
    // again. The recorded steps are no longer referenced after this.
    engine.destroy();
    EXPECT_FALSE(static_cast<bool>(state));
    EXPECT_EQ(state.state(), nullptr);
}

}  // namespace
