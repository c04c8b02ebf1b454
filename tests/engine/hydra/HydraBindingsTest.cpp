// Hostile scripts against every bound member: the members are read from the class metatables, so a
// member added later joins the table without a line here.

#include <string>

#include <gtest/gtest.h>

#include "tests/engine/hydra/BindingFixture.h"

namespace kr::test {
namespace {

using HydraBindingsTest = BindingTest;

// Each row: a class, a function making a live instance (with whatever keeps it alive), and one that
// destroys what the instance refers to; `neutral` for handle classes, whose operations answer a
// destroyed object with neutral results instead of errors.
constexpr const char* kHostile = R"lua(
world:getComponentSystem(DefaultComponentSystem.class_info()):addComponentType(DestructionListenerBehavior.class_info())
local classes = {
  {name = "World", make = function() return newWorld() end, kill = dropWorlds},
  {name = "DefaultComponentSystem",
   make = function() return newWorld():getComponentSystem(DefaultComponentSystem.class_info()) end,
   kill = dropWorlds},
  {name = "TaskComponentSystem",
   make = function() return newWorld():getComponentSystem(TaskComponentSystem.class_info()) end,
   kill = dropWorlds},
  {name = "GameObject_GatherPropertiesMessage", make = function() return GameObject_GatherPropertiesMessage(nil) end},
  {name = "Transform", make = function() return Transform() end},
  {name = "GameObjectHandle", neutral = true,
   make = function() local o = world:createGameObject(); return o, o end,
   kill = function(o) o:destroy() end},
  {name = "ComponentHandle", neutral = true,
   make = function()
     local o = world:createGameObject()
     return ComponentHandle(o:addComponent(LuaBehavior.class_info())), o
   end,
   kill = function(o) o:destroy() end},
}
for _, name in ipairs({"LuaBehavior", "HeartbeatBehavior", "DestructionListenerBehavior", "TimerComponent",
                       "TransformComponent", "TaskComponent"}) do
  classes[#classes + 1] = {name = name,
    make = function()
      local o = world:createGameObject()
      return o:addComponent(_G[name].class_info()), o
    end,
    kill = function(o) o:destroy() end}
end
local v = v3f(1, 2, 3)
local tasks = {
  SequenceTask = function() return SequenceTask() end,
  LoopTask = function() return LoopTask() end,
  FiniteLoopTask = function() return FiniteLoopTask(2) end,
  SplitTask = function() return SplitTask() end,
  ScaleTask = function() return ScaleTask(1, 0, v) end,
  ScaleOffsetTask = function() return ScaleOffsetTask(1, 0, v) end,
  MoveTask = function() return MoveTask(1, 0, v) end,
  MoveOffsetTask = function() return MoveOffsetTask(1, 0, v) end,
  RotateTask = function() return RotateTask(1, 0, v) end,
  RotateOffsetTask = function() return RotateOffsetTask(1, 0, v) end,
  ColorTask = function() return ColorTask(1, 0, colorf(1, 1, 1, 1)) end,
  ColorOffsetTask = function() return ColorOffsetTask(1, 0, coloroffsetf(0, 0, 0, 0)) end,
  SleepTask = function() return SleepTask(1) end,
  DestroyTask = function() return DestroyTask(1) end,
  LuaTask = function() return LuaTask(1, function() end) end,
  LuaAlphaTask = function() return LuaAlphaTask(1, function() end, function() end) end,
  UVTask = function() return UVTask(1, 0, nil) end,
  WaitWorldFrameTask = function() return WaitWorldFrameTask() end,
}
for name, make in pairs(tasks) do
  classes[#classes + 1] = {name = name,
    make = function()
      local root = SequenceTask()
      local task = make()
      root:add(task)
      return task, root
    end,
    kill = function(root) root:clear() end}
end

-- The generic equality of the binding library compares any two objects; only the handles have their own.
local function members(object, ownOperators)
  local found = {}
  local mt = metatableOf(object)
  for key, f in pairs(mt) do
    if type(f) == "function" and (key:sub(1, 1) ~= "_" or (ownOperators and (key == "__eq" or key == "__lt"))) then
      found[#found + 1] = {key, f}
    end
  end
  for _, kind in ipairs({"__accessors", "__modifiers"}) do
    for key, f in pairs(mt[kind]) do
      found[#found + 1] = {kind .. "." .. key, f}
    end
  end
  return found
end

local calls, failures, bad = 0, {}, {}
local function expectError(label, ok)
  calls = calls + 1
  if ok then failures[#failures + 1] = label end
end
for _, row in ipairs(classes) do
  local sample = row.make()
  assert(sample ~= nil, row.name .. " makes nothing")
  local wrongClass = row.name == "Transform" and v3f(0, 0, 0) or Transform()
  bad = {nil, 5, {}, wrongClass, "text"}
  for _, member in ipairs(members(sample, row.neutral)) do
    local label = row.name .. ":" .. member[1]
    for i = 1, 5 do
      expectError(label .. " self #" .. i, pcall(member[2], bad[i]))
      expectError(label .. " self #" .. i .. " with args", pcall(member[2], bad[i], v, 1))
    end
    -- A live self with hostile arguments must not crash, whatever it answers.
    for i = 1, 5 do
      local live = row.make()
      pcall(member[2], live, bad[i])
      pcall(member[2], live, bad[i], bad[i])
      calls = calls + 2
    end
    if row.kill then
      local live, keeper = row.make()
      row.kill(keeper or live)
      collectgarbage()
      local ok = pcall(member[2], live)
      pcall(member[2], live, v, 1)
      if not row.neutral then expectError(label .. " destroyed", ok) end
      calls = calls + 1
    end
  end
end
-- Constructors take what they are given, or raise; the statics refuse anything but an object.
local bound = {"World", "BasicWorld", "WorldGlobal", "GameObjectHandle", "ComponentSystem", "DefaultComponentSystem",
               "Component", "Behavior", "Message", "ComponentHandle", "TaskComponentSystem", "Task", "ContainerTask",
               "TimedTask", "InterpTask", "Transform"}
for _, row in ipairs(classes) do bound[#bound + 1] = row.name end
for _, name in ipairs(bound) do
  local class = _G[name]
  for i = 1, 5 do
    pcall(class, bad[i]); pcall(class, bad[i], bad[i], bad[i], bad[i])
    calls = calls + 2
  end
  for _, cast in ipairs({"exact_cast", "fast_cast"}) do
    local found, f = pcall(function() return class[cast] end)
    if found and f then
      for i = 1, 3 do expectError(name .. "." .. cast .. " #" .. i, pcall(f, bad[i])) end
      expectError(name .. "." .. cast .. " twice", pcall(f, v, v))
    end
  end
end
collectgarbage()
return calls, table.concat(failures, "\n")
)lua";

// The script calls each bound member of 31 class rows with five wrong selfs (nil, 5, an empty
// table, an object of another class, a string), once alone and once with extra arguments. Then it
// tries a live self with wrong arguments and, where the row has `kill`, a self whose object is
// gone. Raising an error is the right answer to a wrong self, so a call that succeeds is recorded
// as a failure. Calls on a live self add to the total but are never recorded; they only have to
// come back.
TEST_F(HydraBindingsTest, EveryMemberRefusesHostileValues) {
    // The leading "=" in the chunk name makes Lua print plain `hostile` in its messages instead of
    // quoting the source. The message on the stack top is read only when the assertion fails,
    // because gtest evaluates the streamed part just then.
    ASSERT_EQ(luaL_loadbuffer(L, kHostile, std::char_traits<char>::length(kHostile), "=hostile"), 0)
        << lua_tostring(L, -1);
    // Two results are asked for, matching the script's final return. The hostile calls run under
    // the script's own pcall, so an error that gets this far comes from outside them, such as a
    // `make` that raises or returns nil, and it ends the test.
    ASSERT_EQ(lua_pcall(L, 0, 2, 0), 0) << lua_tostring(L, -1);
    // The results lie in the order of the return: the call count at -2, the joined labels at -1.
    const int calls = static_cast<int>(lua_tonumber(L, -2));
    // Copied before the pop, because Lua may collect the string once it has left the stack. With
    // no failures table.concat still gives an empty string, so the pointer is not null.
    const std::string failures = lua_tostring(L, -1);
    lua_pop(L, 2);
    // Guards against a run that passes because it found nothing to test. The constructor part
    // makes 47 names x 10 = 470 calls and the casts add at most 47 x 8 = 376, together 846, so
    // passing 1000 takes members read from the metatables. Such a member adds 20 calls, 22 if its
    // class has `kill`, or 21 for a handle class.
    EXPECT_GT(calls, 1000);
    // Each label holds the class, the member and the case: `self #3` is the empty table,
    // `destroyed` a self whose object was killed. A failed comparison therefore prints the whole
    // list of offenders, one per line.
    EXPECT_EQ(failures, "") << "members that accepted a hostile self";
    // The script leaves objects alive in `world` after calling their members with wrong arguments.
    // Stepping afterwards can bring out damage that did not show during the calls themselves.
    steps(2);
}

// Subclasses need their bases in the VM first.
TEST_F(HydraBindingsTest, RegistrationOrderBindsBasesFirst) {
    // Reads the outcome of the binding, so the order of this list has no effect on the test. It
    // includes bases such as Behavior and ContainerTask beside the classes derived from them.
    for (const char* name : {"WorldGlobal",
                             "World",
                             "BasicWorld",
                             "GameObjectHandle",
                             "ComponentSystem",
                             "DefaultComponentSystem",
                             "Component",
                             "Behavior",
                             "DestructionListenerBehavior",
                             "TimerComponent",
                             "HeartbeatBehavior",
                             "LuaBehavior",
                             "ComponentHandle",
                             "Message",
                             "GameObject_GatherPropertiesMessage",
                             "TaskComponentSystem",
                             "TaskComponent",
                             "Task",
                             "ContainerTask",
                             "InterpTask",
                             "WaitWorldFrameTask",
                             "Transform",
                             "TransformComponent"}) {
        // The type of an unbound global is "nil" and not an error, so a missing class shows up as
        // a plain mismatch. EXPECT lets the loop go on and name the others too.
        EXPECT_EQ(eval(std::string("return type(") + name + ")"), "table") << name;
    }
    // front() is evaluated only when the check fails, that is, when there is at least one entry;
    // on an empty container it would be undefined.
    EXPECT_TRUE(s_bindingErrors.empty()) << s_bindingErrors.front();
    // `b` is a global so that the later chunks can reach it. An empty string from run means
    // success, and without `b` the casts below would prove nothing, hence ASSERT.
    ASSERT_EQ(run("b = world:createGameObject():addComponent(LuaBehavior.class_info())"), "");
    // `b` is a LuaBehavior, so an exact cast to its base gives nil even though it is a Component.
    EXPECT_EQ(eval("return Component.exact_cast(b)"), "nil");
    // A fast cast accepts the derived object and returns something equal to `b`. The exact cast
    // back to LuaBehavior then shows that passing through Component did not lose the object's real
    // class. eval hands back text, hence "true" in quotes.
    EXPECT_EQ(
        eval("return Component.fast_cast(b) == b and LuaBehavior.exact_cast(Component.fast_cast(b)) == b"),
        "true");
}

}  // namespace
}  // namespace kr::test
