#pragma once
// What scripts hold of the entity core's objects. Components, systems, worlds, world globals and
// tasks can go while scripts still refer to them, so their script values hold a weak reference that
// the value resolves on every access: a component by its handle (object serial and component id), a
// system or a global by its world's registry id and a search of that world, a world by its registry
// id, a task by its life flag. From the moment the object is gone the value is no object to any test
// of the binding library, and a call through it raises the bad-argument error ("... got destroyed
// ClassName") instead of reading freed memory.

#include <lua.hpp>

namespace krlb::detail {
struct ObjectHolder;
}  // namespace krlb::detail

namespace engine::hydra {

class Component;
class ComponentSystem;
class Task;
class World;
class WorldGlobal;

class ScriptReference {
public:
    ScriptReference(const ScriptReference&) = delete;
    ScriptReference& operator=(const ScriptReference&) = delete;
    virtual ~ScriptReference() = default;

    // Each pushes nil for null, else a value of the object's most derived bound class. Only an owned
    // value deletes its object when collected (a world or a task made by a script constructor).
    static void pushComponent(lua_State* L, Component* component);
    static void pushSystem(lua_State* L, ComponentSystem* system);
    static void pushWorld(lua_State* L, World* world, bool owned);
    static void pushGlobal(lua_State* L, WorldGlobal* global, const World& world);
    static void pushTask(lua_State* L, Task* task, bool owned);

protected:
    ScriptReference() = default;

    [[nodiscard]] virtual bool alive() const = 0;
    // Deletes the object of an owned value that is still alive.
    virtual void deleteObject() {}

private:
    template <class T>
    static void push(lua_State* L, T* object, ScriptReference* reference, bool owned);
    static void* resolve(void* holder);
    static void destroy(krlb::detail::ObjectHolder* holder);

    // The object as a pointer to the class it is shown as.
    void* m_address = nullptr;
};

}  // namespace engine::hydra
