#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/ComponentHandle.h"
#include "engine/hydra/DefaultComponentSystem.h"
#include "engine/hydra/DynamicMessage.h"
#include "engine/hydra/GameObjectManager.h"
#include "engine/hydra/HeartbeatBehavior.h"
#include "engine/hydra/LuaBehavior.h"
#include "engine/hydra/LuaTableInitialData.h"
#include "engine/hydra/TimerComponent.h"
#include "engine/hydra/World.h"
#include "engine/hydra/WorldGlobal.h"
#include "engine/hydra/WorldRegistry.h"
#include "engine/memory/Mempool.h"
#include "engine/renderer/Renderable.h"
#include "engine/scene/actions/Action.h"
#include "tests/engine/hydra/HydraFixture.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/Python.h"

namespace kr::test {

// A system that hands out a component of the wrong class.
class LiarSystem : public TestSystem {
    KR_CLASS(LiarSystem, TestSystem)

    engine::hydra::Component* createComponent(const engine::casting::class_info& /*cls*/) override {
        return TestSystem::createComponent(Mute::staticClassInfo());
    }
};

}  // namespace kr::test

namespace kr::test {

// World globals: Score <- BonusScore, and Settings beside them.
class Score : public engine::hydra::WorldGlobal {
    KR_CLASS(Score, engine::hydra::WorldGlobal)
    int points = 0;
};
class BonusScore : public Score {
    KR_CLASS(BonusScore, Score)
};
class Settings : public engine::hydra::WorldGlobal {
    KR_CLASS(Settings, engine::hydra::WorldGlobal)
};

}  // namespace kr::test

KR_CLASS_IMPL(kr::test::LiarSystem, kr::test::TestSystem, "test::LiarSystem")
KR_CLASS_IMPL(kr::test::Score, engine::hydra::WorldGlobal, "test::Score")
KR_CLASS_METADATA(kr::test::Score, engine::hydra::ClassMetadata::forWorldGlobal<kr::test::Score>())
KR_CLASS_IMPL(kr::test::BonusScore, kr::test::Score, "test::BonusScore")
KR_CLASS_METADATA(kr::test::BonusScore, engine::hydra::ClassMetadata::forWorldGlobal<kr::test::BonusScore>())
KR_CLASS_IMPL(kr::test::Settings, engine::hydra::WorldGlobal, "test::Settings")
KR_CLASS_METADATA(kr::test::Settings, engine::hydra::ClassMetadata::forWorldGlobal<kr::test::Settings>())

namespace kr::test {
namespace {

using engine::hydra::GameObject;
using engine::hydra::GameObjectHandle;
using engine::hydra::World;

class WorldTest : public HydraTest {};

TEST_F(WorldTest, HandlesOfADestroyedWorldReadEmpty) {
    std::optional<World> gone;
    gone.emplace();
    gone->initialize();
    const GameObjectHandle handle = gone->createGameObject();
    const std::uint32_t id = gone->getRegistryId();
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle.getWorld(), &*gone);
    gone.reset();
    EXPECT_FALSE(handle);
    EXPECT_EQ(handle.getUnchecked(), nullptr);
    EXPECT_EQ(handle.getWorld(), nullptr);

    // A world made in the same place, with an object in the same slot and of the same serial.
    gone.emplace();
    gone->initialize();
    const GameObjectHandle successor = gone->createGameObject();
    EXPECT_EQ(successor.slot(), handle.slot());
    EXPECT_EQ(successor.serial(), handle.serial());
    EXPECT_NE(gone->getRegistryId(), id);
    EXPECT_FALSE(handle);
    EXPECT_TRUE(successor);
    EXPECT_EQ(engine::hydra::WorldRegistry::find(id), nullptr);
    EXPECT_EQ(engine::hydra::WorldRegistry::find(0), nullptr);
}

TEST_F(WorldTest, HandlesBeforeInitializeAndAfterDestroy) {
    World fresh;
    EXPECT_FALSE(fresh.createGameObject());
    EXPECT_FALSE(fresh.findGameObjectByLabel("x"));
    fresh.initialize();
    const GameObjectHandle handle = fresh.createGameObject();
    EXPECT_TRUE(handle);
    fresh.destroy();
    EXPECT_FALSE(handle);
}

TEST_F(WorldTest, SystemsFileTheirPhasesInOrderAndTakeOverClasses) {
    auto late = std::make_unique<TestSystem>();
    late->phases = {{10, 5}, {205, 1}, {10, 1}};
    auto later = std::make_unique<TestSystem>();
    later->phases = {{10, 5}, {199, 0}, {200, 0}};
    system->phases = {};
    TestSystem* lateSystem = static_cast<TestSystem*>(world.addComponentSystem(std::move(late)));
    TestSystem* laterSystem = static_cast<TestSystem*>(world.addComponentSystem(std::move(later)));
    EXPECT_EQ(lateSystem->getWorld(), &world);

    struct Expected {
        TestSystem* system;
        std::uint32_t phase;
        std::uint32_t priority;
    };
    const auto check = [](const std::vector<World::PhaseEntry>& got, const std::vector<Expected>& expected) {
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].system, expected[i].system) << i;
            EXPECT_EQ(got[i].phase, expected[i].phase) << i;
            EXPECT_EQ(got[i].priority, expected[i].priority) << i;
        }
    };
    check(world.getFixedPhases(),
          {{lateSystem, 10, 1}, {lateSystem, 10, 5}, {laterSystem, 10, 5}, {laterSystem, 199, 0}});
    check(world.getVariablePhases(), {{laterSystem, 200, 0}, {lateSystem, 205, 1}});

    EXPECT_EQ(world.getComponentSystem(TestSystem::staticClassInfo()), system);
    EXPECT_EQ(world.getComponentSystem(LiarSystem::staticClassInfo()), nullptr);
    Listener* listener = add(make());
    EXPECT_EQ(listener->getSystem(), laterSystem) << "the last system to report a class makes it";
    world.addComponentSystemTypeMapping(system, Listener::staticClassInfo());
    EXPECT_EQ(add(make())->getSystem(), system);
}

TEST_F(WorldTest, AComponentOfTheWrongClassIsRefused) {
    World liars;
    liars.initialize();
    auto* liar = static_cast<LiarSystem*>(liars.addComponentSystem(std::make_unique<LiarSystem>()));
    dbg::PrintCapture capture;
    EXPECT_EQ(liars.createGameObject().get()->addComponent<Listener>(), nullptr);
    EXPECT_TRUE(
        capture.contains("World::createComponent - WARNING - test::LiarSystem made a test::Mute when asked "
                         "for a test::Listener"));
    EXPECT_EQ(liar->live, 0);
}

TEST_F(WorldTest, ComponentsGoBeforeTheirObjects) {
    GameObject* kept = make();
    GameObject* doomed = make();
    Listener* removed = add(kept, "removed");
    add(doomed, "with object");
    kept->removeComponent(removed);
    doomed->destroy();
    EXPECT_EQ(world.getPendingDestructionCount(), 2U);
    EXPECT_EQ(kept->getComponentCount(), 1) << "linked until the flush";
    world.flushDestroyed();
    EXPECT_EQ(world.getPendingDestructionCount(), 0U);
    EXPECT_EQ(kept->getComponentCount(), 0);
    EXPECT_EQ(kept->firstComponent(), nullptr);
    EXPECT_EQ(system->live, 0);
    EXPECT_EQ(world.getGameObjectManager()->getAwaitingDeletionCount(), 0U);
}

TEST_F(WorldTest, TheDestructorFreesWhatIsStillPending) {
    auto doomed = std::make_unique<World>();
    doomed->initialize();
    auto* owned = static_cast<TestSystem*>(doomed->addComponentSystem(std::make_unique<TestSystem>()));
    const std::int32_t freedBefore = componentsFreed();
    GameObject* object = doomed->createGameObject().get();
    object->addComponent<Listener>();
    object->spawn().get()->addComponent<Mute>();
    object->addComponent<Listener>()->destroy();
    doomed->destroy();
    EXPECT_EQ(owned->live, 3) << "destroy marks; the destructor frees";
    doomed.reset();
    EXPECT_EQ(componentsFreed() - freedBefore, 3);
}

std::string format(const char* spec, double value) {
    char text[64];
    std::snprintf(text, sizeof text, spec, value);
    return text;
}

TraceSystem* addTrace(World& world, std::vector<engine::hydra::UpdatePhase> phases,
                      const std::string& name = {}) {
    auto trace = std::make_unique<TraceSystem>();
    trace->phases = std::move(phases);
    trace->name = name;
    return static_cast<TraceSystem*>(world.addComponentSystem(std::move(trace)));
}

std::size_t count(const Log& log, const std::string& entry) {
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), entry));
}

// The fixed-step loop replayed in Python from its definition: per frame, the steps taken, the
// step count, the accumulator and alpha (doubles) and the variable pass's dt and alpha (floats).
TEST_F(WorldTest, FixedStepsAndTheVariablePassFollowTheAccumulator) {
    TraceSystem* trace = addTrace(world, {{0, 0}, {200, 0}});
    const std::vector<std::string> frames = {"0.5",   "0.2",   "0.2", "0.016", "0.05", "0.25",
                                             "0.001", "0.034", "0.1", "0.01",  "1e-6", "3"};
    std::ostringstream got;
    for (const std::string& frame : frames) {
        hydraLog().clear();
        world.tick(std::stof(frame));
        got << count(hydraLog(), "u0") << ' ' << world.getGameFrame() << ' '
            << format("%.17g", world.getAccumulator()) << ' ' << format("%.17g", world.getAlpha()) << ' '
            << format("%.9g", trace->lastVariableDt) << ' ' << format("%.9g", trace->lastAlpha) << '\n';
    }
    std::string list;
    for (const std::string& frame : frames) {
        list += "'" + frame + "',";
    }
    const std::string expected = runPython(
        "import numpy as np\n"
        "f32 = np.float32\n"
        "dt = f32(1) / f32(30)\n"
        "acc, frame, prev = 0.0, 0, 0.0\n"
        "for s in [" +
        list +
        "]:\n"
        "    t0 = f32(s)\n"
        "    t = t0 if t0 < f32(0.2) else f32(0.2)\n"
        "    if frame == 0:\n"
        "        t, prev = dt, 1.0\n"
        "    acc += float(t)\n"
        "    n = 0\n"
        "    while acc >= float(dt):\n"
        "        frame += 1; acc -= float(dt); n += 1\n"
        "    alpha = acc / float(dt)\n"
        "    if n == 0:\n"
        "        vdt = float(dt) * (alpha - prev)\n"
        "    else:\n"
        "        vdt = float(dt) * alpha + float(dt * f32(n - 1)) + max(0.0, min(float(dt), float(dt) * (1.0 "
        "- prev)))\n"
        "    prev = alpha\n"
        "    print(n, frame, '%.17g' % acc, '%.17g' % alpha, '%.9g' % f32(vdt), '%.9g' % f32(alpha))\n");
    EXPECT_EQ(got.str(), expected);
    // The two cases stated outright: the first frame is one step with nothing left over, and
    // single-precision 0.2 s after it is five steps, just short of six.
    const std::string first = expected.substr(0, expected.find('\n'));
    EXPECT_EQ(first, "1 1 0 0 0 0");
    EXPECT_EQ(expected.substr(first.size() + 1, 4), "5 6 ");
}

TEST_F(WorldTest, NoStepWithoutTimeOrWhilePaused) {
    TraceSystem* trace = addTrace(world, {{0, 0}, {200, 0}});
    world.tick(0.5F);
    GameObject* doomed = nullptr;
    Listener* removed = add(make(), "removed");

    struct Case {
        const char* name;
        float frameTime;
        bool paused;
        std::uint32_t options;
        bool flushes;
    };
    const Case cases[] = {
        {"no time", 0.0F, false, World::kAllPauseOptions, true},
        {"negative time", -1.0F, false, World::kAllPauseOptions, true},
        {"NaN", std::numeric_limits<float>::quiet_NaN(), false, World::kAllPauseOptions, true},
        {"paused, flushing", 0.1F, true, World::kFlushWhilePaused, true},
        {"paused, not flushing", 0.1F, true, World::kActionsWhilePaused, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.setPaused(c.paused, c.options);
        doomed = make();
        doomed->destroy();
        removed->destroy();
        const std::size_t awaiting = world.getGameObjectManager()->getAwaitingDeletionCount();
        const double accumulator = world.getAccumulator();
        hydraLog().clear();
        world.tick(c.frameTime);
        EXPECT_EQ(world.getGameFrame(), 1U);
        EXPECT_EQ(world.getAccumulator(), accumulator);
        EXPECT_EQ(world.getGameTime(), static_cast<double>(world.getDt()));
        EXPECT_EQ(joined(hydraLog()), "") << "no phase, no variable pass";
        EXPECT_EQ(world.getGameObjectManager()->getAwaitingDeletionCount(), c.flushes ? 0U : awaiting);
        EXPECT_EQ(world.getPendingDestructionCount(), c.flushes ? 0U : 1U);
        world.flushDestroyed();
        removed = add(make(), "removed");
    }
    world.setPaused(false);
    world.tick(world.getDt());
    EXPECT_EQ(world.getGameFrame(), 2U) << "resuming goes on from where it stopped";
    EXPECT_EQ(trace->lastAlpha, 0.0F);
}

// The world's own actions run with the frame time, paused or not as the options say.
TEST_F(WorldTest, ActionsRunWhilePausedOnlyWhenAsked) {
    class Counting : public engine::actions::Action {
    public:
        explicit Counting(float* total) : m_total(total) {}
        void update(float dt) override { *m_total += dt; }
        [[nodiscard]] bool isFinished() const override { return false; }

    private:
        float* m_total;
    };
    float total = 0.0F;
    world.addAction(std::make_unique<Counting>(&total));
    world.tick(0.5F);
    EXPECT_FLOAT_EQ(total, 0.5F) << "unclamped";
    world.setPaused(true, World::kActionsWhilePaused);
    world.tick(0.25F);
    EXPECT_FLOAT_EQ(total, 0.75F);
    world.setPaused(true, World::kFlushWhilePaused);
    world.tick(0.25F);
    EXPECT_FLOAT_EQ(total, 0.75F);
    EXPECT_EQ(world.getGameFrame(), 1U);
}

TEST_F(WorldTest, TheStepRateCanOnlyChangeBeforeTheFirstStep) {
    world.setUpdatesPerSecond(0);
    world.setUpdatesPerSecond(-5);
    EXPECT_EQ(world.getDt(), 1.0F / 30.0F);
    world.setUpdatesPerSecond(60);
    EXPECT_EQ(world.getDt(), 1.0F / 60.0F);
    EXPECT_EQ(world.getOneOverDt(), 60.0F);
    world.tick(0.1F);
    world.setUpdatesPerSecond(10);
    EXPECT_EQ(world.getDt(), 1.0F / 60.0F);
    world.tick(0.11F);
    EXPECT_EQ(world.getGameFrame(), 7U) << "one first step, then six of 1/60 s in 0.11 s";
}

TEST_F(WorldTest, SystemsOfOnePhaseAndPriorityUpdateInTheOrderTheyWereAdded) {
    addTrace(world, {{10, 5}, {205, 1}}, "a");
    addTrace(world, {{10, 5}, {10, 1}, {205, 1}}, "b");
    addTrace(world, {{10, 5}, {204, 9}}, "c");
    world.tick(0.5F);
    EXPECT_EQ(joined(hydraLog()), "bu10 au10 bu10 cu10 cv204 av205 bv205");
}

TEST_F(WorldTest, ASystemAddedDuringAPhaseJoinsTheWalkWithoutRepeatingIt) {
    TraceSystem* first = addTrace(world, {{10, 0}, {30, 0}, {50, 0}}, "a");
    first->onPhase = [this](std::uint32_t phase) {
        if (phase == 30 && world.getComponentSystems().size() == 2) {
            // Files phases before, at and after the running one.
            addTrace(world, {{10, 0}, {30, 0}, {40, 0}}, "b");
        }
    };
    world.tick(0.5F);
    EXPECT_EQ(joined(hydraLog()), "au10 au30 bu30 bu40 au50");
}

// Each delay made from each point of the step, against ceil(delay / dt) in single precision.
TEST_F(WorldTest, ProcessingRequestsComeDueInTheStepsTheirDelaysGive) {
    const float dt = 1.0F / 30.0F;
    const std::vector<float> delays = {0.0F, 0.01F,     dt,    0.05F,
                                       0.1F, dt * 2.5F, 0.2F,  1.0F / 3.0F,
                                       1.0F, -1.0F,     -0.0F, std::numeric_limits<float>::quiet_NaN()};
    std::string list;
    for (const float d : delays) {
        list += "'" + format("%.9g", static_cast<double>(d)) + "',";
    }
    // The steps to wait for, per delay; a negative or NaN delay counts as none.
    const std::string waits = runPython(
        "import numpy as np\n"
        "f32 = np.float32\n"
        "dt = f32(1) / f32(30)\n"
        "for s in [" +
        list +
        "]:\n"
        "    d = f32(s)\n"
        "    d = d if d > 0 else f32(0)\n"
        "    print(int(np.ceil(d / dt)))\n");
    std::istringstream waitStream(waits);

    enum class Origin { Outside, EarlyPhase, LatePhase, Process };
    constexpr std::uint32_t kBefore = 3;  // steps taken before the request
    for (const float delay : delays) {
        std::uint32_t wait = 0;
        waitStream >> wait;
        for (const Origin origin :
             {Origin::Outside, Origin::EarlyPhase, Origin::LatePhase, Origin::Process}) {
            SCOPED_TRACE(testing::Message() << "delay " << delay << " origin " << static_cast<int>(origin));
            World w;
            w.initialize();
            TraceSystem* trace = addTrace(w, {{10, 0}, {100, 0}});
            GameObject* object = w.createGameObject().get();
            auto* probe = object->addComponent<Probe>();
            probe->name = "x";
            for (std::uint32_t i = 0; i < kBefore; ++i) {
                w.tick(w.getDt());
            }
            // The step in which the request is made, and the first step whose processing comes after it.
            std::uint32_t madeIn = kBefore;
            std::uint32_t firstPass = kBefore + 1;
            if (origin == Origin::Outside) {
                probe->requestProcessing(delay);
            } else if (origin == Origin::Process) {
                probe->requestProcessing(0.0F);
                probe->onProcess = [delay](Probe& self) {
                    self.onProcess = nullptr;
                    self.requestProcessing(delay);
                };
                madeIn = kBefore + 1;
                firstPass = kBefore + 2;
            } else {
                const std::uint32_t phase = origin == Origin::EarlyPhase ? 10 : 100;
                trace->onPhase = [&w, probe, phase, delay](std::uint32_t running) {
                    if (running == phase && w.getGameFrame() == kBefore + 1) {
                        probe->requestProcessing(delay);
                    }
                };
                madeIn = kBefore + 1;
                firstPass = origin == Origin::EarlyPhase ? kBefore + 1 : kBefore + 2;
            }
            hydraLog().clear();
            for (int i = 0; i < 60; ++i) {
                w.tick(w.getDt());
            }
            Log processed;
            for (const std::string& entry : hydraLog()) {
                if (entry.rfind("p:", 0) == 0) {
                    processed.push_back(entry);
                }
            }
            const std::uint32_t expected = std::max(madeIn + wait, firstPass);
            Log wanted = {"p:x@" + std::to_string(expected)};
            if (origin == Origin::Process) {
                wanted.insert(wanted.begin(), "p:x@" + std::to_string(kBefore + 1));
            }
            EXPECT_EQ(processed, wanted);
        }
    }
}

TEST_F(WorldTest, RequestsAreReplacedDroppedWithTheirComponentAndNeverDueBeyondTheCounter) {
    world.tick(0.5F);
    auto* replaced = add<Listener>(make(), "replaced");
    replaced->requestProcessing(1.0F);
    replaced->requestProcessing(0.0F);
    EXPECT_EQ(world.getProcessingDueFrame(replaced), 1U);

    auto* doomed = add<Listener>(make(), "doomed");
    doomed->requestProcessing(0.0F);
    doomed->destroy();
    EXPECT_EQ(world.getProcessingDueFrame(doomed), std::nullopt) << "dropped with its component";
    doomed->requestProcessing(0.0F);
    EXPECT_EQ(world.getProcessingDueFrame(doomed), std::nullopt) << "a destroyed component asks for nothing";

    for (const float never : {1e30F, std::numeric_limits<float>::infinity()}) {
        auto* late = add<Listener>(make());
        late->requestProcessing(never);
        EXPECT_EQ(world.getProcessingDueFrame(late), std::numeric_limits<std::uint32_t>::max());
    }

    World other;
    other.initialize();
    other.addComponentSystem(std::make_unique<TestSystem>());
    dbg::PrintCapture capture;
    other.requestProcessing(replaced, 0.0F);
    EXPECT_EQ(other.getProcessingDueFrame(replaced), std::nullopt);
    EXPECT_TRUE(capture.contains("World::requestProcessing - WARNING - component " +
                                 std::to_string(replaced->id()) + " belongs to another world"));
}

TEST_F(WorldTest, AComponentDestroyedBeforeItsTurnIsNotProcessed) {
    addTrace(world, {});
    auto* first = make()->addComponent<Probe>();
    auto* second = make()->addComponent<Probe>();
    GameObject* third = make();
    auto* withObject = third->addComponent<Probe>();
    first->name = "first";
    second->name = "second";
    withObject->name = "third";
    // Within one step, the first destroys the second outright and the third with its object.
    first->onProcess = [second, third](Probe&) {
        second->destroy();
        third->destroy();
    };
    first->requestProcessing(0.0F);
    second->requestProcessing(0.0F);
    withObject->requestProcessing(0.0F);
    world.tick(0.5F);
    Log sorted = hydraLog();
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(joined(sorted), "free:second free:third p:first@1");
}

TEST_F(WorldTest, GlobalsAreMadeOnceAndFoundThroughTheirBaseClasses) {
    auto* bonus = world.getGlobal<BonusScore>();
    ASSERT_NE(bonus, nullptr);
    EXPECT_EQ(world.getGlobal<Score>(), bonus) << "a subclass answers for its base";
    EXPECT_EQ(world.getGlobal<BonusScore>(), bonus);
    auto* settings = world.getGlobal<Settings>();
    ASSERT_NE(settings, nullptr);
    EXPECT_NE(static_cast<void*>(settings), static_cast<void*>(bonus));
    EXPECT_EQ(world.getGlobal<Score>(), bonus) << "found again past the cache";
    EXPECT_EQ(world.getGlobal<engine::hydra::WorldGlobal>(), bonus) << "the first global of the family";

    World fresh;
    EXPECT_EQ(fresh.getGlobal<Score>()->classInfo().m_name, std::string("test::Score"));
    EXPECT_EQ(fresh.getGlobal<BonusScore>()->classInfo().m_name, std::string("test::BonusScore"))
        << "a base's global does not answer for a subclass";

    dbg::PrintCapture capture;
    World plain;
    EXPECT_EQ(plain.getGlobal<engine::hydra::WorldGlobal>(), nullptr);
    EXPECT_EQ(plain.getGlobal(Listener::staticClassInfo()), nullptr);
    EXPECT_TRUE(capture.contains(
        "World::getGlobal - WARNING - engine::hydra::WorldGlobal is no world global class that can be made"));
}

TEST_F(WorldTest, WorldMessagesGoToTheSystemsUntilOneConsumesThem) {
    addTrace(world, {}, "a");
    TraceSystem* b = addTrace(world, {}, "b");
    addTrace(world, {}, "c");
    Ping ping;
    EXPECT_FALSE(world.sendMessage(&ping));
    EXPECT_EQ(joined(hydraLog()), "msg:a msg:b msg:c");
    hydraLog().clear();
    b->consumes = true;
    EXPECT_TRUE(world.sendMessage(&ping));
    EXPECT_EQ(joined(hydraLog()), "msg:a msg:b");
}

// A renderable that notes when the engine asks it to draw.
class NotedRenderable : public engine::renderer::Renderable {
public:
    void render(engine::Engine& /*engine*/, engine::renderer::RenderBatch& /*batch*/) override {
        hydraLog().push_back("drawn");
    }
};

class CameraSystem : public TraceSystem {
public:
    bool collectCameraRenderables(std::vector<engine::renderer::Renderable*>& list) override {
        hydraLog().push_back("cameras:" + name);
        list.push_back(&renderable);
        return true;
    }
    NotedRenderable renderable;
};

class WorldInTheEngine : public SceneFixture {};

TEST_F(WorldInTheEngine, StepsWithTheGameTreeAndDrawsTheCamerasOfItsFirstCameraSystem) {
    hydraLog().clear();
    auto* world = spawn<World>(root());
    addTrace(*world, {{0, 0}}, "plain");
    auto first = std::make_unique<CameraSystem>();
    first->name = "first";
    world->addComponentSystem(std::move(first));
    auto second = std::make_unique<CameraSystem>();
    second->name = "second";
    world->addComponentSystem(std::move(second));
    world->setDeltaTimeFactor(0.5F);
    ASSERT_NE(world->getComponentSystem<engine::hydra::DefaultComponentSystem>(), nullptr)
        << "spawning creates the world";
    step(0.04);  // the engine's cap; the first frame is one step anyway
    step(0.04);
    EXPECT_EQ(joined(hydraLog()), "plainu0 cameras:first drawn cameras:first drawn");
    EXPECT_EQ(world->getGameFrame(), 1U) << "0.02 s of world time after the first step";
    EXPECT_NEAR(world->getAccumulator(), 0.02, 1e-6);
    world->destroy();
    step(0.04);
}

TEST_F(WorldTest, ThePoolGrowsPastItsFirstArenaAndAnEmptyPoolRefusesPolitely) {
    auto* defaults = static_cast<engine::hydra::DefaultComponentSystem*>(
        world.addComponentSystem(std::make_unique<engine::hydra::DefaultComponentSystem>()));
    defaults->addComponentType<engine::hydra::LuaBehavior>();
    const std::size_t before = mempool_footprint(world.getPool());
    std::size_t made = 0;
    for (int i = 0; i < 6000; ++i) {
        GameObject* object = world.createGameObject().get();
        if (object != nullptr && object->addComponent<engine::hydra::LuaBehavior>() != nullptr) {
            ++made;
        }
    }
    EXPECT_EQ(made, 6000U);
    EXPECT_GT(mempool_footprint(world.getPool()), before);
    EXPECT_GT(mempool_footprint(world.getPool()), World::kPoolBytes);

    // A system whose world has no pool makes nothing and says so.
    engine::hydra::DefaultComponentSystem lone;
    lone.addComponentType<engine::hydra::LuaBehavior>();
    const engine::MempoolPtr none;
    lone.attach(&none);
    dbg::PrintCapture capture;
    EXPECT_EQ(lone.createComponent(engine::hydra::LuaBehavior::staticClassInfo()), nullptr);
    EXPECT_TRUE(
        capture.contains("DefaultComponentSystem::createComponent - WARNING - the world has no memory "
                         "pool; no engine::hydra::LuaBehavior made"));
}

// Scripted worlds: the hooks, world messages to the script, and a world destroyed from a script.
class ScriptedWorld : public ScriptedWorldTest {};

TEST_F(ScriptedWorld, AStepRunsItsPhaseBandsInOrder) {
    TraceSystem* trace = addTrace(
        *world,
        {{255, 0}, {0, 0}, {120, 0}, {94, 0}, {205, 0}, {95, 0}, {199, 0}, {119, 0}, {200, 0}, {204, 0}});
    world->setLua(table(R"({
        tick = function(self, w, dt) note(string.format('tick:%d:%.6f', w:frame(), dt)) end,
        variable_tick = function(self, w, dt, alpha) note(string.format('vtick:%.6f:%.6f', dt, alpha)) end,
    })"));
    GameObject* object = make();
    auto* a = object->addComponent<Probe>();
    auto* b = object->addComponent<Probe>();
    a->name = "a";
    b->name = "b";
    a->requestProcessing(0.0F);
    trace->onPhase = [b](std::uint32_t phase) {
        if (phase == 120) {
            b->destroy();
        }
    };
    world->tick(0.5F);
    EXPECT_EQ(joined(hydraLog()),
              "u0 u94 p:a@1 u95 u119 tick:1:0.033333 u120 u199 free:b v200 v204 vtick:0.000000:0.000000 v205 "
              "v255");
    EXPECT_TRUE(s_scriptErrors.empty());
}

TEST_F(ScriptedWorld, HookErrorsAreReportedAndTheStepGoesOn) {
    addTrace(*world, {{150, 0}, {250, 0}});
    world->setLua(table(R"({
        tick = function(self, w, dt) error('tick failed') end,
        variable_tick = 'not a function',
    })"));
    world->tick(0.5F);
    world->tick(world->getDt());
    EXPECT_EQ(joined(hydraLog()), "u150 v250 u150 v250");
    ASSERT_EQ(s_scriptErrors.size(), 2U);
    EXPECT_NE(s_scriptErrors[0].find("tick failed"), std::string::npos);
}

TEST_F(ScriptedWorld, WorldMessagesReachTheScriptAndStillEveryInterestedSystem) {
    addTrace(*world, {}, "a");
    addTrace(*world, {}, "b");
    world->setLua(table(R"({
        receiveMessage = function(self, w, m)
            if type(m) == 'table' then note('script:' .. m.text) else note('script:' .. type(m)) end
            return true
        end,
    })"));
    Ping ping;
    EXPECT_FALSE(world->sendMessage(&ping));
    engine::hydra::DynamicMessage dynamic(table("{ text = 'hello' }"));
    EXPECT_FALSE(world->sendMessage(&dynamic));
    EXPECT_EQ(joined(hydraLog()), "script:userdata msg:a msg:b script:hello msg:a msg:b");
    EXPECT_TRUE(s_scriptErrors.empty());
}

TEST_F(ScriptedWorld, AWorldDestroyedInsideItsStepEndsIt) {
    TraceSystem* trace = addTrace(*world, {{10, 0}, {150, 0}, {210, 0}});
    GameObject* object = make("holder");
    const engine::hydra::LuaTableInitialData data(table(R"({
        attached = function(self, b) b:addTrigger(0, function() note('trigger'); b:destroyWorld() end) end,
        detached = function(self, b) note('detached'); note(tostring(b:spawnBehavior('late', {}))) end,
    })"));
    object->addComponent<engine::hydra::LuaBehavior>(&data);
    auto* later = make()->addComponent<Probe>();
    later->name = "later";
    later->requestProcessing(0.0F);
    world->tick(0.5F);
    world->tick(0.5F);
    EXPECT_EQ(joined(hydraLog()), "u10 trigger detached false free:later");
    EXPECT_TRUE(world->isDestroyed());
    EXPECT_EQ(world->getPendingDestructionCount(), 0U) << "what was pending is freed all the same";
    EXPECT_EQ(trace->lastVariableDt, -1.0F) << "no variable pass";
    EXPECT_TRUE(s_scriptErrors.empty());
}

}  // namespace
}  // namespace kr::test
