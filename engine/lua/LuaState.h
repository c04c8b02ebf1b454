#pragma once
// The one script VM the whole program runs.
//
// initialize creates the VM, opens the base, table, string, math, os and package libraries, removes
// what reaches files, processes and native libraries, replaces the module search by the engine
// loader (modules come from the mounted asset databases, ".lua" before ".luc"), lets every
// subsystem register its bindings at one moment ("LuaState_getOnRegisterBindingsEvent") and pushes
// the default collection strategy. Errors of the chunks it runs go to reportScriptMessage.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <lua.hpp>

#include "engine/core/evt/Event.h"
#include "engine/lua/LuaStateGarbageCollectionStrategy.h"

namespace engine::lua {

class LuaState {
public:
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;
    // Destroys every strategy it still holds.
    virtual ~LuaState();

    // A new state, not initialised.
    [[nodiscard]] static std::unique_ptr<LuaState> create();
    // The process-wide state, created on first use and destroyed at exit.
    [[nodiscard]] static LuaState& instance();

    // "LuaState_getOnRegisterBindingsEvent": every binding registers now.
    [[nodiscard]] static evt::Event<LuaState*>& getOnRegisterBindingsEvent();
    // "LuaState_onInitializationEvent": fired last by initialize.
    [[nodiscard]] static evt::Event<LuaState*>& onInitializationEvent();

    // True at once when already initialised. False when the VM or a library cannot be made.
    bool initialize(bool registerBindings);
    // Closes the VM. The strategies stay, and a later initialize builds a new VM.
    void shutdown();

    [[nodiscard]] virtual bool booleanTest() const;
    explicit operator bool() const { return booleanTest(); }

    // The VM, or null when there is none.
    [[nodiscard]] lua_State* state() const { return m_L; }
    [[nodiscard]] bool isInitialized() const { return m_initialized; }

    // Runs `code`, leaving `results` results on the stack on success. Syntax errors return false
    // without a report; run-time errors are reported and return false.
    virtual bool executeString(const char* code, int results) = 0;
    // The same for a buffer of text or bytecode, named `name` and a number in messages.
    virtual bool executeBuffer(const void* data, std::size_t size, const char* name, int results) = 0;
    // executeString when there is a VM, else false.
    bool executeStringIfValid(const char* code, int results);

    // The per-frame hook.
    void update(float dt);

    // The state owns the strategy from now on. Returns its id (ids count from 1 and are never
    // reused), or 0 for a null strategy. The strategy becomes the active one and is activated when
    // the VM exists.
    std::int32_t pushGarbageCollectionStrategy(std::unique_ptr<LuaStateGarbageCollectionStrategy> strategy);
    // The strategy with that id on the stack, or null.
    [[nodiscard]] LuaStateGarbageCollectionStrategy* getGarbageCollectionStrategy(std::int32_t id) const;
    // Takes the entry off the stack; when it was the active one, the new top is activated. The state
    // keeps the strategy itself until it is destroyed, so pointers that scripts still hold stay valid.
    void eraseGarbageCollectionStrategy(std::int32_t id);
    [[nodiscard]] std::size_t garbageCollectionStrategyCount() const { return m_strategies.size(); }
    // After each presented frame: the pre-collection hook, then the active strategy's step.
    void updateGarbageCollection(float dt);
    // A full collection (the engine is suspended or destroyed).
    void collectGarbage();

protected:
    LuaState() = default;

    // Creates the VM into m_L; true when it exists.
    virtual bool createState() = 0;
    virtual void onInitialized();
    // Closes the VM and clears m_L.
    virtual void destroyState() = 0;
    virtual void onUpdate(float dt);
    virtual void onPreGarbageCollection(float dt);

    bool m_initialized = false;
    lua_State* m_L = nullptr;
    std::int32_t m_nextStrategyId = 1;
    std::vector<std::pair<std::unique_ptr<LuaStateGarbageCollectionStrategy>, std::int32_t>> m_strategies;

private:
    std::vector<std::unique_ptr<LuaStateGarbageCollectionStrategy>> m_erasedStrategies;
};

// The one sink for script error texts: dbg::print.
void reportScriptMessage(const char* text);

// Message handler of protected calls: reports the error value (strings and numbers; other values
// as an empty text) and returns nothing.
int errorHandler(lua_State* L);
// Panic function: reports errors raised outside any protected call.
int unprotectedErrorPanic(lua_State* L);
// The only module searcher: module a.b is the file a/b.lua, else a/b.luc, of any mounted database.
// A missing (or empty) module gives the not-found text; one that does not load raises
// "lua: error loading module '%s':\n\t%s". Chunks are named "@" and the file's path.
int engineLoader(lua_State* L);

// Opens one standard library in a protected call; false (reported) when it fails.
[[nodiscard]] bool openLibraryProtected(lua_State* L, lua_CFunction opener);
// Calls the chunk on top of the stack with the message handler at `handler`; true on success.
[[nodiscard]] bool callChunk(lua_State* L, int results, int handler);

}  // namespace engine::lua
