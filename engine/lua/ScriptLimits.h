#pragma once
// The limits that keep a script from taking the program down: how long one call from native code
// into scripts may run, how much memory the script heap and the native objects scripts make may
// hold, and how deeply coroutines and native functions that call back into scripts may nest. The defaults are
// far beyond what the game's own scripts need; they stop runaway and hostile scripts.

#include <cstddef>

namespace engine::lua {

struct ScriptLimits {
    // Seconds one outermost call may run before it is stopped with an error; 0 never stops it.
    double time_budget = 10.0;
    // Bytes the script heap may hold while scripts run; 0 sets no cap.
    std::size_t heap_cap = std::size_t{1} << 30;
    // Bytes of native memory that the objects scripts make (worlds, game objects, tasks) may hold at
    // once, which the heap cap does not see; 0 sets no cap.
    std::size_t native_cap = std::size_t{512} << 20;
    // Coroutine resumes, native calls into scripts and pattern replacements that may be active in
    // one another at once.
    int max_nesting = 200;
    // Whether script text of unverified origin goes to the JIT compiler too. A compiled loop runs
    // on until its trace exits and never sees the time budget, so only code the program can trust
    // (modules of a package that verified them) compiles unless this is set.
    bool compile_unverified = false;
};

}  // namespace engine::lua
