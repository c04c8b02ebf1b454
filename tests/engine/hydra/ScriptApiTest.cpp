// Scripts driving worlds, objects, messages, components, transforms and tasks end to end.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Watched.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObjectManager.h"
#include "engine/hydra/RotateTask.h"
#include "engine/hydra/Task.h"
#include "engine/hydra/TaskComponentSystem.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/WorldGlobal.h"
#include "krlb/Stack.h"
#include "krlb/TraceCompiler.h"
#include "tests/engine/hydra/BindingFixture.h"
#include "tests/support/Python.h"

namespace kr::test {

// A world global with a factory, and one of its subclasses.
class Tally : public engine::hydra::WorldGlobal {
    KR_CLASS(Tally, engine::hydra::WorldGlobal)
};
class BigTally : public Tally {
    KR_CLASS(BigTally, Tally)
};

}  // namespace kr::test

KR_CLASS_IMPL(kr::test::Tally, engine::hydra::WorldGlobal, "test::Tally")
KR_CLASS_METADATA(kr::test::Tally, engine::hydra::ClassMetadata::forWorldGlobal<kr::test::Tally>())
KR_CLASS_IMPL(kr::test::BigTally, kr::test::Tally, "test::BigTally")
KR_CLASS_METADATA(kr::test::BigTally, engine::hydra::ClassMetadata::forWorldGlobal<kr::test::BigTally>())

namespace kr::test {
namespace {

using ScriptApiTest = BindingTest;

// Pushes the address of the class info, not a copy, so that a script can name a class of this test
// as it names a bound one with `X.class_info()`. The name holds for the VM's lifetime, so `cls`
// must live as long; the callers pass static class infos.
void setClassGlobal(lua_State* L, const engine::casting::class_info& cls, const char* name) {
    krlb::push(L, &cls);
    lua_setglobal(L, name);
}

// Returns a reference into the object that the script value stands for. Popping the stack does not
// end the object, because the global still refers to it; the reference must not be used once that
// global is cleared and the garbage collected.
template <class T>
const T& objectOf(lua_State* L, const char* name) {
    lua_getglobal(L, name);
    const T* const object = &krlb::check<const T&>(L, -1);
    lua_pop(L, 1);
    return *object;
}

// The task that the global `name` holds, as a pointer that reads null once the task is gone.
engine::Watched<engine::hydra::Task> watchedTask(lua_State* L, const char* name) {
    lua_getglobal(L, name);
    engine::Watched<engine::hydra::Task> task(&krlb::check<engine::hydra::Task&>(L, -1));
    // The stack slot has to go as well: a value left there would keep the task reachable, and a
    // later collection could not show whether the script value was its last holder.
    lua_pop(L, 1);
    return task;
}

// The subclass is asked for first on purpose. The later request for the base class then finds the
// BigTally already made and returns it, so `base == big`, while another world makes an instance of
// its own.
TEST_F(ScriptApiTest, GlobalsAreMadeOncePerClass) {
    setClassGlobal(L, Tally::staticClassInfo(), "TallyClass");
    setClassGlobal(L, BigTally::staticClassInfo(), "BigTallyClass");
    ASSERT_EQ(run("big = world:globals(BigTallyClass); again = world:globals(BigTallyClass); "
                  "base = world:globals(TallyClass); other = newWorld():globals(BigTallyClass)"),
              "");
    EXPECT_EQ(eval("return tostring(big == again) .. tostring(base == big) .. tostring(other == big)"),
              "truetruefalse");
    // `other` lives in the world made by newWorld(), so dropping that world must turn the value
    // the script still holds into one that reads as destroyed.
    ASSERT_EQ(run("dropWorlds()"), "");
    EXPECT_NE(run("return WorldGlobal.fast_cast(other)").find("destroyed"), std::string::npos);
}

TEST_F(ScriptApiTest, FindingByLabelRaisesWhereTheSearchGaveUp) {
    // A pattern whose look-aheads nest and stay open all along a label too long for the search's
    // tables: the search gives up, and the script gets an error rather than an empty answer.
    ASSERT_EQ(run("g = world:createGameObject(); g.label = string.rep('a', 2 * 1024 * 1024); "
                  "h = world:createGameObject(); h.label = 'aab'"),
              "");
    EXPECT_EQ(run("found = world:findAllGameObjectsByLabelRegex('a*(?:a*(?:a*b))')"),
              "test:1: World:findAllGameObjectsByLabelRegex - the search gave up on a label; no answer");
    // Patterns it can decide on answer as before.
    EXPECT_EQ(eval("return #world:findAllGameObjectsByLabelRegex('a*b')"), "1");
}

// Handles are compared by the object they name, and look it up again at each use. So `b`, built
// separately from `a`, equals it, and the two stay equal after the object is destroyed, when
// `valid` has turned false.
TEST_F(ScriptApiTest, HandlesResolveAnewAndCompareByObject) {
    // The loop destroys `e3` while the iterator stands on `c`. The iterator has to cope with a
    // sibling that goes away before it gets there, so two of the three children end up in `kids`.
    ASSERT_EQ(run(R"(
        e = GameObjectHandle()
        a = world:createGameObject(); a.label = "hero"
        b = GameObjectHandle(a)
        c = a:spawn(); d = a:spawn(); e3 = a:spawn(); c.label = "hero2"
        found = world:findAllGameObjectsByLabelRegex("hero")
        kids = {}
        for child in a:children() do kids[#kids + 1] = child.id; if child == c then e3:destroy() end end
    )"),
              "");
    // An empty handle answers plain queries with neutral values instead of raising: not valid,
    // destroyed, id 0, an empty label and no components. Asking it for a child iterator does
    // raise, as the next check shows.
    EXPECT_EQ(
        eval("return tostring(e.valid) .. tostring(e:isDestroyed()) .. e.id .. '[' .. e.label .. ']' .. "
             "#e:getAllComponents(LuaBehavior.class_info())"),
        "falsetrue0[]0");
    EXPECT_EQ(run("e:children()"), "test:1: GameObjectHandle is not valid, cannot provide child iterator");
    EXPECT_EQ(eval("return tostring(a == b) .. tostring(a < c) .. tostring(c < a)"), "truetruefalse");
    EXPECT_EQ(eval("return #found .. found[1].label"), "1hero") << "whole labels only";
    EXPECT_EQ(eval("return #kids"), "2") << "a destroyed child ahead is skipped";
    EXPECT_EQ(eval("return world:findGameObjectByLabel('hero2') == c"), "true");
    // The iterator is made before its parent is destroyed and advanced after it, so the failure
    // has to come from the increment and not from children().
    ASSERT_EQ(run("it = a:children(); a:destroy()"), "");
    EXPECT_EQ(run("it()"), "test:1: GameObjectHandle is not valid, cannot increment child iterator");
    EXPECT_EQ(eval("return tostring(a == b) .. tostring(a.valid) .. tostring(a:getOwner().valid)"),
              "truefalsefalse");
    EXPECT_NE(run("GameObjectHandle(5)").find("no matching overloaded function"), std::string::npos);
    // Layers are bit masks: 5 with 8 added is 13, and taking away 1 leaves 12, which has bit 4 but
    // not bit 1. The last call returns the 2 it was given, not the combined 14; `o.layer` was read
    // before that call, so it still shows 12.
    EXPECT_EQ(eval("local o = world:createGameObject(); o.layer = 5; o:addLayer(8); o:removeLayer(1); "
                   "return o.layer .. tostring(o:hasLayer(4)) .. tostring(o:hasLayer(1)) .. o:addLayer(2)"),
              "12truefalse2");
}

TEST_F(ScriptApiTest, ComponentsMessagesAndKeptReferences) {
    // sendMessage stays on the object, while broadcastMessage also goes down to its children. So
    // "one" is noted once, and "two" reaches `b` first and then the child's behaviour, which notes
    // "child".
    ASSERT_EQ(run(R"(
        o = world:createGameObject(); child = o:spawn()
        got = {}
        b = o:addComponent(LuaBehavior.class_info(), {onDynamicMessage = function(t, m) got[#got + 1] = m.text end})
        cb = child:addComponent(LuaBehavior.class_info(), {onDynamicMessage = function(t, m) got[#got + 1] = "child" end})
        o:sendMessage({text = "one"}); o:broadcastMessage({text = "two"})
        h = ComponentHandle(b)
        t1 = o.tasks; t2 = o.tasks
        tr = o.transform
    )"),
              "");
    EXPECT_EQ(eval("return table.concat(got, ',')"), "one,two,child");
    EXPECT_EQ(eval("return tostring(t1 == t2) .. tostring(tr == o.transform) .. tostring(h:get() == b)"),
              "truetruetrue");
    EXPECT_EQ(eval("return b:getGameObject() == o and b:getWorld() == world"), "true");
    // The error names LuaBehavior although the value came from a cast to Behavior, so the cast
    // value still knows the object's own class after the object is gone.
    ASSERT_EQ(run("cast = Behavior.fast_cast(cb); child:destroy()"), "");
    EXPECT_NE(run("cast:isDestroyed()").find("got destroyed LuaBehavior"), std::string::npos)
        << "a cast keeps the component's handle";
    EXPECT_EQ(eval("return o:addComponent(World.class_info())"), "nil") << "not a component class";
    EXPECT_EQ(eval("return world:addComponentSystem(WorldGlobal.class_info())"), "nil");
    EXPECT_EQ(eval("return world:globals(WorldGlobal.class_info())"), "nil") << "no factory";
    // Removal takes effect at once for handles and lookups: `h:get()` gives nil, where the direct
    // value `b` raises when it is used.
    ASSERT_EQ(run("o:removeComponent(LuaBehavior.class_info())"), "");
    EXPECT_EQ(eval("return tostring(h:get()) .. tostring(o:getComponent(LuaBehavior.class_info()))"),
              "nilnil");
    const std::string kept = run("b:destroy()");
    EXPECT_NE(kept.find("got destroyed LuaBehavior"), std::string::npos) << kept;
    // The step lets the removed component be freed. The read after it must still fail with an
    // error and not touch the freed object, so `b` is checked on both sides of the step.
    steps(1);
    EXPECT_NE(run("return b.lua").find("destroyed"), std::string::npos);
    // addTrigger takes the number 5 as a callback without complaint and gives it id 2 like the
    // others. One step of about 0.033 s passes the 0.01 s delay, so the triggers come due
    // together, and the bad one must not keep the third from firing.
    ASSERT_EQ(run("timer = o:addComponent(TimerComponent.class_info()); "
                  "ids = {timer:addTrigger(0.01, function() note('fired') end), timer:addTrigger(0.01, 5), "
                  "timer:addTrigger(0.01, function() note('still') end)}"),
              "");
    EXPECT_EQ(eval("return table.concat(ids, ',')"), "1,2,3");
    steps(2);
    EXPECT_EQ(joined(hydraLog()), "fired still");
    ASSERT_EQ(s_scriptErrors.size(), 1U) << "the number is reported when it comes due";
    // A negative frequency is stored as 0, which `a` reads back before 0.5 is set. start() returns
    // the behaviour itself, so that calls can be chained.
    ASSERT_EQ(run("hb = o:addComponent(HeartbeatBehavior.class_info()); hb.frequency = -1; a = hb.frequency; "
                  "hb.frequency = 0.5"),
              "");
    EXPECT_EQ(eval("return a .. ',' .. hb.frequency .. ',' .. tostring(hb:start() == hb)"), "0,0.5,true");
}

// An object reached by any route is one script value, and every copy of it reads as destroyed at the
// same moment: a component from its removal (its memory waits for the flush), the hooks' `self`
// included.
TEST_F(ScriptApiTest, EachObjectIsOneValueByEveryRoute) {
    setClassGlobal(L, Tally::staticClassInfo(), "TallyClass");
    // `same` compares with rawequal, which passes by any __eq metamethod: the routes must give the
    // identical Lua value, not merely an equal one. Both helpers return the name on success and
    // the number of the offending route on failure, so a failed expectation tells which route
    // broke.
    ASSERT_EQ(run(R"(
        o = world:createGameObject()
        b = o:addComponent(LuaBehavior.class_info(), {
            attached = function(t, self) hooked = self end,
            detached = function(t, self) detachedSelf = self; liveWhileDetaching = not self:_isDestroyed() end,
        })
        defaults = world:getComponentSystem(DefaultComponentSystem.class_info())
        routes = {
            behaviour = {b, o:getComponent(LuaBehavior.class_info()), o:getAllComponents(LuaBehavior.class_info())[1],
                         ComponentHandle(b):get(), Behavior.fast_cast(b), hooked},
            transform = {o.transform, o.transform, o:getComponent(TransformComponent.class_info())},
            tasks = {o.tasks, o.tasks, o:getComponent(TaskComponent.class_info())},
            world = {world, o:getWorld(), b:getWorld(), defaults:getWorld()},
            system = {defaults, world:getComponentSystem(DefaultComponentSystem.class_info())},
            global = {world:globals(TallyClass), world:globals(TallyClass)},
        }
        function same(name)
            local values = routes[name]
            for i = 2, #values do
                if not rawequal(values[1], values[i]) then return name .. ' differs by route ' .. i end
            end
            return name
        end
        function destroyed(name)
            local values = routes[name]
            for i = 1, #values do
                if not values[i]:_isDestroyed() then return name .. ' lives by route ' .. i end
            end
            return name .. ' destroyed'
        end
    )"),
              "");
    for (const char* name : {"behaviour", "transform", "tasks", "world", "system", "global"}) {
        EXPECT_EQ(eval(std::string("return same('") + name + "')"), name);
    }
    // The behaviour goes first, while its object lives on, so its destroyed state cannot come from
    // the object's. Inside the `detached` hook it still reads as live; by the time removeComponent
    // returns, all the values in its route list read as destroyed.
    ASSERT_EQ(run("o:removeComponent(LuaBehavior.class_info())"), "");
    EXPECT_EQ(eval("return destroyed('behaviour')"), "behaviour destroyed");
    EXPECT_EQ(eval("return tostring(rawequal(detachedSelf, b)) .. tostring(liveWhileDetaching)"), "truetrue");
    EXPECT_EQ(world->getPendingDestructionCount(), 1U) << "destroyed before its memory goes";
    ASSERT_EQ(run("o:destroy()"), "");
    EXPECT_EQ(eval("return destroyed('transform') .. ', ' .. destroyed('tasks')"),
              "transform destroyed, tasks destroyed");
    // The world is freed from the C++ side while scripts still hold it, its system and its global.
    // None of these values keeps it alive, and they must notice its end without reading its
    // memory.
    world.reset();
    EXPECT_EQ(eval("return destroyed('world') .. ', ' .. destroyed('system') .. ', ' .. destroyed('global')"),
              "world destroyed, system destroyed, global destroyed");
}

TEST_F(ScriptApiTest, BehaviourPropertiesAndRegisteredClasses) {
    // The three listeners differ in what was done to `on_destroy`: never set, set to a function,
    // and set to nil. The first and the last both read back as nil, yet they behave differently
    // when the object is destroyed.
    ASSERT_EQ(run(R"(
        world:getComponentSystem(DefaultComponentSystem.class_info()):addComponentType(DestructionListenerBehavior.class_info(), 16)
        o = world:createGameObject()
        never = o:addComponent(DestructionListenerBehavior.class_info())
        named = o:addComponent(DestructionListenerBehavior.class_info())
        cleared = o:addComponent(DestructionListenerBehavior.class_info())
        named.on_destroy = function() note('gone') end
        cleared.on_destroy = nil
        before = tostring(never.on_destroy) .. tostring(cleared.on_destroy)
        lb = o:addComponent(LuaBehavior.class_info()); lb.lua = {x = 1}; x = lb.lua.x
        o.layer = "6"
    )"),
              "");
    // The trailing 16 is two values side by side: 1 from the table kept in `lb.lua`, and 6 from
    // the layer, which was assigned as the string "6" and converted to a number.
    EXPECT_EQ(eval("return before .. x .. o.layer"), "nilnil16");
    EXPECT_NE(run("world:getComponentSystem(DefaultComponentSystem.class_info()):addComponentType(5)")
                  .find("no matching overloaded function"),
              std::string::npos);
    // The handle's constructor takes a component alone. A surplus argument makes the overload fail
    // to match instead of being dropped, as a plain Lua function would do.
    EXPECT_NE(run("ComponentHandle(Component.fast_cast(world:createGameObject().transform), 1)")
                  .find("no matching overloaded function"),
              std::string::npos);
    // Clearing here makes the count below cover the destruction alone. The listener that was never
    // set stays silent, the function notes "gone", and the one assigned nil is called and reports
    // an error.
    s_scriptErrors.clear();
    ASSERT_EQ(run("o:destroy()"), "");
    EXPECT_EQ(joined(hydraLog()), "gone");
    EXPECT_EQ(s_scriptErrors.size(), 1U) << "only the callback set to nil fails";
}

TEST_F(ScriptApiTest, WorldsFromScriptsAndKeptSystems) {
    // The new world is held by no script variable; `s` is a value of its system only. getWorld()
    // therefore works until dropWorlds() and raises afterwards, naming the system's class.
    ASSERT_EQ(run("s = newWorld():getComponentSystem(DefaultComponentSystem.class_info())"), "");
    EXPECT_EQ(eval("return s:getWorld() ~= nil"), "true");
    ASSERT_EQ(run("dropWorlds()"), "");
    EXPECT_NE(run("s:getWorld()").find("got destroyed DefaultComponentSystem"), std::string::npos);
    // The step is the float nearest to 1/30. Widened to a double and printed with Lua's 14
    // significant digits, it shows as 0.033333335071802 and not as 0.033333333333333.
    EXPECT_EQ(eval("local w = World(); return w.game_frame .. ',' .. w.dt"), "0,0.033333335071802");
    // The world made by World() is unreachable by now. Collecting it before the steps shows that
    // its end leaves the fixture's world alone, which then counts its own three frames.
    collect();
    steps(3);
    EXPECT_EQ(eval("return world.game_frame"), "3");
    // Three steps of 1/30 s add up to 0.1 s, but in floating point, hence the tolerance instead of
    // an exact comparison.
    EXPECT_EQ(eval("return math.abs(world.game_time - 0.1) < 1e-6"), "true");
    EXPECT_EQ(run("world:sendMessage({kind = 1}); world:broadcastMessageToAllGameObjects({kind = 2})"), "");
}

// A script's chain of objects far deeper than a recursion could go on the native stack, with
// transforms along it: read at its bottom, destroyed from its top and freed at the next step.
TEST_F(ScriptApiTest, AChainOfAnyDepthIsDestroyedWhole) {
    // Each object sits one unit along x from its parent, so the world position at the bottom is
    // the sum over the whole chain. 200,000 is far below 2^24, up to which a float holds whole
    // numbers exactly, so the text can be compared without a tolerance.
    ASSERT_EQ(run(R"(
        top = world:createGameObject()
        bottom = top
        for i = 1, 200000 do
            bottom = bottom:spawn()
            bottom.transform.position = v3f(1, 0, 0)
        end
        x = bottom.transform:getWorldPosition().x
        top:destroy()
    )"),
              "");
    EXPECT_EQ(eval("return x"), "200000");
    // Read before any step: destroying the top has to mark the deepest descendant at once,
    // although the memory is freed at the next step.
    EXPECT_EQ(eval("return tostring(bottom:isDestroyed())"), "true");
    steps(1);
    EXPECT_EQ(world->getGameObjectManager()->getLiveCount(), 0);
    EXPECT_EQ(world->getGameObjectManager()->getAwaitingDeletionCount(), 0U);
}

TEST_F(ScriptApiTest, TransformsMatchNumpy) {
    // For `t` the order is scale, rotate, move: (1, 0, 0) becomes (2, 0, 0), then (0, 2, 0) after
    // the quarter turn, and the point ends at (1, 2, 0). For `s`, (5, 6, 7) goes to (11, 26, 59).
    // inverse() changes `s` in place, so the same object then maps that point back.
    ASSERT_EQ(run(R"(
        t = Transform(); t.scale = v3f(2, 3, 4); t.euler_orientation = v3f(0, 0, math.pi / 2); t.position = v3f(1, 0, 0)
        v = t:transformVector(v3f(1, 0, 0)); p = t:transformPoint(v3f(1, 0, 0))
        s = Transform(); s.scale = v3f(2, 4, 8); s.position = v3f(1, 2, 3)
        q = s:transformPoint(v3f(5, 6, 7)); s:inverse(); back = s:transformPoint(q)
    )"),
              "");
    // The reference works in float32 throughout because the texts are compared with their signs.
    // The float nearest to pi / 2 lies slightly above it, so its cosine is about -4.4e-8 and x
    // prints as -0.0000; in double precision the cosine would be positive and the sign would be
    // lost.
    const std::string expected = runPython(R"(
import numpy as np
c, s = np.cos(np.float32(np.pi / 2)), np.sin(np.float32(np.pi / 2))
R = np.array([[c, -s, 0], [s, c, 0], [0, 0, 1]], dtype=np.float32)
L = np.diag(np.array([2, 3, 4], dtype=np.float32))
v = R @ (L @ np.array([1, 0, 0], dtype=np.float32))
p = v + np.array([1, 0, 0], dtype=np.float32)
print("%.4f %.4f %.4f %.4f %.4f %.4f" % (*v, *p))
)");
    // Python's print ends its line with a newline, which the script's result lacks, so it is added
    // here.
    EXPECT_EQ(
        eval("return string.format('%.4f %.4f %.4f %.4f %.4f %.4f', v.x, v.y, v.z, p.x, p.y, p.z)") + "\n",
        expected);
    EXPECT_EQ(eval("return string.format('%.4f %.4f %.4f', back.x, back.y, back.z)"), "5.0000 6.0000 7.0000");
    EXPECT_EQ(eval("local t = Transform(); t.scale = v3f(1, 2, 3); local p = t:transformPoint(v3f(1, 1, 1)); "
                   "local q = Transform(t); return p.x .. p.y .. p.z .. q.scale.z"),
              "1233");
    // A half turn takes the up vector from (0, 1) to (0, -1), and the 2D form leaves z at 0. The
    // script then writes to the UP constant, to see whether that reaches the engine's own vector.
    ASSERT_EQ(run("o = world:createGameObject(); tc = o.transform; tc:set2DTransform(v2f(3, 4), math.pi); "
                  "TransformComponent.UP.x = 9"),
              "");
    EXPECT_EQ(eval("local p, u = tc.position, tc.up_vector; "
                   "return string.format('%g %g %g %.3f %.3f', p.x, p.y, p.z, u.x, u.y)"),
              "3 4 0 0.000 -1.000");
    EXPECT_EQ(engine::hydra::TransformComponent::kUp.x, 0.0F) << "the constant is a copy";
    EXPECT_NE(run("tc:teleport(v2f(1, 2))").find("no matching overloaded function"), std::string::npos);
    EXPECT_EQ(eval("tc:teleport(v3f(1, 2, 3)); local p = tc:getWorldPosition(); return p.x + p.y + p.z"),
              "6");
}

// Getters whose results are value types (a v3f by value) give values of their class whether the
// VM compiles the reads or interprets them, on plain transforms and on a game object's component.
TEST_F(ScriptApiTest, TransformPropertiesReadWithTheCompilerOnAndOff) {
    ASSERT_EQ(run("o = world:createGameObject(); o.transform.position = v3f(4, 5, 6)"), "");
    // The last round turns the compiler on again after it was off, so the switch is tested in both
    // directions and the VM is left with the compiler running.
    for (const bool on : {true, false, true}) {
        (void)krlb::setTraceCompiler(L, on);
        const char* const mode = on ? "compiler on" : "compiler off";
        // The digits are four separate reads: 1 and 2 from the position, 9 from the scale of a
        // copied transform, and 0 from the position of a fresh one.
        EXPECT_EQ(
            eval("local t = Transform(); t.position = v3f(1, 2, 3); t.scale = v3f(7, 8, 9); "
                 "return t.position.x .. t.position.y .. Transform(t).scale.z .. Transform().position.x"),
            "1290")
            << mode;
        EXPECT_EQ(eval("local p = o.transform.position; "
                       "return p.x .. p.y .. p.z .. o.transform.scale.x .. o.transform.up_vector.y"),
                  "45611")
            << mode;
        EXPECT_EQ(run("return Transform().position.w"),
                  "test:1: attempted to access non-readable property 'v3f.w'")
            << mode;
    }
}

// Task trees are updated, stopped and deleted by recursion, so they nest at most 256 levels of
// tasks, however a script builds them: a chain of 200,000 containers would overflow the native
// stack when it is deleted.
TEST_F(ScriptApiTest, TaskTreesNestAtMostTheirLevels) {
    const std::string tooDeep = "the task tree would nest deeper than 256 levels";
    // Grows the tree downwards, so the limit has to count the levels above the container being
    // added to. After i adds there are i + 1 levels: the 255th add makes 256, and the 256th raises
    // before `downward` is set again.
    EXPECT_NE(run("top = SequenceTask(); local s = top\n"
                  "for i = 1, 200000 do local n = SequenceTask(); s:add(n); s = n; downward = i + 1 end")
                  .find("ContainerTask::add - " + tooDeep),
              std::string::npos);
    // Grows the tree upwards: each new container is a root of its own, so here the limit has to
    // count the levels inside the task being added. It stops at the same 256.
    EXPECT_NE(run("bottom = SequenceTask()\n"
                  "for i = 1, 200000 do local n = LoopTask(); n:add(bottom); bottom = n; upward = i + 1 end")
                  .find("ContainerTask::add - " + tooDeep),
              std::string::npos);
    EXPECT_EQ(eval("return downward .. ' ' .. upward"), "256 256");
    ASSERT_EQ(run("o = world:createGameObject()"), "");
    EXPECT_NE(run("o.tasks:add(top)").find("TaskComponent::add - " + tooDeep), std::string::npos);
    // The task component counts as a level itself. `top`, with its full 256, was refused above,
    // while 254 wraps around one sequence make 255 levels, the deepest tree that still fits
    // beneath it.
    ASSERT_EQ(run("short = SequenceTask(); for i = 1, 254 do local n = SequenceTask(); n:add(short); short = "
                  "n end\n"
                  "o.tasks:add(short)"),
              "");
    // Stepping makes the update recurse through the deepest tree that is allowed, before the lines
    // below delete it and the two detached ones.
    steps(2);
    ASSERT_EQ(run("top = nil; bottom = nil; short = nil; o:destroy()"), "");
    collect();
    steps(1);
}

TEST_F(ScriptApiTest, TaskTreesAndTheirOwnership) {
    // `a` is added to `seq` twice. The second add into the same parent is ignored, so num_tasks is
    // 2; adding it to another tree raises, as checked further down.
    ASSERT_EQ(run(R"(
        o = world:createGameObject()
        seq = SequenceTask(); a = SleepTask(0.05); b = MoveTask(0.1, InterpTask.Smooth, v3f(0, 1, 0))
        seq:add(a); seq:add(b); seq:add(a)
        n = seq.num_tasks
        o.tasks:add(seq)
        r = RotateTask(1, 0, v3f(0, 0, 90))
        w = WaitWorldFrameTask(3)
    )"),
              "");
    EXPECT_EQ(eval("return n .. InterpTask.Smooth"), "21");
    // The script gives the rotation in degrees and the task keeps radians, so 90 is stored as
    // about 1.5708. The reference is good only while the global `r` holds the task, which ends
    // when `r` is cleared below.
    const auto& rotate = objectOf<engine::hydra::RotateTask>(L, "r");
    EXPECT_FLOAT_EQ(rotate.getEnd().z, 90.0F * 0.017453292F);
    EXPECT_NE(run("SequenceTask():add(a)").find("belongs to a task tree already"), std::string::npos);
    EXPECT_NE(run("local s = SequenceTask(); s:add(s)").find("cannot hold itself"), std::string::npos);
    EXPECT_NE(run("WaitWorldFrameTask('x')").find("no matching overloaded function"), std::string::npos);
    // Twelve steps are 0.4 s, well past the 0.05 s of sleep and the 0.1 s of movement that follows
    // it, so the object stands at its target.
    steps(12);
    EXPECT_EQ(eval("local p = o.transform.position; return string.format('%.3f %.3f', p.x, p.y)"),
              "0.000 1.000");
    ASSERT_EQ(run("o.tasks:clear()"), "");
    steps(1);
    EXPECT_NE(run("return seq.num_tasks").find("destroyed"), std::string::npos) << "the tree is gone";
    // A task never added is deleted with its script value; one that was added is not.
    ASSERT_EQ(run("loose = LuaTask(1, function() end); added = SleepTask(5); o.tasks:add(added)"), "");
    // Both pointers have to be taken while the globals still name the tasks. They do not own them,
    // so what survives the collection is decided by the scripts and the task component alone.
    const engine::Watched<engine::hydra::Task> loose = watchedTask(L, "loose");
    const engine::Watched<engine::hydra::Task> added = watchedTask(L, "added");
    ASSERT_EQ(run("loose = nil; added = nil; r = nil; w = nil"), "");
    collect();
    EXPECT_EQ(loose.get(), nullptr);
    EXPECT_NE(added.get(), nullptr);
}

// A script's calls through the bindings on a running loop of a position tween (which the task
// system steps from its packed copy) and on the same tree one sequence further down (which it
// always walks): both objects move alike at every step, and the change reaches the packed one.
TEST_F(ScriptApiTest, ScriptCallsOnARunningTweenLoopActAsOnTheWalkedOne) {
    auto* const tasks = world->getComponentSystem<engine::hydra::TaskComponentSystem>();
    // `build` makes the two trees differ in nothing but the sequence between loop and tween. `at`
    // prints nine significant digits, enough to tell any two floats apart, so equal texts mean
    // equal positions.
    ASSERT_EQ(run(R"(
        function build(nested)
            local o = world:createGameObject()
            o.transform.position = v3f(1, 0, 0)
            local loop = LoopTask()
            local tween = MoveOffsetTask(0.25, InterpTask.Lerp, v3f(2, 0, 0))
            if nested then local s = SequenceTask(); s:add(tween); loop:add(s) else loop:add(tween) end
            o.tasks:add(loop)
            return {o = o, loop = loop}
        end
        function at(r)
            local p = r.o.transform.position
            return string.format('%.9g %.9g %.9g', p.x, p.y, p.z)
        end
    )"),
              "");
    const float dt = world->getDt();
    // Counts the steps of one pass with the same kind of float subtraction a running tween would
    // do, instead of dividing. 0.25 s at 1/30 s is 7.5 steps, so a pass takes 8 and the last one
    // overshoots.
    int perPass = 0;
    float left = 0.25F;
    while (left > 0.0F) {
        left -= dt;
        ++perPass;
    }
    struct Case {
        const char* call;  // run for R = P, then R = W
        bool stops;        // the objects stand still from the call on
    };
    const std::vector<Case> cases = {
        {"R.loop:clear()", true},
        {"R.loop:add(SleepTask(0.1))", false},
        {"R.o.tasks:clear()", true},
        {"R.o.tasks:add(SleepTask(1))", false},
        {"R.o.transform.position = v3f(5, 5, 5)", false},
        {"R.o.tasks:destroy()", true},
    };
    // The call falls inside the second pass, away from its ends: with 8 steps to a pass it comes
    // before step 11, when two steps of that pass have run and x is about 1 + 2 * (1 + 2 * 0.0333
    // / 0.25) = 3.53.
    const int at = perPass + 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_EQ(run("P = build(false); W = build(true)"), "");
        std::string still;
        for (int k = 1; k <= 3 * perPass; ++k) {
            SCOPED_TRACE(k);
            if (k == at) {
                // Exactly one is packed although two loops run, so `P` goes the packed way and `W`
                // the walked one. Without this check the comparison could pass with both trees
                // walked.
                ASSERT_EQ(tasks->getPackedCount(), 1U) << "the call finds the tween packed";
                ASSERT_EQ(run("R = P; " + std::string(c.call) + "; R = W; " + c.call), "");
                // Taken after the call and before the step, so that for the stopping calls the
                // very next step is already held to it.
                still = eval("return at(P)");
            }
            steps(1);
            const std::string packed = eval("return at(P)");
            ASSERT_EQ(packed, eval("return at(W)"));
            if (c.stops && k >= at) {
                EXPECT_EQ(packed, still);
            } else if (k < at) {
                // 1 + 2 (passes + share of the running pass), to float precision.
                const int pass = (k - 1) / perPass;
                const int into = (k - 1) % perPass + 1;
                // The last step of a pass lands on the tween's end, since 8 steps are 0.267 s and
                // the share stops at 1. The excess is not carried over: the next pass starts its
                // share again with one full step.
                const double share = into == perPass ? 1.0 : into * static_cast<double>(dt) / 0.25;
                EXPECT_NEAR(std::stod(packed), 1.0 + 2.0 * (pass + share), 1e-4);
            }
        }
        ASSERT_EQ(run("P.o:destroy(); W.o:destroy()"), "");
        steps(1);
        // The packed copy must go with its object; one left behind would also spoil the count of 1
        // that the next case expects.
        EXPECT_EQ(tasks->getPackedCount(), 0U);
    }
}

}  // namespace
}  // namespace kr::test
