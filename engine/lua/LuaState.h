#pragma once
// The one script VM the whole program runs.
//
// initialize creates the VM, opens the base, table, string, math, os and package libraries, removes
// what reaches files, processes and native libraries, replaces the module search by the engine
// loader (modules come from the mounted asset databases, ".lua" before ".luc"), lets every
// subsystem register its bindings at one moment ("LuaState_getOnRegisterBindingsEvent") and pushes
// the default collection strategy. Errors of the chunks it runs go to reportScriptMessage.
// Main thread only.
//
// Scripts cannot take the program down:
// - Modules come only from packages whose security provider verified them (setVerifiedFileCheck).
//   Only text is loaded (execute operations, loadstring, ".lua" modules), except compiled modules
//   (".luc"): the VM does not verify compiled chunks, and a crafted or damaged one corrupts memory.
// - Every native access to script values that can run a metamethod runs protected (krlb/Protected.h);
//   the panic function stays as the last resort (UnprotectedScriptError).
// - The VM is held to ScriptLimits (ScriptLimiter): a time budget for each call from native code,
//   a heap cap, and a bound on nesting. Chunks of unverified origin are kept out of the JIT
//   compiler, whose traces never see the budget's hook.
// - The sandbox's own functions (Sandbox.h) replace those of the standard libraries that could crash
//   or hang the program.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <lua.hpp>

#include "engine/core/evt/Event.h"
#include "engine/lua/LuaStateGarbageCollectionStrategy.h"
#include "engine/lua/ScriptLimits.h"

namespace engine {
class File;
}  // namespace engine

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

    // Runs the script text `code`, leaving `results` results on the stack on success. Syntax errors
    // and run-time errors are reported, kept as lastError, and return false.
    virtual bool executeString(const char* code, int results) = 0;
    // The same for a buffer of script text (a compiled chunk is refused), named `name` and a number
    // in messages.
    virtual bool executeBuffer(const void* data, std::size_t size, const char* name, int results) = 0;
    // The same for the text of a script file that is no module: the chunk is named after the file, as
    // modules are ("@" and the path), so that messages show its path and lines.
    virtual bool executeFile(const void* data, std::size_t size, const std::string& path, int results) = 0;
    // executeString when there is a VM, else false.
    bool executeStringIfValid(const char* code, int results);
    // The message of the last execute operation that failed.
    [[nodiscard]] const std::string& lastError() const { return m_last_error; }

    // The limits of every VM this state makes, and of the one it has now.
    void setLimits(const ScriptLimits& limits);
    [[nodiscard]] const ScriptLimits& limits() const { return m_limits; }

    // Answers whether a module file's bytes were verified by its database's security provider. Only
    // such files load as modules (".lua" and compiled ".luc" chunks), and their code may be
    // JIT-compiled. The asset database installs it; without one every module is refused.
    using VerifiedFileCheck = std::function<bool(const File& file)>;
    static void setVerifiedFileCheck(VerifiedFileCheck check);
    [[nodiscard]] static bool isVerified(const File& file);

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
    std::int32_t m_next_strategy_id = 1;
    std::vector<std::pair<std::unique_ptr<LuaStateGarbageCollectionStrategy>, std::int32_t>> m_strategies;
    ScriptLimits m_limits;
    std::string m_last_error;

private:
    std::vector<std::unique_ptr<LuaStateGarbageCollectionStrategy>> m_erased_strategies;
};

// The one sink for script error texts: dbg::print.
void reportScriptMessage(const char* text);

// Message handler of protected calls: reports the error value (strings and numbers; other values
// as an empty text) and makes that text the error value.
int errorHandler(lua_State* L);
// Panic function: reports errors raised outside any protected call, then throws
// UnprotectedScriptError when a catcher waits for it (else the VM ends the process).
int unprotectedErrorPanic(lua_State* L);
// The only module searcher: module a.b is the file a/b.lua, else a/b.luc, of the newest mounted
// database whose security provider verified it (isVerified); files of other packages are passed
// over, even when they are newer. A missing (or empty) module gives the not-found text; one that
// does not load, and one that only unverified packages hold, raise "lua: error loading module
// '%s':\n\t%s". Chunks are named "@" and the file's path; ".lua" files load as text only.
int engineLoader(lua_State* L);

// Opens one standard library in a protected call; false (reported) when it fails.
[[nodiscard]] bool openLibraryProtected(lua_State* L, lua_CFunction opener);
// Calls the chunk on top of the stack with the message handler at `handler`; true on success. A
// memory error, for which the VM calls no handler, is reported here.
[[nodiscard]] bool callChunk(lua_State* L, int results, int handler);

}  // namespace engine::lua
