#pragma once
// A VM with the value types and every entity binding, and a created world that scripts see as
// "world". Scripts also get newWorld() (another created world, kept by the fixture), dropWorlds()
// (deletes those), metatableOf(value) (the class metatable of an object value, for walking the bound
// members) and note(text) (appends to hydraLog()).

#include <memory>
#include <vector>

#include "engine/hydra/HydraBindings.h"
#include "engine/hydra/World.h"
#include "engine/lua/ValueTypeBindings.h"
#include "krlb/Stack.h"
#include "tests/engine/hydra/HydraFixture.h"
#include "tests/krlb/ScriptFixture.h"

namespace kr::test {

class BindingTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        hydraLog().clear();
        s_self = this;
        engine::lua::registerValueTypeBindings(L);
        engine::hydra::registerBindings(L);
        lua_register(L, "newWorld", &newWorld);
        lua_register(L, "dropWorlds", &dropWorlds);
        lua_register(L, "metatableOf", &metatableOf);
        lua_register(L, "note", &note);
        world = makeWorld();
        krlb::push(L, world.get());
        lua_setglobal(L, "world");
    }

    void TearDown() override {
        // Values of the worlds may still be about; they read the worlds as gone from here on.
        world.reset();
        others.clear();
        ScriptFixture::TearDown();
        s_self = nullptr;
    }

    void steps(int count) {
        for (int i = 0; i < count; ++i) {
            world->tick(world->getDt());
        }
    }

    static std::unique_ptr<engine::hydra::World> makeWorld() {
        auto made = std::make_unique<engine::hydra::World>();
        made->initialize();
        made->created();
        return made;
    }

    std::unique_ptr<engine::hydra::World> world;
    std::vector<std::unique_ptr<engine::hydra::World>> others;

private:
    static int newWorld(lua_State* L) {
        s_self->others.push_back(makeWorld());
        krlb::push(L, s_self->others.back().get());
        return 1;
    }
    static int dropWorlds(lua_State* /*L*/) {
        s_self->others.clear();
        return 0;
    }
    // An object value's metatable is its class's (or, for a value without a finaliser, the copy
    // of it without "__gc").
    static int metatableOf(lua_State* L) {
        if (lua_type(L, 1) != LUA_TUSERDATA || lua_getmetatable(L, 1) == 0) {
            lua_pushnil(L);
        }
        return 1;
    }
    static int note(lua_State* L) {
        hydraLog().emplace_back(luaL_checkstring(L, 1));
        return 0;
    }

    static inline BindingTest* s_self = nullptr;
};

}  // namespace kr::test
