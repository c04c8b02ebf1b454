/*
 * Exposes component systems, components, behaviours, timers and component handles to Lua. Apart
 * from the handle's constructor, the functions take their object from stack slot 1 and any further
 * arguments from slot 2 on, then call the C++ member and push its result if there is one. Those
 * that change the object fetch it through self, those that only read it through detail::argument
 * with a const type. registerCoreBindings ties them to the names scripts use, so it has to run
 * before such a script.
 */
#include "engine/hydra/CoreBindings.h"

#include <bit>
#include <cstdint>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/Behavior.h"
#include "engine/hydra/BindingHelpers.h"
#include "engine/hydra/Component.h"
#include "engine/hydra/ComponentHandle.h"
#include "engine/hydra/ComponentSystem.h"
#include "engine/hydra/DefaultComponentSystem.h"
#include "engine/hydra/DestructionListenerBehavior.h"
#include "engine/hydra/HeartbeatBehavior.h"
#include "engine/hydra/LuaBehavior.h"
#include "engine/hydra/TimerComponent.h"
#include "engine/hydra/World.h"
#include "krlb/ClassBinder.h"
#include "krlb/Function.h"
#include "krlb/Ref.h"

namespace engine::hydra {

namespace {

using detail::noResult;
using detail::self;

// Larger alignments than a page are no request a component can mean; the pool takes powers of two.
constexpr std::uint32_t kMaxComponentAlignment = 4096;

int systemWorld(lua_State* L) {
    krlb::push(L, detail::argument<const ComponentSystem>(L, 1).getWorld());
    return 1;
}

// Attempts: (self, class), (self, class, number), each with exactly that many values; self untested.
int addComponentType(lua_State* L) {
    // The count has to match exactly, so a trailing nil makes a different call: (self, class, nil)
    // has three values, fails the number test and matches nothing. lua_isnumber also accepts a
    // string that converts to a number.
    const int top = lua_gettop(L);
    if ((top == 2 || (top == 3 && lua_isnumber(L, 3) != 0)) && krlb::is<const casting::class_info&>(L, 2)) {
        DefaultComponentSystem& system = self<DefaultComponentSystem>(L);
        const casting::class_info& cls = detail::classArgument(L, 2);
        // 0 stands for no alignment given. A negative number wraps to a large unsigned one, -8 to
        // 4294967288, and so fails the limit below.
        const auto alignment =
            top == 3 ? static_cast<std::uint32_t>(krlb::Stack<std::int32_t>::get(L, 3)) : 0U;
        // 0 needs its own test because has_single_bit(0) is false. 16 passes; 24 has two bits set
        // and 8192 exceeds the limit, so both are refused and the class is not added.
        if (alignment > kMaxComponentAlignment || (alignment != 0 && !std::has_single_bit(alignment))) {
            dbg::print("DefaultComponentSystem::addComponentType - WARNING - %u is no alignment for %s",
                       alignment, cls.m_name);
            return noResult(L);
        }
        system.addComponentType(cls, alignment);
        return noResult(L);
    }
    // No return follows, so noMatchingOverload has to leave the function itself.
    krlb::noMatchingOverload(L);
}

int requestProcessing(lua_State* L) {
    self<Component>(L).requestProcessing(krlb::Stack<float>::get(L, 2));
    return noResult(L);
}

int destroyComponent(lua_State* L) {
    self<Component>(L).destroy();
    return noResult(L);
}

int componentWorld(lua_State* L) {
    krlb::push(L, detail::argument<const Component>(L, 1).getWorld());
    return 1;
}

// Hands out a GameObjectHandle rather than the raw pointer, so what a script keeps is not an
// address into memory that a flush frees.
int getGameObject(lua_State* L) {
    krlb::push(L, detail::argument<const Component>(L, 1).getGameObject());
    return 1;
}

int componentId(lua_State* L) {
    lua_pushnumber(L, detail::argument<const Component>(L, 1).id());
    return 1;
}

int componentDestroyed(lua_State* L) {
    lua_pushboolean(L, detail::argument<const Component>(L, 1).isDestroyed() ? 1 : 0);
    return 1;
}

// The script-table properties: a new reference to whatever is assigned, nil included.
template <class T>
int getLua(lua_State* L) {
    detail::argument<const T>(L, 1).getLua().push(L);
    return 1;
}

template <class T>
int setLua(lua_State* L) {
    T& behavior = self<T>(L);
    behavior.setLua(krlb::Ref::fromStack(L, 2));
    return 0;
}

int getFrequency(lua_State* L) {
    lua_pushnumber(L, detail::argument<const HeartbeatBehavior>(L, 1).getFrequency());
    return 1;
}

int setFrequency(lua_State* L) {
    self<HeartbeatBehavior>(L).setFrequency(krlb::Stack<float>::get(L, 2));
    return 0;
}

int getOnDestroy(lua_State* L) {
    detail::argument<const DestructionListenerBehavior>(L, 1).getOnDestroy().push(L);
    return 1;
}

int setOnDestroy(lua_State* L) {
    DestructionListenerBehavior& behavior = self<DestructionListenerBehavior>(L);
    // luaL_ref pops the value it stores, so a copy of the argument is pushed first and slot 2
    // stays in place. The registry reference keeps the function from being collected; nil is not
    // stored and yields LUA_REFNIL.
    lua_pushvalue(L, 2);
    behavior.setOnDestroy(krlb::Function(L, luaL_ref(L, LUA_REGISTRYINDEX)));
    return 0;
}

int addTrigger(lua_State* L) {
    TimerComponent& timer = self<TimerComponent>(L);
    const float delay = krlb::Stack<float>::get(L, 2);
    // The function is the third value, after the object and the delay. It is held in the registry
    // as in setOnDestroy and connected before the timer receives the signal.
    lua_pushvalue(L, 3);
    const krlb::Ref function(L, luaL_ref(L, LUA_REGISTRYINDEX));
    TimerComponent::Callback signal;
    signal.connectScriptFunction(function);
    lua_pushnumber(L, static_cast<std::uint32_t>(timer.addTrigger(delay, signal)));
    return 1;
}

int addDestroyTrigger(lua_State* L) {
    TimerComponent& timer = self<TimerComponent>(L);
    lua_pushnumber(L, static_cast<std::uint32_t>(timer.addDestroyTrigger(krlb::Stack<float>::get(L, 2))));
    return 1;
}

int cancelTrigger(lua_State* L) {
    self<TimerComponent>(L).cancelTrigger(krlb::Stack<std::int32_t>::get(L, 2));
    return noResult(L);
}

// Attempts: the class table alone (an empty handle); (class table, Component non-const).
int makeComponentHandle(lua_State* L) {
    // The class table itself is slot 1, so one value means a call without arguments.
    // ComponentHandle(nil) has two values and goes to the next test instead.
    if (lua_gettop(L) == 1) {
        krlb::push(L, ComponentHandle());
        return 1;
    }
    if (lua_gettop(L) == 2 && krlb::is<Component&>(L, 2)) {
        krlb::push(L, ComponentHandle(&detail::argument<Component>(L, 2)));
        return 1;
    }
    krlb::noMatchingOverload(L);
}

int handleGet(lua_State* L) {
    krlb::push(L, detail::argument<const ComponentHandle>(L, 1).get());
    return 1;
}

// Compares the stored object handles and ids member by member; neither component is looked up.
int handleEqual(lua_State* L) {
    const bool equal =
        detail::argument<const ComponentHandle>(L, 1) == detail::argument<const ComponentHandle>(L, 2);
    lua_pushboolean(L, equal ? 1 : 0);
    return 1;
}

// Orders by id alone. Ids are unique within one world, so the order tells handles of the same
// world apart; an empty handle has -1 and comes before components a world has made, whose ids
// start at 1.
int handleLess(lua_State* L) {
    const bool less = detail::argument<const ComponentHandle>(L, 1).id() <
                      detail::argument<const ComponentHandle>(L, 2).id();
    lua_pushboolean(L, less ? 1 : 0);
    return 1;
}

}  // namespace

void registerCoreBindings(lua_State* L) {
    detail::bindClass<ComponentSystem>(L, "ComponentSystem").method("getWorld", krlb::guard<&systemWorld>);
    detail::bindClass<DefaultComponentSystem>(L, "DefaultComponentSystem")
        .operation("addComponentType", krlb::guard<&addComponentType>);
    detail::bindClass<Component>(L, "Component")
        .method("requestProcessing", krlb::guard<&requestProcessing>)
        .method("destroy", krlb::guard<&destroyComponent>)
        .method("getWorld", krlb::guard<&componentWorld>)
        .method("getGameObject", krlb::guard<&getGameObject>)
        .getter("id", krlb::guard<&componentId>)
        .method("isDestroyed", krlb::guard<&componentDestroyed>);
    (void)detail::bindClass<Behavior>(L, "Behavior");
    detail::bindClass<DestructionListenerBehavior>(L, "DestructionListenerBehavior")
        .getter("on_destroy", krlb::guard<&getOnDestroy>)
        .setter("on_destroy", krlb::guard<&setOnDestroy>);
    detail::bindClass<TimerComponent>(L, "TimerComponent")
        .method("addTrigger", krlb::guard<&addTrigger>)
        .method("addDestroyTrigger", krlb::guard<&addDestroyTrigger>)
        .method("cancelTrigger", krlb::guard<&cancelTrigger>);
    detail::bindClass<HeartbeatBehavior>(L, "HeartbeatBehavior")
        .getter("lua", krlb::guard<&getLua<HeartbeatBehavior>>)
        .setter("lua", krlb::guard<&setLua<HeartbeatBehavior>>)
        .getter("frequency", krlb::guard<&getFrequency>)
        .setter("frequency", krlb::guard<&setFrequency>)
        .method<&HeartbeatBehavior::start, krlb::ReturnTop>("start")
        .method<&HeartbeatBehavior::stop, krlb::ReturnTop>("stop")
        .method<&HeartbeatBehavior::toggle, krlb::ReturnTop>("toggle")
        .method<&HeartbeatBehavior::isStarted>("isStarted");
    detail::bindClass<LuaBehavior>(L, "LuaBehavior")
        .getter("lua", krlb::guard<&getLua<LuaBehavior>>)
        .setter("lua", krlb::guard<&setLua<LuaBehavior>>);
    // A handle is a plain value without class_base, so it is defined through krlb directly, as a
    // global with a constructor that scripts can call.
    krlb::defineClass<ComponentHandle>(krlb::Scope(krlb::globals(L)), "ComponentHandle")
        .constructor(krlb::guard<&makeComponentHandle>)
        .method("get", krlb::guard<&handleGet>)
        .operation("__eq", krlb::guard<&handleEqual>)
        .operation("__lt", krlb::guard<&handleLess>);
}

}  // namespace engine::hydra
