/*
 * Exposes game-object handles to Lua as the class GameObjectHandle. The bindings that act on an
 * object resolve the handle at argument 1 anew on each call, so no raw object pointer outlives a
 * call, and a handle that no longer resolves gives a neutral result or does nothing; child
 * iteration raises an error instead. Arguments come off the Lua stack, the object does the work,
 * and the result is pushed back. Spawning also takes a memory charge before the object exists and
 * hands it over afterwards. The registration function at the end ties the functions to their
 * script names.
 */
#include "engine/hydra/GameObjectHandleBindings.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/hydra/BindingHelpers.h"
#include "engine/hydra/Component.h"
#include "engine/hydra/DynamicMessage.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/GameObjectHandle.h"
#include "engine/hydra/GameObjectManager.h"
#include "engine/hydra/LuaTableInitialData.h"
#include "engine/hydra/RenderComponent.h"
#include "engine/hydra/TaskComponent.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/World.h"
#include "engine/lua/ScriptLimiter.h"
#include "engine/resources/Resource.h"
#include "krlb/ClassBinder.h"
#include "krlb/Error.h"
#include "krlb/Ref.h"

namespace engine::hydra {

namespace {

using detail::classArgument;
using detail::noResult;
using Handle = GameObjectHandle;

// The object of the handle at argument 1, or null when it no longer resolves.
GameObject* object(lua_State* L) {
    return detail::argument<const Handle>(L, 1).get();
}

int valid(lua_State* L) {
    lua_pushboolean(L, object(L) != nullptr ? 1 : 0);
    return 1;
}

int equal(lua_State* L) {
    // Compares world, serial and slot without resolving, so two handles to the same object stay
    // equal after it is gone.
    lua_pushboolean(L, detail::argument<const Handle>(L, 1) == detail::argument<const Handle>(L, 2) ? 1 : 0);
    return 1;
}

int less(lua_State* L) {
    // Only the serials are ordered; world and slot take no part.
    const bool less =
        detail::argument<const Handle>(L, 1).serial() < detail::argument<const Handle>(L, 2).serial();
    lua_pushboolean(L, less ? 1 : 0);
    return 1;
}

int destroy(lua_State* L) {
    if (GameObject* const o = object(L)) {
        o->destroy();
    }
    return noResult(L);
}

int isDestroyed(lua_State* L) {
    const GameObject* const o = object(L);
    // A handle that never referred to an object also counts as destroyed, since it resolves to
    // null.
    lua_pushboolean(L, o == nullptr || o->isDestroyed() ? 1 : 0);
    return 1;
}

int getOwner(lua_State* L) {
    const GameObject* const o = object(L);
    // A root and a dead handle both give an empty handle, so a script that must tell them apart
    // has to read valid first.
    krlb::push(L, o != nullptr ? o->getOwner() : Handle());
    return 1;
}

int setOwner(lua_State* L) {
    GameObject* const o = object(L);
    // Copied by value, because moving the object sends messages to its subtree and a handler may
    // change or drop the script's own handle meanwhile. An empty handle here makes the object a
    // root. A refused move is not reported to the script.
    const Handle owner = detail::argument<const Handle>(L, 2);
    if (o != nullptr) {
        (void)o->setOwner(owner);
    }
    return noResult(L);
}

int spawn(lua_State* L) {
    GameObject* const o = object(L);
    if (o == nullptr || o->isDestroyed()) {
        krlb::push(L, Handle());
        return 1;
    }
    // Taken before the object is made, so that the cost is counted against the script's cap first.
    // The charge is a local until the new object adopts it.
    lua::NativeMemoryCharge charge = chargeGameObject(L, o->getManager(), "GameObjectHandle::spawn");
    const Handle made = o->spawn();
    adoptGameObjectCharge(made, std::move(charge));
    krlb::push(L, made);
    return 1;
}

// The iterator's state: the parent's own handle (not the script's handle object, which may be
// collected meanwhile) and the position in its child list.
struct ChildCursor {
    Handle parent;
    std::uint32_t index;
};

void skipDestroyed(const GameObject& parent, std::uint32_t& index) {
    // Leaves index at the count when no live child remains, which is the end condition nextChild
    // tests.
    const std::uint32_t count = parent.getChildCount();
    while (index < count && parent.getChild(index)->isDestroyed()) {
        ++index;
    }
}

int nextChild(lua_State* L) {
    // The cursor is the closure's only upvalue. The state and control values that a generic for
    // passes as arguments are ignored.
    auto* const cursor = static_cast<ChildCursor*>(lua_touserdata(L, lua_upvalueindex(1)));
    // Resolved at each step, because the loop body may destroy the parent between two calls; the
    // loop then fails with an error rather than ending as if complete.
    const GameObject* const parent = cursor->parent.get();
    if (parent == nullptr) {
        return luaL_error(L, "GameObjectHandle is not valid, cannot increment child iterator");
    }
    if (cursor->index >= parent->getChildCount()) {
        lua_pushnil(L);
        return 1;
    }
    const GameObject* const child = parent->getChild(cursor->index);
    // Moves on to the next live child before returning this one. With children A, B (destroyed)
    // and C, the first call returns A and takes the index from 0 to 1 and on to 2; the second
    // returns C and leaves 3, and the third returns nil.
    ++cursor->index;
    skipDestroyed(*parent, cursor->index);
    krlb::push(L, Handle(child));
    return 1;
}

int children(lua_State* L) {
    if (!krlb::is<const Handle&>(L, 1)) {
        krlb::argumentError(L, 1, "engine::hydra::GameObjectHandle");
    }
    const Handle& handle = detail::argument<const Handle>(L, 1);
    const GameObject* const parent = handle.get();
    if (parent == nullptr) {
        return luaL_error(L, "GameObjectHandle is not valid, cannot provide child iterator");
    }
    // Lua owns this memory and frees it without running a destructor, so the cursor must stay a
    // plain value with nothing to release.
    auto* const cursor = static_cast<ChildCursor*>(lua_newuserdata(L, sizeof(ChildCursor)));
    *cursor = ChildCursor{handle, 0};
    // nextChild returns the child at the index without testing it first, so the cursor must
    // already stand on a live child or at the end.
    skipDestroyed(*parent, cursor->index);
    // Pops the cursor and keeps it as upvalue 1, which holds it alive as long as the iterator
    // function.
    lua_pushcclosure(L, &nextChild, 1);
    krlb::nameFunction(L, -1, "GameObjectIterator");
    return 1;
}

// Attempts, each with self a handle and a class record: (self, class), (self, class, wrapped
// engine::Resource), (self, class, table).
int addComponent(lua_State* L) {
    // The argument count and types select the form. A count or type that fits none of them falls
    // through to the overload error at the end.
    const int top = lua_gettop(L);
    if ((top == 2 || top == 3) && krlb::is<const Handle&>(L, 1) &&
        krlb::is<const casting::class_info&>(L, 2)) {
        GameObject* const o = object(L);
        const casting::class_info& cls = classArgument(L, 2);
        if (top == 2) {
            krlb::push(L, o != nullptr ? o->addComponent(cls) : nullptr);
            return 1;
        }
        if (krlb::is<std::shared_ptr<Resource>>(L, 3)) {
            // The shared pointer held here keeps the resource alive while the component is being
            // made from it; addComponent itself gets just a raw pointer.
            const auto resource = krlb::check<std::shared_ptr<Resource>>(L, 3);
            krlb::push(L, o != nullptr ? o->addComponent(cls, resource.get()) : nullptr);
            return 1;
        }
        if (lua_istable(L, 3)) {
            // Lives on the stack for this one call, so a component must not keep the pointer to
            // its initial data.
            const LuaTableInitialData data(krlb::Ref::fromStack(L, 3));
            krlb::push(L, o != nullptr ? o->addComponent(cls, &data) : nullptr);
            return 1;
        }
    }
    // Must not return, as no return statement follows it in a function that owes Lua a result
    // count.
    krlb::noMatchingOverload(L);
}

int getComponent(lua_State* L) {
    const GameObject* const o = object(L);
    const casting::class_info& cls = classArgument(L, 2);
    krlb::push(L, o != nullptr ? o->getComponent(cls) : nullptr);
    return 1;
}

int getAllComponents(lua_State* L) {
    const GameObject* const o = object(L);
    // Read before the handle is tested, so the class argument is processed even when the object is
    // gone.
    const casting::class_info& cls = classArgument(L, 2);
    std::vector<Component*> found;
    if (o != nullptr) {
        o->getAllComponents(found, cls);
    }
    // A dead handle yields an empty table, so scripts can loop over the result without a nil
    // check.
    lua_createtable(L, static_cast<int>(found.size()), 0);
    int key = 1;
    for (Component* const component : found) {
        krlb::push(L, component);
        // Pops the component just pushed, leaving the table on top for the next round. Keys start
        // at 1 as Lua arrays do: two components land at keys 1 and 2, in list order.
        lua_rawseti(L, -2, key++);
    }
    return 1;
}

int removeComponent(lua_State* L) {
    GameObject* const o = object(L);
    const casting::class_info& cls = classArgument(L, 2);
    if (o != nullptr) {
        o->removeComponent(cls);
    }
    return noResult(L);
}

// Attempts: (self, Message const or not), (self, table), each with exactly two values.
template <std::int32_t Mode>
int messageOperation(lua_State* L) {
    // Mode is fixed at compile time, so sendMessage and broadcastMessage share this body and
    // differ only in how far the message travels. The outcome of the send is dropped, and neither
    // returns a value.
    if (lua_gettop(L) == 2 && krlb::is<const Handle&>(L, 1)) {
        GameObject* const o = object(L);
        if (krlb::is<const Message&>(L, 2)) {
            if (o != nullptr) {
                (void)o->sendMessage(const_cast<Message*>(&detail::argument<const Message>(L, 2)), Mode);
            }
            return 0;
        }
        if (lua_istable(L, 2)) {
            if (o != nullptr) {
                // Wraps the table for the duration of the send only; handlers must not keep a
                // pointer to this message.
                DynamicMessage message(krlb::Ref::fromStack(L, 2));
                (void)o->sendMessage(&message, Mode);
            }
            return 0;
        }
    }
    krlb::noMatchingOverload(L);
}

int getWorld(lua_State* L) {
    const GameObject* const o = object(L);
    krlb::push(L, o != nullptr ? o->getWorld() : nullptr);
    return 1;
}

int id(lua_State* L) {
    const GameObject* const o = object(L);
    // Read from the object, not from the handle's stored serial, so the id drops to 0 once the
    // object is gone.
    lua_pushnumber(L, o != nullptr ? o->getSerial() : 0);
    return 1;
}

int getLabel(lua_State* L) {
    const GameObject* const o = object(L);
    krlb::push(L, o != nullptr ? o->getLabel() : std::string());
    return 1;
}

int setLabel(lua_State* L) {
    GameObject* const o = object(L);
    const std::string label = krlb::Stack<std::string>::get(L, 2);
    if (o != nullptr) {
        o->setLabel(label);
    }
    return 0;
}

int transform(lua_State* L) {
    GameObject* const o = object(L);
    krlb::push(L, o != nullptr && !o->isDestroyed() ? o->ensureTransform() : nullptr);
    return 1;
}

int tasks(lua_State* L) {
    GameObject* const o = object(L);
    // Goes through addComponent, so a mere read can create the component; an existing one is
    // returned only if the class is unique per object.
    krlb::push(L, o != nullptr ? o->addComponent<TaskComponent>() : nullptr);
    return 1;
}

int getRenderComponent(lua_State* L) {
    const GameObject* const o = object(L);
    krlb::push(L, o != nullptr ? o->getRenderComponent() : nullptr);
    return 1;
}

int getLayer(lua_State* L) {
    const GameObject* const o = object(L);
    // Pushed from the unsigned value, so a mask with just bit 31 set reads as 2147483648, not as a
    // negative number.
    lua_pushnumber(L, o != nullptr ? o->getLayers() : 0U);
    return 1;
}

// Layer masks are bit patterns: the number is truncated to a signed 32-bit value and read as bits.
std::uint32_t layerBits(lua_State* L, int index) {
    // For example, -1 becomes 0xFFFFFFFF, which selects all 32 layers.
    return static_cast<std::uint32_t>(krlb::Stack<std::int32_t>::get(L, index));
}

int setLayer(lua_State* L) {
    GameObject* const o = object(L);
    const std::uint32_t bits = layerBits(L, 2);
    if (o != nullptr) {
        o->setLayers(bits);
    }
    return 0;
}

int addLayer(lua_State* L) {
    GameObject* const o = object(L);
    const std::uint32_t bits = layerBits(L, 2);
    if (o != nullptr) {
        o->addLayer(bits);
    }
    return noResult(L);
}

int removeLayer(lua_State* L) {
    GameObject* const o = object(L);
    const std::uint32_t bits = layerBits(L, 2);
    if (o != nullptr) {
        o->removeLayer(bits);
    }
    return noResult(L);
}

int hasLayer(lua_State* L) {
    const GameObject* const o = object(L);
    const std::uint32_t bits = layerBits(L, 2);
    // True when at least one of the bits is set, not necessarily all: layers 5 (binary 101)
    // against 6 (binary 110) share bit 4 and give true. A mask of 0 gives false.
    lua_pushboolean(L, o != nullptr && (o->getLayers() & bits) != 0 ? 1 : 0);
    return 1;
}

int getStatic(lua_State* L) {
    const GameObject* const o = object(L);
    lua_pushboolean(L, o != nullptr && o->isStatic() ? 1 : 0);
    return 1;
}

int setStatic(lua_State* L) {
    GameObject* const o = object(L);
    // Lua truth rules apply: nil, false or a missing argument mean false, and everything else is
    // true, including the number 0.
    const bool isStatic = lua_toboolean(L, 2) != 0;
    if (o != nullptr) {
        o->setStatic(isStatic);
    }
    return 0;
}

}  // namespace

// Charges the script for the bytes the manager reports per object, with the caller's name passed
// along. Without a manager, or while it is clearing, nothing is charged and the returned charge is
// empty.
lua::NativeMemoryCharge chargeGameObject(lua_State* L, const GameObjectManager* manager, const char* what) {
    if (manager == nullptr || manager->isClearing()) {
        return {};
    }
    return lua::ScriptLimiter::chargeNative(L, manager->getObjectBytes(), what);
}

// Moves the charge into the new object, which holds it until it is freed. If the handle does not
// resolve, because nothing was made, the charge stays in the by-value parameter and ends with it.
void adoptGameObjectCharge(const GameObjectHandle& made, lua::NativeMemoryCharge charge) {
    if (GameObject* const object = made.get()) {
        object->adoptNativeCharge(std::move(charge));
    }
}

// The names given here are what scripts use. children, addComponent and the two message functions
// are bound as operations and test the type of argument 1 themselves. A handle can be constructed
// empty or as a copy of another.
void registerGameObjectHandleBindings(lua_State* L) {
    krlb::defineClass<Handle>(krlb::Scope(krlb::globals(L)), "GameObjectHandle")
        .constructor(krlb::overloads<krlb::Ctor<Handle>, krlb::Ctor<Handle, const Handle&>>)
        .getter("valid", krlb::guard<&valid>)
        .operation("__eq", krlb::guard<&equal>)
        .operation("__lt", krlb::guard<&less>)
        .method("destroy", krlb::guard<&destroy>)
        .method("isDestroyed", krlb::guard<&isDestroyed>)
        .method("getOwner", krlb::guard<&getOwner>)
        .method("setOwner", krlb::guard<&setOwner>)
        .method("spawn", krlb::guard<&spawn>)
        .operation("children", krlb::guard<&children>)
        .operation("addComponent", krlb::guard<&addComponent>)
        .method("getComponent", krlb::guard<&getComponent>)
        .method("getAllComponents", krlb::guard<&getAllComponents>)
        .method("removeComponent", krlb::guard<&removeComponent>)
        .operation("sendMessage", krlb::guard<&messageOperation<GameObject::kThisObject>>)
        .operation("broadcastMessage", krlb::guard<&messageOperation<GameObject::kDepthFirst>>)
        .method("getWorld", krlb::guard<&getWorld>)
        .getter("id", krlb::guard<&id>)
        .getter("label", krlb::guard<&getLabel>)
        .setter("label", krlb::guard<&setLabel>)
        .getter("transform", krlb::guard<&transform>)
        .getter("tasks", krlb::guard<&tasks>)
        .method("getRenderComponent", krlb::guard<&getRenderComponent>)
        .getter("layer", krlb::guard<&getLayer>)
        .setter("layer", krlb::guard<&setLayer>)
        .method("addLayer", krlb::guard<&addLayer>)
        .method("removeLayer", krlb::guard<&removeLayer>)
        .method("hasLayer", krlb::guard<&hasLayer>)
        .getter("static", krlb::guard<&getStatic>)
        .setter("static", krlb::guard<&setStatic>);
}

}  // namespace engine::hydra
