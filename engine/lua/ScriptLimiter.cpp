/*
 * Holds the scripts of one VM to a heap cap, a native memory cap, a nesting depth and a time
 * budget. The limiter travels as the user data of the VM's allocator, so of() finds it again from
 * a lua_State. enter and leave bracket the calls: the outermost one publishes its start time and
 * an active flag, which the watchdog thread started by attach reads. Past the deadline the
 * watchdog sets a hook, and the hook raises the error on the VM's own thread. A call that runs on
 * regardless is marked as run away, and at last the runaway handler is called.
 */
#include "engine/lua/ScriptLimiter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <pthread.h>

#include "engine/core/dbg/Print.h"
#include "engine/lua/NativeMemoryAccount.h"

namespace engine::lua {

namespace {

// The lowest usable address of this thread's stack, found once per thread.
std::uintptr_t stackLimit() {
    thread_local const std::uintptr_t limit = [] {
        std::uintptr_t low = 0;
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            void* address = nullptr;
            std::size_t size = 0;
            if (pthread_attr_getstack(&attributes, &address, &size) == 0) {
                low = reinterpret_cast<std::uintptr_t>(address);
            }
            pthread_attr_destroy(&attributes);
        }
        return low;
    }();
    return limit;
}

void defaultRunawayHandler(const char* reason) {
    // _Exit runs no exit handlers or static destructors, since the VM's thread is still running
    // and using what they would tear down.
    std::fprintf(stderr, "%s\n", reason);
    std::fflush(stderr);
    std::_Exit(1);
}

std::atomic<ScriptLimiter::RunawayHandler>& runawayHandler() {
    static std::atomic<ScriptLimiter::RunawayHandler> handler{&defaultRunawayHandler};
    return handler;
}

bool stackRoomLeft() {
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    const std::uintptr_t low = stackLimit();
    // The stack grows downwards, so here - low is the room left. A limit of 0 means it could not
    // be found and lets the call pass; here > low keeps the unsigned subtraction from wrapping.
    return low == 0 || (here > low && here - low > ScriptLimiter::kStackReserve);
}

}  // namespace

ScriptLimiter::ScriptLimiter(const ScriptLimits& limits)
    : m_native(std::make_shared<NativeMemoryAccount>(limits.native_cap)), m_limits(limits) {}

void ScriptLimiter::setRunawayHandler(RunawayHandler handler) {
    // Null restores the default, so the watchdog can call what it loads without a test. The
    // handler is shared by all limiters of the process.
    runawayHandler().store(handler != nullptr ? handler : &defaultRunawayHandler);
}

std::string ScriptLimiter::runawayReason() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_runaway_reason;
}

ScriptLimiter::~ScriptLimiter() {
    detach();
}

void* ScriptLimiter::allocate(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
    auto* const self = static_cast<ScriptLimiter*>(ud);
    const std::size_t old = ptr != nullptr ? osize : 0;
    if (nsize == 0) {
        std::free(ptr);
        self->m_heap_bytes -= old;
        return nullptr;
    }
    const std::size_t cap = self->m_limits.heap_cap;
    // The cap refuses only growth, and only inside a script call. With a cap of 1000 and 900 bytes
    // held, growing a block from 100 to 250 would make 1050 and is refused; growing it to 200
    // makes exactly 1000 and passes.
    if (nsize > old && cap > 0 && self->m_call_depth > 0 && self->m_heap_bytes - old + nsize > cap) {
        self->m_cap_hit = true;
        return nullptr;
    }
    void* const block = std::realloc(ptr, nsize);
    // A failed realloc leaves the old block in place, so the count must stay as it was.
    if (block != nullptr) {
        self->m_heap_bytes = self->m_heap_bytes - old + nsize;
    }
    return block;
}

ScriptLimiter* ScriptLimiter::of(lua_State* L) {
    void* ud = nullptr;
    // The user data is a ScriptLimiter only if the allocator is this one; a VM with another
    // allocator gives null.
    return L != nullptr && lua_getallocf(L, &ud) == &ScriptLimiter::allocate ? static_cast<ScriptLimiter*>(ud)
                                                                             : nullptr;
}

void ScriptLimiter::attach(lua_State* L) {
    // The earlier watchdog must be joined first: assigning to a std::thread that is still joinable
    // ends the program.
    detach();
    krlb::setCallObserver(L, this);
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_L = L;
    m_stopping = false;
    m_watchdog = std::thread([this] { watch(); });
}

void ScriptLimiter::detach() {
    {
        // Set under the mutex, so that the watchdog cannot miss it between testing the flag and
        // going to sleep. The lock is released before the join because the watchdog needs it to
        // wake up and return.
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_watchdog.joinable()) {
        m_watchdog.join();
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_L = nullptr;
    m_armed = false;
}

void ScriptLimiter::setLimits(const ScriptLimits& limits) {
    m_native->setCap(limits.native_cap);
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_limits = limits;
    }
    // Without a budget the watchdog sleeps with no timeout, and only this wakes it to a new one.
    m_wake.notify_all();
}

ScriptLimits ScriptLimiter::limits() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_limits;
}

NativeMemoryCharge ScriptLimiter::chargeNative(lua_State* L, std::size_t bytes, const char* what) {
    ScriptLimiter* const self = of(L);
    if (self == nullptr) {
        return {};
    }
    NativeMemoryAccount& account = *self->m_native;
    if (!account.fits(bytes)) {
        // Dead objects may still hold native memory, so a full collection gets its chance before
        // the charge is refused.
        collectNow(L);
    }
    if (!account.fits(bytes)) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "%s - the objects that scripts made would hold more than the native memory cap of %zu "
                      "bytes",
                      what, account.cap());
        luaL_where(L, 1);
        lua_pushstring(L, text);
        lua_concat(L, 2);
        lua_error(L);
    }
    return {self->m_native, bytes};
}

void ScriptLimiter::collectNow(lua_State* L) {
    // A full collection sets the collector going again, so one that was stopped has to be stopped
    // anew.
    const bool running = lua_gc(L, LUA_GCISRUNNING, 0) != 0;
    lua_gc(L, LUA_GCCOLLECT, 0);
    if (!running) {
        lua_gc(L, LUA_GCSTOP, 0);
    }
}

bool ScriptLimiter::enter(lua_State* L) {
    // The outermost call takes no nesting level, and leave mirrors this by giving one back only
    // while calls remain. A refusal leaves both counters as they were, with the message on the
    // stack.
    if (m_call_depth > 0 && !enterNested(L, "calls into scripts")) {
        return false;
    }
    // Whatever ran away may have left the VM's state half updated.
    if (m_call_depth == 0 && ranAway()) {
        lua_pushliteral(L, "script stopped: a call ran away, and no script runs again");
        return false;
    }
    if (m_call_depth++ == 0) {
        m_cap_hit = false;
        m_stop_counted = false;
        // The start is stored before the release of m_active, so a thread that sees the flag also
        // sees this call's start. Nested calls share the budget of the outermost.
        m_call_start.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
        m_active.store(true, std::memory_order_release);
    }
    return true;
}

void ScriptLimiter::leave(lua_State* /*L*/, int /*status*/) {
    if (--m_call_depth > 0) {
        leaveNested();
        return;
    }
    m_active.store(false, std::memory_order_release);
    if (m_armed.load(std::memory_order_acquire)) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        disarmLocked();
    }
    // Reported here rather than in the allocator, so once per outermost call however many
    // allocations were refused.
    if (m_cap_hit) {
        m_cap_hit = false;
        dbg::print("ScriptLimiter::allocate - WARNING - the script heap reached its cap of %zu bytes",
                   m_limits.heap_cap);
    }
}

bool ScriptLimiter::enterNested(lua_State* L, const char* what) {
    // Pushes a message but does not raise; that is left to the caller. The count alone is not
    // enough, since native frames differ in size, so the real stack is measured too.
    if (m_nesting >= m_limits.max_nesting) {
        lua_pushfstring(L, "%s nested more than %d deep", what, m_limits.max_nesting);
        return false;
    }
    if (!stackRoomLeft()) {
        lua_pushfstring(L, "%s: C stack overflow", what);
        return false;
    }
    ++m_nesting;
    return true;
}

void ScriptLimiter::leaveNested() {
    --m_nesting;
}

bool ScriptLimiter::overBudget() const {
    return m_active.load(std::memory_order_relaxed) && m_limits.time_budget > 0 &&
           Clock::now() - callStart() >= std::chrono::duration<double>(m_limits.time_budget);
}

void ScriptLimiter::raiseOverBudget(lua_State* L, int level) {
    ScriptLimiter* const self = of(L);
    char budget[32] = "?";
    if (self != nullptr) {
        std::snprintf(budget, sizeof budget, "%g", self->m_limits.time_budget);
        const std::lock_guard<std::mutex> lock(self->m_mutex);
        // A script can catch the error with pcall and be stopped again; only the first stop of an
        // outermost call is counted, until enter resets the flag.
        if (!self->m_stop_counted) {
            self->m_stop_counted = true;
            ++self->m_budget_stops;
        }
    }
    luaL_where(L, level);
    lua_pushfstring(L, "script stopped: the call ran past its time budget of %s s", budget);
    lua_concat(L, 2);
    lua_error(L);
    std::abort();  // lua_error does not return
}

std::uint64_t ScriptLimiter::budgetStops() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_budget_stops;
}

void ScriptLimiter::onHook(lua_State* L, lua_Debug* /*ar*/) {
    ScriptLimiter* const self = of(L);
    if (self == nullptr) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(self->m_mutex);
        // The watchdog may set the hook just after leave has looked at m_armed. The hook then
        // fires in a later call that is within its budget, and removes itself. The lock ends with
        // this block because raiseOverBudget takes the same mutex.
        if (!self->expiredLocked(Clock::now())) {
            self->disarmLocked();
            return;
        }
    }
    // Inside a hook, level 0 is the script function that was running.
    raiseOverBudget(L, 0);
}

bool ScriptLimiter::expiredLocked(Clock::time_point now) const {
    return m_active.load(std::memory_order_acquire) && m_limits.time_budget > 0 &&
           now - callStart() >= std::chrono::duration<double>(m_limits.time_budget);
}

void ScriptLimiter::disarmLocked() {
    if (m_armed && m_L != nullptr) {
        lua_sethook(m_L, nullptr, 0, 0);
    }
    m_armed = false;
}

// The watchdog looks at the running call a few times per budget, and once it knows of a call it
// sleeps until that call's deadline; no call has to wake it, so a call costs no system call. While
// a call runs over its budget, the hook is set again at every look: a hook change of the VM's own
// thread at the same moment could otherwise undo it.
void ScriptLimiter::watch() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        const double budget = m_limits.time_budget;
        if (!(budget > 0)) {
            m_wake.wait(lock);
            continue;
        }
        const auto allowed =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(budget));
        // A budget of 0.1 s is polled every 25 ms; one of 2 s would give 500 ms and is held to 250
        // ms.
        const auto poll = std::clamp<Clock::duration>(allowed / 4, std::chrono::milliseconds(1),
                                                      std::chrono::milliseconds(250));
        if (!m_active.load(std::memory_order_acquire)) {
            m_wake.wait_for(lock, poll);
            continue;
        }
        const Clock::time_point deadline = callStart() + allowed;
        if (Clock::now() < deadline) {
            // Everything is read afresh after waking: the call may have ended, another may have
            // begun with a later deadline, or the limits may have changed.
            m_wake.wait_until(lock, deadline);
            continue;
        }
        // Another thread may set the hook: the VM takes it up at its next interpreted instruction.
        lua_sethook(m_L, &ScriptLimiter::onHook, LUA_MASKCOUNT, 1);
        m_armed = true;
        checkRunawayLocked(Clock::now(), allowed);
        m_wake.wait_for(lock, poll);
    }
}

// A compiled trace that never exits runs on in spite of the hook; the watchdog is all that is left
// to end it. The VM's thread cannot be stopped from here, so the program ends without its shutdown.
void ScriptLimiter::checkRunawayLocked(Clock::time_point now, Clock::duration allowed) {
    // The start time also serves as the identity of the call.
    const Clock::rep call = m_call_start.load(std::memory_order_relaxed);
    if (!m_ran_away.load(std::memory_order_relaxed)) {
        const auto runaway = std::chrono::duration_cast<Clock::duration>(allowed * kRunawayFactor);
        if (now - callStart() < runaway) {
            return;
        }
        char text[160];
        std::snprintf(text, sizeof text,
                      "script stopped: the call ran past ten times its time budget of %g s, in compiled code "
                      "that cannot be stopped; the program ends",
                      m_limits.time_budget);
        m_runaway_reason = text;
        m_runaway_call = call;
        // The grace period is one more budget but at least a second: 0.5 s gives 1 s, 3 s gives 3
        // s. If the call ends within it the program lives on, though enter refuses further
        // outermost calls.
        m_runaway_deadline = now + std::max<Clock::duration>(allowed, std::chrono::seconds(1));
        m_ran_away.store(true, std::memory_order_release);
        return;
    }
    if (call == m_runaway_call && now >= m_runaway_deadline) {
        // Runs on the watchdog thread with m_mutex held, so a handler must not call back into
        // runawayReason or limits. One that returns is called again at the next look while the
        // call still runs.
        runawayHandler().load()(m_runaway_reason.c_str());
    }
}

}  // namespace engine::lua
