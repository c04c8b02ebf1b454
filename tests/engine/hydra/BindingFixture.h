#pragma once
// A VM with the value types and every entity binding, and a created world that scripts see as
// "world". Scripts also get newWorld() (another created world, kept by the fixture), dropWorlds()
// (deletes those), metatableOf(value) (the class metatable of an object value, for walking the bound
// members) and note(text) (appends to hydraLog()).

#include <memory>
#include <vector>

#include "engine/hydra/HydraBindings.h"
#include "engine/hydra/ScriptReference.h"
#include "engine/hydra/World.h"
#include "engine/lua/ValueTypeBindings.h"
#include "krlb/ObjectHolder.h"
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
        engine::hydra::ScriptReference::pushWorld(L, world.get(), false);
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
        engine::hydra::ScriptReference::pushWorld(L, s_self->others.back().get(), false);
        return 1;
    }
    static int dropWorlds(lua_State* /*L*/) {
        s_self->others.clear();
        return 0;
    }
    static int metatableOf(lua_State* L) {
        const krlb::detail::HeldObject h = krlb::detail::storedAt(L, 1);
        if (!h.isObject() || !krlb::detail::pushClassMetatable(L, h.record)) {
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
