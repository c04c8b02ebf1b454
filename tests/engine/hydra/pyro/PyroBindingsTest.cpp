// The particle classes from scripts: their behaviour, and hostile values against every bound member
// (read from the class metatables, so a member added later joins the table without a line here).

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "engine/core/URI.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/HydraBindings.h"
#include "engine/hydra/World.h"
#include "engine/hydra/pyro/PyroBindings.h"
#include "engine/hydra/pyro/PyroComponentSystem.h"
#include "engine/hydra/pyro/PyroEmitterRenderComponent.h"
#include "engine/lua/ValueTypeBindings.h"
#include "engine/pyro/PyroEmitter.h"
#include "engine/pyro/PyroFileResource.h"
#include "engine/resources/Resources.h"
#include "krlb/Stack.h"
#include "tests/engine/pyro/PyroTestFiles.h"
#include "tests/krlb/ScriptFixture.h"

namespace {

using engine::hydra::pyro::PyroComponentSystem;
using engine::hydra::pyro::PyroEmitterRenderComponent;
using engine::pyro::PyroEmitter;
using engine::pyro::PyroFileResource;

class PyroBindingsTest : public kr::test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        kr::test::usePyroFiles();
        engine::lua::registerValueTypeBindings(L);
        engine::hydra::registerBindings(L);
        engine::hydra::pyro::registerPyroComponentBindings(L);
        engine::hydra::pyro::registerPyroResourceBindings(L);
        world = std::make_unique<engine::hydra::World>();
        world->initialize();
        world->created();
        ASSERT_NE(world->addComponentSystem(std::make_unique<PyroComponentSystem>()), nullptr);
        file = engine::Resources::instance().get<PyroFileResource>(engine::URI("pyro", "model.pyro"));
        ASSERT_TRUE(file);
        krlb::push(L, world.get());
        lua_setglobal(L, "world");
        krlb::push(L, file);
        lua_setglobal(L, "file");
        lua_register(L, "metatableOf", &metatableOf);
        lua_register(L, "step", &step);
        s_world = world.get();
    }
    void TearDown() override {
        closeState();
        world.reset();
        ScriptFixture::TearDown();
    }

    static int metatableOf(lua_State* L) {
        if (lua_type(L, 1) != LUA_TUSERDATA || lua_getmetatable(L, 1) == 0) {
            lua_pushnil(L);
        }
        return 1;
    }
    static int step(lua_State* /*L*/) {
        s_world->tick(s_world->getDt());
        return 0;
    }

    static inline engine::hydra::World* s_world = nullptr;
    std::unique_ptr<engine::hydra::World> world;
    std::shared_ptr<PyroFileResource> file;
};

TEST_F(PyroBindingsTest, BindsTheClassesOverTheirBases) {
    for (const char* name : {"PyroComponentSystem", "RenderComponent", "PyroEmitterRenderComponent",
                             "Resource", "PyroFileResource", "PyroEmitter"}) {
        EXPECT_EQ(eval(std::string("return type(") + name + ")"), "table") << name;
    }
    EXPECT_TRUE(s_bindingErrors.empty()) << s_bindingErrors.front();
    ASSERT_EQ(run("o = world:createGameObject()\n"
                  "c = o:addComponent(PyroEmitterRenderComponent.class_info())"),
              "");
    EXPECT_EQ(eval("return Component.fast_cast(c) == c"), "true");
    EXPECT_EQ(eval("return PyroEmitterRenderComponent.exact_cast(c) == c"), "true");
    EXPECT_EQ(eval("return world:getComponentSystem(PyroComponentSystem.class_info()) ~= nil"), "true");
}

TEST_F(PyroBindingsTest, ComponentsAndFilesFromScripts) {
    ASSERT_EQ(run("o = world:createGameObject()\n"
                  "c = o:addComponent(PyroEmitterRenderComponent.class_info())"),
              "");
    // Without an emitter the component has none to show.
    EXPECT_EQ(eval("return c.emitter"), "nil");
    EXPECT_EQ(run("c:setEmitterFromFile('pyro://model.pyro')"), "");
    EXPECT_EQ(eval("return c.emitter.name"), "fountain");
    EXPECT_EQ(run("c:setEmitterFromFile('pyro://model.pyro', 'burst')"), "");
    EXPECT_EQ(eval("return c.emitter.name"), "burst");
    // Numbers are not strings here, nor are missing arguments.
    for (const char* call :
         {"c:setEmitterFromFile(5)", "c:setEmitterFromFile()", "c:setEmitterFromFile('a', 5)",
          "c:setEmitterFromFile('a', 'b', 'c')", "local f = c.setEmitterFromFile; f(5, 'a')"}) {
        EXPECT_NE(run(call).find("no matching overloaded function"), std::string::npos) << call;
    }
    EXPECT_EQ(eval("c.is_important = 1; return c.is_important"), "true");
    EXPECT_EQ(eval("c.is_important = nil; return c.is_important"), "false");

    // Files: the count, names by index (nil outside), emitters by name (a number is its text).
    EXPECT_EQ(eval("return file:getEmitterCount()"), std::to_string(file->getEmitterCount()));
    EXPECT_EQ(eval("return file:getEmitterName()"), "fountain");
    EXPECT_EQ(eval("return file:getEmitterName(1.9)"), *file->getEmitterName(1));
    EXPECT_EQ(eval("return file:getEmitterName(-1)"), "nil");
    EXPECT_EQ(eval("return file:getEmitterName(file:getEmitterCount())"), "nil");
    EXPECT_EQ(eval("return file:getEmitterName(1e30)"), "nil");
    EXPECT_EQ(eval("return file:createEmitter('burst').name"), "burst");
    EXPECT_EQ(eval("return file:createEmitter('no such')"), "nil");
    EXPECT_EQ(eval("return file:createEmitter(42)"), "nil");
    EXPECT_EQ(eval("return file:createEmitter()"), "nil");

    // Written emitters are shared: two reads are one emitter, and it outlives the component.
    ASSERT_EQ(run("e = file:createEmitter('fountain'); c.emitter = e"), "");
    EXPECT_EQ(eval("return c.emitter.name"), "fountain");
    ASSERT_EQ(run("a = c.emitter; b = c.emitter; a.clock = 2"), "");
    EXPECT_EQ(eval("return b.clock"), "2");
    ASSERT_EQ(run("o:destroy()"), "");
    world->tick(world->getDt());
    EXPECT_EQ(eval("return a.name"), "fountain");
    // Only a shared emitter is an emitter to write; nil clears.
    ASSERT_EQ(run("c2 = world:createGameObject():addComponent(PyroEmitterRenderComponent.class_info())"), "");
    EXPECT_NE(run("c2.emitter = 5"), "");
    EXPECT_NE(run("c2.emitter = file"), "");
    EXPECT_EQ(run("c2.emitter = a; c2.emitter = nil"), "");
    EXPECT_EQ(eval("return c2.emitter"), "nil");
}

TEST_F(PyroBindingsTest, EmitterPropertiesFromScripts) {
    ASSERT_EQ(run("e = file:createEmitter('fountain')"), "");
    EXPECT_EQ(eval("e.clock = -1; return e.clock"), "0");
    EXPECT_EQ(eval("e.delta_time_factor = nil; return e.delta_time_factor"), "0");
    EXPECT_EQ(eval("e.reference_frame = -1.7; return e.reference_frame"), "4294967295");
    EXPECT_EQ(eval("e.reference_frame = 12.9; return e.reference_frame"), "12");
    EXPECT_EQ(eval("e.allow_new_particles = false; return e.allow_new_particles"), "false");
    EXPECT_EQ(eval("e.ignores_orientation = 0; return e.ignores_orientation"), "true");
    EXPECT_EQ(eval("return e.is_finished"), "false");
    EXPECT_EQ(eval("return type(e.container_radius) .. tostring(e.is_volumetric)"), "numberfalse");

    // Vector and colour reads are references into the emitter, alive as long as the read.
    ASSERT_EQ(run("p = e.position; e.position = v3f(1, 2, 3)"), "");
    EXPECT_EQ(eval("return p.x + p.y + p.z"), "6");
    ASSERT_EQ(run("k = e.color; e.color = colorf(0.5, 0.25, 1, 1); e.air_vector = v3f(0, 4, 0)"), "");
    EXPECT_EQ(eval("return k.r + k.g"), "0.75");
    EXPECT_EQ(eval("return e.air_vector.y"), "4");
    EXPECT_EQ(eval("e.particle_tint = colorf(1, 0, 0, 1); return e.particle_tint.g"), "0");
    for (const char* write :
         {"e.position = 5", "e.color = v3f(0, 0, 0)", "e.air_vector = nil", "e.particle_tint = {}"}) {
        EXPECT_NE(run(write), "") << write;
    }
    ASSERT_EQ(run("e:destroy(); r = p; e = nil; collectgarbage()"), "");
    EXPECT_EQ(eval("return r.x"), "1");
    EXPECT_EQ(run("local e2 = file:createEmitter('fountain'); e2:destroy(); assert(e2.is_finished); "
                  "assert(e2.name == '')"),
              "");
}

constexpr const char* kHostile = R"lua(
local o = world:createGameObject()
local component = o:addComponent(PyroEmitterRenderComponent.class_info())
component:setEmitterFromFile("pyro://model.pyro")
local rows = {
  {name = "PyroEmitterRenderComponent", make = function()
     local x = world:createGameObject():addComponent(PyroEmitterRenderComponent.class_info())
     x:setEmitterFromFile("pyro://model.pyro")
     return x
   end},
  {name = "PyroFileResource", make = function() return file end},
  {name = "PyroEmitter", make = function() return file:createEmitter("fountain") end},
}
local function members(object)
  local found = {}
  local mt = metatableOf(object)
  for key, f in pairs(mt) do
    if type(f) == "function" and key:sub(1, 1) ~= "_" then found[#found + 1] = {key, f} end
  end
  for _, kind in ipairs({"__accessors", "__modifiers"}) do
    for key, f in pairs(mt[kind] or {}) do found[#found + 1] = {kind .. "." .. key, f} end
  end
  return found
end
local calls, failures = 0, {}
local huge = {1e30, -1e30, 0/0, 1/0, -1/0}
for _, row in ipairs(rows) do
  local sample = row.make()
  local bad = {nil, 5, {}, v3f(0, 0, 0), "text", world, Transform()}
  local list = members(sample)
  assert(#list > 0, row.name .. " has no members")
  for _, member in ipairs(list) do
    for i = 1, #bad do
      calls = calls + 1
      if row.name ~= "PyroEmitter" or i ~= 1 then
        if pcall(member[2], bad[i]) then failures[#failures + 1] = row.name .. ":" .. member[1] .. " self #" .. i end
      else
        pcall(member[2], bad[i])
      end
    end
    for i = 1, #bad do
      local live = row.make()
      pcall(member[2], live, bad[i]); pcall(member[2], live, bad[i], bad[i])
      calls = calls + 2
    end
    for _, n in ipairs(huge) do
      local live = row.make()
      pcall(member[2], live, n); pcall(member[2], live, n, n)
      calls = calls + 2
    end
  end
  for _, cast in ipairs({"exact_cast", "fast_cast"}) do
    for i = 1, #bad do pcall(_G[row.name][cast], bad[i]); calls = calls + 1 end
  end
end
step(); step()
collectgarbage()
return calls, table.concat(failures, "\n")
)lua";

TEST_F(PyroBindingsTest, EveryMemberRefusesHostileValues) {
    ASSERT_EQ(luaL_loadbuffer(L, kHostile, std::char_traits<char>::length(kHostile), "=hostile"), 0)
        << lua_tostring(L, -1);
    ASSERT_EQ(lua_pcall(L, 0, 2, 0), 0) << lua_tostring(L, -1);
    const int calls = static_cast<int>(lua_tonumber(L, -2));
    const std::string failures = lua_tostring(L, -1);
    lua_pop(L, 2);
    EXPECT_GT(calls, 500);
    EXPECT_EQ(failures, "") << "members that accepted a hostile self";
    world->tick(world->getDt());
}

}  // namespace
