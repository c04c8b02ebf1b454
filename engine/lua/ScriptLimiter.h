#pragma once
// Holds one script VM to its ScriptLimits. It is the VM's allocator, so any lua_State of the VM
// finds it (ScriptLimiter::of), and the VM's krlb::CallObserver, so it sees every call from native
// code into scripts.
//
// Heap cap: growth past the cap is refused while a protected call into scripts runs, which the VM
// raises as "not enough memory" inside that call. Native code outside scripts never sees an
// allocation fail, so a full heap cannot end in a panic of the VM.
//
// Time budget: a watchdog thread arms a count hook on the VM once the outermost call has run past
// its budget; from then on every instruction raises the budget error until the call has unwound, so
// a script cannot catch the stop with pcall and run on. The hook re-checks on the VM's thread, so a
// stale arming only costs one hook call. Hooks reach the interpreter only: a compiled trace runs on
// until it exits, which is why the script state keeps code of unverified origin out of the JIT
// compiler. Native code that can run long on script input (the pattern functions) asks overBudget.
//
// Runaway calls: a call still running ten budgets after it started is taken as compiled code that
// the hook cannot reach. The watchdog reports it (ranAway, runawayReason), and from then on the VM
// refuses new calls; when the call has not come back within a grace of one budget (at least a
// second), the program cannot shut down in order and the watchdog ends it through the runaway
// handler (the reason on standard error, exit code 1). A call that does come back ends with the
// budget's error, and the program shuts down as it sees fit.
//
// Nesting: coroutine resumes, native functions that call back into scripts and calls into scripts
// nested in native code count against max_nesting, and every such entry also needs kStackReserve
// of native stack left.
//
// Native memory: bindings that make objects for scripts charge what the objects hold to the
// limiter's NativeMemoryAccount (chargeNative), against native_cap.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <lua.hpp>

#include "engine/lua/NativeMemoryCharge.h"
#include "engine/lua/ScriptLimits.h"
#include "krlb/CallObserver.h"

namespace engine::lua {

class ScriptLimiter final : public krlb::CallObserver {
public:
    static constexpr std::size_t kStackReserve = std::size_t{256} << 10;
    // Budgets after which a call that still runs has run away.
    static constexpr double kRunawayFactor = 10.0;

    // Runs on the watchdog's thread with the reason of a runaway call that did not come back. The
    // default writes the reason to standard error and exits with code 1; a handler that returns is
    // called again at the watchdog's next look.
    using RunawayHandler = void (*)(const char* reason);
    // Null restores the default.
    static void setRunawayHandler(RunawayHandler handler);

    explicit ScriptLimiter(const ScriptLimits& limits);
    ScriptLimiter(const ScriptLimiter&) = delete;
    ScriptLimiter& operator=(const ScriptLimiter&) = delete;
    // Stops the watchdog; the VM must be closed before.
    ~ScriptLimiter() override;

    // The allocator to create the VM with: lua_newstate(&ScriptLimiter::allocate, limiter).
    static void* allocate(void* ud, void* ptr, std::size_t osize, std::size_t nsize);
    // The limiter of the VM `L` belongs to; null when that VM was made with another allocator.
    [[nodiscard]] static ScriptLimiter* of(lua_State* L);

    // Starts watching the VM, right after it was created with allocate.
    void attach(lua_State* L);
    // Stops the watchdog; call before the VM is closed.
    void detach();

    void setLimits(const ScriptLimits& limits);
    [[nodiscard]] ScriptLimits limits() const;

    bool enter(lua_State* L) override;
    void leave(lua_State* L, int status) override;

    // Around a native function that runs script code in turn (`what` names it in the error). False,
    // with the error pushed, when that would nest too deeply; otherwise leaveNested must follow.
    [[nodiscard]] bool enterNested(lua_State* L, const char* what);
    void leaveNested();

    // Whether the running outermost call has used up its time budget.
    [[nodiscard]] bool overBudget() const;
    // Raises the error of a call stopped at its time budget, at the position of the function at
    // `level` (as luaL_where counts).
    [[noreturn]] static void raiseOverBudget(lua_State* L, int level = 1);

    // Bytes the script heap holds now.
    [[nodiscard]] std::size_t heapBytes() const { return m_heap_bytes; }
    // The native memory of the objects that scripts of this VM made.
    [[nodiscard]] const std::shared_ptr<NativeMemoryAccount>& nativeMemory() const { return m_native; }
    // The charge of `bytes` for an object that a binding makes for a script of `L`'s VM. When they
    // would pass the cap, a full collection runs first, so that script values nobody holds any more
    // give their objects' memory back; when they still do not fit, raises "<what> - the objects that
    // scripts made would hold more than the native memory cap of N bytes". An empty charge for a VM
    // without a limiter.
    [[nodiscard]] static NativeMemoryCharge chargeNative(lua_State* L, std::size_t bytes, const char* what);
    // A full collection from inside a call, which leaves the automatic collector running or stopped
    // as the active collection strategy had it.
    static void collectNow(lua_State* L);
    // Calls stopped at their time budget since the VM was made.
    [[nodiscard]] std::uint64_t budgetStops() const;
    // Whether a call of this VM ran away; it stays so.
    [[nodiscard]] bool ranAway() const { return m_ran_away.load(std::memory_order_acquire); }
    // "script stopped: ...", or empty while no call ran away.
    [[nodiscard]] std::string runawayReason() const;

private:
    using Clock = std::chrono::steady_clock;

    static void onHook(lua_State* L, lua_Debug* ar);
    void watch();
    // With m_mutex held.
    [[nodiscard]] bool expiredLocked(Clock::time_point now) const;
    void disarmLocked();
    // With m_mutex held, while the running call is over its budget.
    void checkRunawayLocked(Clock::time_point now, Clock::duration allowed);
    [[nodiscard]] Clock::time_point callStart() const {
        return Clock::time_point(Clock::duration(m_call_start.load(std::memory_order_relaxed)));
    }

    // Main thread only.
    std::size_t m_heap_bytes = 0;
    int m_call_depth = 0;
    int m_nesting = 0;
    bool m_cap_hit = false;
    bool m_stop_counted = false;
    std::shared_ptr<NativeMemoryAccount> m_native;

    // Shared with the watchdog.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    ScriptLimits m_limits;
    lua_State* m_L = nullptr;
    // Written by the VM's thread without the lock, so that a call costs no lock: the watchdog reads
    // them under the lock, and a stale reading only arms the hook once too often.
    std::atomic<Clock::rep> m_call_start{0};
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_armed{false};
    bool m_stopping = false;
    std::uint64_t m_budget_stops = 0;
    std::atomic<bool> m_ran_away{false};
    std::string m_runaway_reason;
    // The start of the call that ran away, and when it is given up.
    Clock::rep m_runaway_call = 0;
    Clock::time_point m_runaway_deadline;
    std::thread m_watchdog;
};

}  // namespace engine::lua
