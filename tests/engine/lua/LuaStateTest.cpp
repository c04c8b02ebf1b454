/*
 * Takes LuaState through its whole life: set-up and sandbox, running scripts, reporting errors,
 * the stack of garbage collection strategies, shutdown and a second start, and loading modules
 * through require. Tests on the fixture use a fully initialised VM, while ScriptedState replaces
 * VM creation and script execution where a test has to make a step fail or count hooks.
 * PrintCapture collects the diagnostic messages that the expectations read. The loader tests mount
 * a recording database over a temporary folder and install a file check that is shared by the
 * whole process, so they take it away again when they end.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pthread.h>

#include "engine/core/dbg/Print.h"
#include "engine/files/File.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/MaxCyclesPerSecondGarbageCollectionStrategy.h"
#include "engine/lua/UnprotectedScriptError.h"
#include "krlb/ClassBinder.h"
#include "krlb/Error.h"
#include "krlb/Ref.h"
#include "tests/engine/lua/LuaStateFixture.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/Python.h"
#include "tests/support/TempDir.h"

namespace {

using engine::lua::LuaState;
using engine::lua::LuaStateGarbageCollectionStrategy;

// Works only while a test is running, since the framework has no current test at other times. The
// loader tests build their database and folder names from it.
std::string testName() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

class LuaStateTest : public kr::test::LuaStateFixture {};

// A missing field gives the text "nil". Functions and tables that stay are checked by their type,
// because their own text contains an address that changes from run to run. package.preload must
// still be a table but an empty one, so it appears in two cases.
TEST_F(LuaStateTest, SandboxRemovesFileProcessAndNativeLibraryAccessOnly) {
    expectResults({
        // removed
        {"dofile", "nil"},
        {"loadfile", "nil"},
        {"load", "nil"},
        {"os.execute", "nil"},
        {"os.exit", "nil"},
        {"os.getenv", "nil"},
        {"os.remove", "nil"},
        {"os.rename", "nil"},
        {"os.setlocale", "nil"},
        {"os.tmpname", "nil"},
        {"package.loadlib", "nil"},
        {"package.cpath", ""},
        {"package.searchpath", "nil"},
        {"next(package.preload)", "nil"},  // the VM's string.buffer hands out raw pointers
        {"newproxy", "nil"},               // script finalizers run inside native calls
        // opened for the trace compiler, out of the scripts' reach
        {"jit", "nil"},
        {"(function() for k in pairs(package.loaded) do if k:find('^jit') then return k end end return "
         "'none' end)()",
         "none"},
        // never opened
        {"io", "nil"},
        {"debug", "nil"},
        {"package.loaded.ffi", "nil"},
        // kept
        {"type(loadstring)", "function"},
        {"type(collectgarbage)", "function"},
        {"type(pcall)", "function"},
        {"type(xpcall)", "function"},
        {"type(require)", "function"},
        {"type(module)", "function"},
        {"type(setmetatable)", "function"},
        {"type(unpack)", "function"},
        {"type(coroutine.wrap)", "function"},
        {"type(string.format)", "function"},
        {"type(table.concat)", "function"},
        {"type(math.floor)", "function"},
        {"type(os.time)", "function"},
        {"type(os.clock)", "function"},
        {"type(os.date)", "function"},
        {"type(package.preload)", "table"},
        {"type(package.loaded)", "table"},
        {"package.path", "?.lua;?.luc"},
        {"#package.loaders", "1"},
        {"loadstring('return 2 + 3')()", "5"},
    });
    // A native library cannot be reached through require either.
    EXPECT_EQ(eval("pcall(require, 'ffi')"), "false");
    // Clearing the global is not enough for this one: require would still hand the library out if
    // package.loaded kept an entry. pcall returns false and a message, and tostring looks at the
    // first value only.
    EXPECT_EQ(eval("pcall(require, 'jit')"), "false");
    EXPECT_EQ(eval("pcall(require, 'jit.util')"), "false");

    // Compares the C function itself, so a different loader in the only slot would be noticed even
    // though the length of the table stays 1.
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaders");
    lua_rawgeti(L, -1, 1);
    EXPECT_EQ(lua_tocfunction(L, -1), &engine::lua::engineLoader);
    // Removes the function, the loaders table and the package table, which leaves the stack as it
    // was.
    lua_pop(L, 3);
}

TEST_F(LuaStateTest, PrintAcceptsAnythingAndPrintsNothing) {
    ::testing::internal::CaptureStdout();
    // Standard output and the diagnostic print are captured side by side, so a print that reached
    // either of them would fail the test.
    dbg::PrintCapture capture;
    EXPECT_TRUE(m_state->executeString("print('x')\nprint()\nprint(nil, {}, 1.5, print)", 0));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(capture.messages().empty());
}

// The second call reports success but must return before doing any work. A repeated set-up would
// show as a second default strategy, and a new VM as a different pointer and a lost marker.
TEST_F(LuaStateTest, InitializeTwiceChangesNothing) {
    lua_State* const vm = m_state->state();
    EXPECT_EQ(lua_gettop(vm), 0);  // initialisation leaves nothing behind
    ASSERT_TRUE(m_state->executeString("marker = 7", 0));
    EXPECT_TRUE(m_state->initialize(true));
    EXPECT_EQ(m_state->state(), vm);
    EXPECT_EQ(m_state->garbageCollectionStrategyCount(), 1U);
    EXPECT_EQ(eval("marker"), "7");
}

TEST_F(LuaStateTest, ErrorsAreReportedOnceWithTheirMessage) {
    dbg::PrintCapture capture;
    const int top = lua_gettop(L);
    EXPECT_FALSE(m_state->executeString("return +", 0));
    // Comparing the whole list, not just searching it, is what proves that the error was reported
    // once.
    EXPECT_EQ(capture.messages(), std::vector<std::string>{"unknown_code_5:1: unexpected symbol near '+'"});
    EXPECT_EQ(m_state->lastError(), "unknown_code_5:1: unexpected symbol near '+'");
    // A failed run has to take its message off the stack again; otherwise each failing script
    // would leave one more value behind.
    EXPECT_EQ(lua_gettop(L), top);

    capture.clear();
    EXPECT_FALSE(m_state->executeString("local t = nil\nreturn t.field", 0));
    ASSERT_EQ(capture.messages().size(), 1U);
    // Searches from the line number on, so this check does not depend on how many chunks ran
    // before. The 2 shows that lines are counted within the script's own text.
    EXPECT_NE(capture.messages()[0].find(":2: attempt to index local 't' (a nil value)"), std::string::npos);
    EXPECT_EQ(m_state->lastError(), capture.messages()[0]);
    EXPECT_EQ(lua_gettop(L), top);

    // Values that are neither strings nor numbers are reported as empty texts.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"error(42, 0)", "42"},
        {"error({})", ""},
        {"error('plain', 0)", "plain"},
    };
    // Level 0 tells Lua not to put a position in front, so 'plain' arrives bare and the number 42
    // arrives as its text. An error without a text still produces one message, so the failure does
    // not go unnoticed.
    for (const auto& [code, report] : cases) {
        capture.clear();
        EXPECT_FALSE(m_state->executeString(code.c_str(), 0));
        EXPECT_EQ(capture.messages(), std::vector<std::string>{report}) << code;
    }
    EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(LuaStateTest, RequestedResultsStayOnTheStack) {
    const int top = lua_gettop(L);
    // The script returns three values and two are asked for: Lua drops the third, leaving 1 below
    // 'two'.
    ASSERT_TRUE(m_state->executeString("return 1, 'two', 3", 2));
    ASSERT_EQ(lua_gettop(L), top + 2);
    EXPECT_EQ(lua_tonumber(L, -2), 1);
    EXPECT_STREQ(lua_tostring(L, -1), "two");
    lua_settop(L, top);

    const std::string code = "return ...";
    // The chunk is called without arguments, so "..." is empty and even LUA_MULTRET leaves nothing
    // on the stack.
    ASSERT_TRUE(m_state->executeBuffer(code.data(), code.size(), "args", LUA_MULTRET));
    EXPECT_EQ(lua_gettop(L), top);
}

// executeString names its chunks "unknown_code_N" and executeBuffer appends the number to the name
// it is given, both from one counter: 5, then level_6, then 7. The file in between does not
// advance it, so the last string is 8. The leading line breaks in the buffer and the file show
// that reported lines match the text as passed in, 2 and 3 here.
TEST_F(LuaStateTest, ChunkNamesCountAcrossBothExecuteOperations) {
    dbg::PrintCapture capture;
    EXPECT_FALSE(m_state->executeString("error('first')", 0));
    const std::string buffer = "\nerror('second')";
    EXPECT_FALSE(m_state->executeBuffer(buffer.data(), buffer.size(), "level", 0));
    EXPECT_FALSE(m_state->executeString("error('third')", 0));
    // A file's chunk is named after the file and takes no number.
    const std::string file = "\n\nerror('fourth')";
    EXPECT_FALSE(m_state->executeFile(file.data(), file.size(), "scripts://demo.lua", 0));
    EXPECT_FALSE(m_state->executeString("error('fifth')", 0));
    // initialize itself runs four strings, so the first one of ours is the fifth chunk.
    EXPECT_EQ(
        capture.messages(),
        (std::vector<std::string>{"unknown_code_5:1: first", "level_6:2: second", "unknown_code_7:1: third",
                                  "scripts://demo.lua:3: fourth", "unknown_code_8:1: fifth"}));
}

// The VM does not verify compiled chunks: a crafted one corrupts memory. Text is all it is given.
TEST_F(LuaStateTest, CompiledChunksAreRefusedWhereverTextIsLoaded) {
    kr::test::TempDir dir;
    dir.write("chunk.lua", "return 6 * 7");
    // The VM's own command-line tool makes a well-formed chunk, so the refusals below are due to
    // its kind and not to damage.
    const auto compiled = kr::test::runCommand(kr::test::shellQuote(kr::test::luajitPath()) + " -b " +
                                               kr::test::shellQuote(dir.file("chunk.lua")) + " " +
                                               kr::test::shellQuote(dir.file("chunk.luc")));
    ASSERT_EQ(compiled.exit_code, 0);
    const std::string bytecode = dir.read("chunk.luc");
    // Makes sure that the tool really wrote a compiled chunk, which begins with this signature.
    // With a text file here the refusals would prove nothing.
    ASSERT_EQ(bytecode.rfind("\x1bLJ", 0), 0U);
    {
        dbg::PrintCapture capture;
        EXPECT_FALSE(m_state->executeBuffer(bytecode.data(), bytecode.size(), "compiled", 1));
        EXPECT_EQ(m_state->lastError(), "attempt to load chunk with wrong mode");
        EXPECT_TRUE(capture.contains("attempt to load chunk with wrong mode"));
        // Lua's file loading skips a first line that starts with "#", so a check of the very first
        // byte alone would take this for text.
        const std::string hidden = "#!/usr/bin/env luajit\n" + bytecode;  // after a first line too
        EXPECT_FALSE(m_state->executeBuffer(hidden.data(), hidden.size(), "compiled", 1));
        // The name ends in ".lua", yet the content decides.
        EXPECT_FALSE(m_state->executeFile(bytecode.data(), bytecode.size(), "scripts://compiled.lua", 1));
    }
    // Hostile scripts: loadstring of the VM's own dump, and of one with its bytes bent.
    expectResults({
        {"loadstring(string.dump(function() return 1 end))", "nil"},
        {"select(2, loadstring(string.dump(function() return 1 end)))",
         "attempt to load chunk with wrong mode"},
        {"(function() local code = string.dump(function(a) return a + 1 end)\n"
         "local crafted = code:sub(1, 5) .. string.rep('\\255', 64)\n"
         "local f, e = loadstring(crafted) return f == nil and e end)()",
         "attempt to load chunk with wrong mode"},
        {"loadstring('return 6 * 7')()", "42"},
        {"select(2, loadstring('return +', 'named'))", "[string \"named\"]:1: unexpected symbol near '+'"},
        {"select(2, loadstring('return +'))", "[string \"return +\"]:1: unexpected symbol near '+'"},
        {"select(2, pcall(loadstring, function() return 'return 1' end))",
         "bad argument #1 to '?' (string expected, got function)"},
    });
    EXPECT_EQ(eval("6 * 7"), "42");  // the state goes on
}

TEST_F(LuaStateTest, ShutdownThenInitializeBuildsAFreshVm) {
    ASSERT_TRUE(m_state->executeString("marker = 1", 0));
    // Held across the shutdown, as engine objects hold their script tables: it belongs to the old
    // VM alone, even when the new one takes its place in memory.
    krlb::Ref kept = krlb::globals(L);
    // The reference must turn empty by itself at this point. If it still pointed at its old slot,
    // letting go of it later would release a slot in whatever VM is at that address.
    m_state->shutdown();
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(m_state->state(), nullptr);
    EXPECT_FALSE(*m_state);
    EXPECT_FALSE(m_state->executeStringIfValid("return 1", 1));
    // From here to the second shutdown there is no VM, so these calls have to return without
    // touching one. The engine loop may go on calling them between a shutdown and the next start.
    m_state->update(0.1F);
    m_state->updateGarbageCollection(0.1F);
    m_state->collectGarbage();
    m_state->shutdown();

    ASSERT_TRUE(m_state->initialize(true));
    EXPECT_TRUE(*m_state);
    // The fixture's pointer still refers to the closed VM, and eval reads the stack through it, so
    // it has to be renewed before the first eval.
    L = m_state->state();
    EXPECT_EQ(eval("marker"), "nil");
    EXPECT_EQ(eval("v2f(1, 2)"), "v2f(1, 2)");  // classes bind again in the new VM
    EXPECT_EQ(eval("package.path"), "?.lua;?.luc");
    EXPECT_TRUE(kept.empty());
    // Drops the old reference while the new VM is alive, the moment at which a release sent to the
    // wrong VM would do harm. The next eval shows that the new one still works.
    kept = krlb::Ref();
    EXPECT_EQ(eval("marker"), "nil");
    // The strategies survive the shutdown; every initialisation pushes one more default.
    EXPECT_EQ(m_state->garbageCollectionStrategyCount(), 2U);
}

// Uses a plain TEST because the fixture would initialise the state. Without a VM both ways of
// running a string return false, and a shutdown that has nothing to close is allowed.
TEST(LuaStateLifecycle, NothingRunsBeforeInitialize) {
    const auto state = LuaState::create();
    EXPECT_FALSE(*state);
    EXPECT_EQ(state->state(), nullptr);
    EXPECT_FALSE(state->executeStringIfValid("return 1", 1));
    EXPECT_FALSE(state->executeString("return 1", 1));
    state->shutdown();
    EXPECT_FALSE(state->isInitialized());
}

// Initialising the instance installs the hooks through which the binder finds the VM and reports
// errors. The provider asks the instance on each call, so it follows the shutdown and returns
// null. The instance lives as long as the process, which is why the test closes its VM before it
// ends.
TEST(LuaStateLifecycle, TheInstanceIsOneObjectThatBindersFind) {
    LuaState& state = LuaState::instance();
    EXPECT_EQ(&state, &LuaState::instance());
    ASSERT_TRUE(state.initialize(true));
    ASSERT_NE(krlb::stateProvider, nullptr);
    EXPECT_EQ(krlb::stateProvider(), state.state());
    EXPECT_EQ(krlb::bindingErrorCallback, &engine::lua::reportScriptMessage);
    EXPECT_EQ(krlb::scriptErrorCallback, &engine::lua::reportScriptMessage);
    state.shutdown();
    EXPECT_EQ(krlb::stateProvider(), nullptr);
}

// Events: what each subscriber saw when it ran.
struct Sighting {
    std::string event;
    LuaState* state = nullptr;
    // True when the global v2f existed at that moment, taken as the sign that the value types were
    // bound.
    bool valueTypesBound = false;
    // Size of the strategy stack at that moment; 0 means that the default had not been pushed yet.
    std::size_t strategies = 0;
};
// A global, because the subscribers are plain functions and make no use of their context pointer.
// It keeps growing across states, so the test clears it before each run.
std::vector<Sighting> g_sightings;

// Looks at the VM from inside the event, while initialize is still running. The probe is popped
// again so that the set-up continues with the stack it had.
void sight(const char* event, LuaState* state) {
    lua_State* const L = state->state();
    lua_getglobal(L, "v2f");
    const bool bound = !lua_isnil(L, -1);
    lua_pop(L, 1);
    g_sightings.push_back({event, state, bound, state->garbageCollectionStrategyCount()});
}
// One subscriber per event, since the arguments alone do not tell which event fired.
void onRegister(void*, LuaState* state) {
    sight("register", state);
}
void onInitialized(void*, LuaState* state) {
    sight("initialized", state);
}

TEST(LuaStateEvents, BindingsRegisterAfterTheValueTypesAndBeforeTheDefaultStrategy) {
    EXPECT_EQ(LuaState::getOnRegisterBindingsEvent().name(), "LuaState_getOnRegisterBindingsEvent");
    EXPECT_EQ(LuaState::getOnRegisterBindingsEvent().description(),
              "Called when all lua bindings should be registered");
    EXPECT_EQ(LuaState::onInitializationEvent().name(), "LuaState_onInitializationEvent");
    EXPECT_EQ(LuaState::onInitializationEvent().description(),
              "Called at the end of the lua state initialization");

    // The events are static and shared by all states. A subscription left behind would also fire
    // for the states of later tests, hence the unsubscribe calls at the end.
    LuaState::getOnRegisterBindingsEvent().subscribe(&onRegister);
    LuaState::onInitializationEvent().subscribe(&onInitialized);
    g_sightings.clear();
    const auto state = LuaState::create();
    ASSERT_TRUE(state->initialize(true));
    ASSERT_EQ(g_sightings.size(), 2U);
    EXPECT_EQ(g_sightings[0].event, "register");
    EXPECT_EQ(g_sightings[0].state, state.get());
    EXPECT_TRUE(g_sightings[0].valueTypesBound);
    // The count goes from 0 here to 1 in the second sighting, which places the push of the default
    // strategy between the two events.
    EXPECT_EQ(g_sightings[0].strategies, 0U);
    EXPECT_EQ(g_sightings[1].event, "initialized");
    EXPECT_EQ(g_sightings[1].strategies, 1U);

    // Without bindings only the initialisation event fires.
    g_sightings.clear();
    const auto bare = LuaState::create();
    ASSERT_TRUE(bare->initialize(false));
    ASSERT_EQ(g_sightings.size(), 1U);
    EXPECT_EQ(g_sightings[0].event, "initialized");
    EXPECT_FALSE(g_sightings[0].valueTypesBound);

    LuaState::getOnRegisterBindingsEvent().unsubscribe(&onRegister);
    LuaState::onInitializationEvent().unsubscribe(&onInitialized);
}

// A state whose VM creation can be made to fail, with hooks that count.
class ScriptedState : public LuaState {
public:
    // Fails makes createState return false. SucceedsWithoutVm makes it return true while the VM
    // pointer stays null, so initialize has to notice that itself. Works creates a real VM.
    enum class Creation { Fails, SucceedsWithoutVm, Works };
    // `failingRun`: the number of the execute call that fails (from 1), 0 for none.
    explicit ScriptedState(Creation creation, int failingRun = 0)
        : m_creation(creation), m_failing_run(failingRun) {}
    // Once the base destructor runs, a virtual call no longer reaches this class, so the VM has to
    // be closed here. The call is qualified because dispatch ends at this class during its own
    // destructor anyway.
    ~ScriptedState() override { ScriptedState::destroyState(); }

    bool executeString(const char* code, int results) override {
        // The counter is raised before the comparison, so the first call is number 1 and a failing
        // run of 0 matches no call. The text left in m_last_error is what initialize quotes in its
        // report.
        if (++m_runs == m_failing_run) {
            m_last_error = std::string("failed: ") + code;
            return false;
        }
        return luaL_loadstring(m_L, code) == 0 && lua_pcall(m_L, 0, results, 0) == 0;
    }
    // Buffers and files are refused outright and do not count as runs.
    bool executeBuffer(const void*, std::size_t, const char*, int) override { return false; }
    bool executeFile(const void*, std::size_t, const std::string&, int) override { return false; }

    // Names of the hooks that ran, in the order the base called them.
    std::vector<std::string> calls;

protected:
    bool createState() override {
        if (m_creation == Creation::Works) {
            m_L = luaL_newstate();
        }
        return m_creation != Creation::Fails;
    }
    void destroyState() override {
        // Checking and clearing the pointer lets this run twice, once from a shutdown and once
        // from the destructor, without closing the VM a second time.
        if (m_L != nullptr) {
            lua_close(m_L);
            m_L = nullptr;
        }
    }
    void onInitialized() override { calls.emplace_back("initialized"); }
    void onUpdate(float) override { calls.emplace_back("update"); }
    void onPreGarbageCollection(float) override { calls.emplace_back("pre-gc"); }

private:
    Creation m_creation;
    int m_failing_run;
    int m_runs = 0;
};

TEST(LuaStateLifecycle, VmCreationFailures) {
    dbg::PrintCapture capture;
    ScriptedState failing(ScriptedState::Creation::Fails);
    EXPECT_FALSE(failing.initialize(true));
    // When createState itself reports failure, initialize adds no message of its own. The second
    // state differs: creation claims success, so the missing VM is reported by initialize.
    EXPECT_TRUE(capture.messages().empty());

    ScriptedState empty(ScriptedState::Creation::SucceedsWithoutVm);
    EXPECT_FALSE(empty.initialize(true));
    EXPECT_EQ(capture.messages(),
              std::vector<std::string>{"LuaState::initialize - Unable to create new Lua state"});
    EXPECT_FALSE(empty.isInitialized());
    // The hook for a finished initialisation must not run for a state that has no VM.
    EXPECT_TRUE(empty.calls.empty());
}

// A sandbox that is not all there is no sandbox: a chunk of the set-up that fails fails the state,
// which reports it with the chunk's message and leaves no VM behind.
TEST(LuaStateLifecycle, AFailingSetUpChunkFailsTheInitialisation) {
    // Each row gives the number of the string that is made to fail, the name initialize uses for
    // that step and the beginning of the chunk. The order of the rows is therefore the order in
    // which initialize runs its strings, and a change there has to be made here as well.
    const struct {
        int run;
        const char* step;
        const char* chunk;
    } cases[] = {
        {1, "the sandbox chunk", "dofile = nil"},
        {2, "the sandbox chunk", "package.path = [[?.lua;?.luc]]"},
        {3, "the sandbox chunk", "package.loaders = {}"},
        {4, "the silent print", "function print(...)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.run);
        dbg::PrintCapture capture;
        ScriptedState state(ScriptedState::Creation::Works, c.run);
        EXPECT_FALSE(state.initialize(true));
        EXPECT_FALSE(state.isInitialized());
        // The VM existed when the chunk failed, so null here means that initialize closed it
        // again.
        EXPECT_EQ(state.state(), nullptr);
        EXPECT_TRUE(state.calls.empty());
        // The doubled "failed:" is intended: the first comes from initialize, the second from the
        // text ScriptedState stores as its last error.
        const std::string expected =
            std::string("LuaState::initialize - WARNING - ") + c.step + " failed: failed: " + c.chunk;
        const auto messages = capture.messages();
        // Looks for a message that starts with the expected text, since the table holds only the
        // beginning of each chunk and other messages may have been captured too.
        EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [&](const std::string& m) {
            return m.rfind(expected, 0) == 0;
        })) << expected;
    }
}

// The real state, short of memory while its set-up runs: the VM's own message.
TEST(LuaStateLifecycle, ASetUpShortOfMemoryFailsTheInitialisation) {
    dbg::PrintCapture capture;
    const auto state = LuaState::create();
    // The limits are set before initialize, so they already apply to the set-up. A cap of 1 leaves
    // no room for even the first sandbox chunk, which is the step the message names.
    engine::lua::ScriptLimits limits;
    limits.heap_cap = 1;
    state->setLimits(limits);
    EXPECT_FALSE(state->initialize(true));
    EXPECT_EQ(state->state(), nullptr);
    EXPECT_TRUE(
        capture.contains("LuaState::initialize - WARNING - the sandbox chunk failed: not enough memory"));
}

// Records what the state asks of it.
class RecordingStrategy : public LuaStateGarbageCollectionStrategy {
public:
    RecordingStrategy(std::string name, std::vector<std::string>& log)
        : m_name(std::move(name)), m_log(log) {}
    void activate(LuaState&) override { m_log.push_back("activate " + m_name); }
    // std::to_string writes six decimals, so a step of 0.5 is logged as "0.500000".
    void step(LuaState&, float dt) override { m_log.push_back("step " + m_name + " " + std::to_string(dt)); }

private:
    std::string m_name;
    // Borrowed from the test. The state owns its strategies, so the log is declared before the
    // state there and outlives them.
    std::vector<std::string>& m_log;
};

TEST(LuaStateStrategies, TheStackActivatesWhatComesOnTop) {
    std::vector<std::string> log;
    ScriptedState state(ScriptedState::Creation::Works);
    // Pushed before the VM exists: never activated by the VM's creation.
    EXPECT_EQ(state.pushGarbageCollectionStrategy(std::make_unique<RecordingStrategy>("early", log)), 1);
    // A null strategy is turned down with 0 and uses up no id: the default pushed by initialize
    // still gets 2.
    EXPECT_EQ(state.pushGarbageCollectionStrategy(nullptr), 0);
    ASSERT_TRUE(state.initialize(false));
    // The default is pushed even when the state is initialised without bindings. It lies above
    // "early", which is why nothing has been activated in the log so far.
    auto* const fallback = dynamic_cast<engine::lua::MaxCyclesPerSecondGarbageCollectionStrategy*>(
        state.getGarbageCollectionStrategy(2));
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->cycles_per_second, 300);

    // With a VM in place a push activates the new strategy at once, so both appear in the log in
    // the order of the pushes.
    const int a = state.pushGarbageCollectionStrategy(std::make_unique<RecordingStrategy>("a", log));
    const int b = state.pushGarbageCollectionStrategy(std::make_unique<RecordingStrategy>("b", log));
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 4);
    EXPECT_EQ(log, (std::vector<std::string>{"activate a", "activate b"}));
    log.clear();

    // Only the strategy on top is stepped, so "a" logs nothing. The single step carries 0.5, which
    // shows that update with its 0.25 runs its own hook but leaves garbage collection alone.
    state.updateGarbageCollection(0.5F);
    state.update(0.25F);
    EXPECT_EQ(log, std::vector<std::string>{"step b 0.500000"});
    EXPECT_EQ(state.calls, (std::vector<std::string>{"initialized", "pre-gc", "update"}));
    log.clear();

    // An unknown id is ignored.
    state.eraseGarbageCollectionStrategy(99);
    state.eraseGarbageCollectionStrategy(a);  // below the top: nothing is activated
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(state.getGarbageCollectionStrategy(a), nullptr);
    state.eraseGarbageCollectionStrategy(b);  // the top: the one below takes over
    EXPECT_TRUE(log.empty());                 // it is the cycles strategy, which logs nothing
    // Removing the default uncovers "early", pushed before the VM existed, and this is its first
    // activation.
    state.eraseGarbageCollectionStrategy(2);
    EXPECT_EQ(log, std::vector<std::string>{"activate early"});
    log.clear();
    state.updateGarbageCollection(1.0F);
    EXPECT_EQ(log, std::vector<std::string>{"step early 1.000000"});

    // Ids are never reused.
    EXPECT_EQ(state.pushGarbageCollectionStrategy(std::make_unique<RecordingStrategy>("late", log)), 5);

    // With an empty stack only the hook runs.
    state.eraseGarbageCollectionStrategy(5);
    state.eraseGarbageCollectionStrategy(1);
    EXPECT_EQ(state.garbageCollectionStrategyCount(), 0U);
    // The push of "late" and its removal have logged activations, so both lists are emptied to see
    // only what the next update does.
    log.clear();
    state.calls.clear();
    state.updateGarbageCollection(1.0F);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(state.calls, std::vector<std::string>{"pre-gc"});
}

// Calls the panic function directly, without raising an error, so it returns after printing. An
// empty stack and a table both have no text to show and give the "unknown" message, while a number
// is converted and appears as 3.
TEST(LuaStateErrors, PanicReportsWhatIsOnTopOfTheStack) {
    lua_State* const L = luaL_newstate();
    dbg::PrintCapture capture;
    engine::lua::unprotectedErrorPanic(L);
    lua_pushstring(L, "lost");
    engine::lua::unprotectedErrorPanic(L);
    lua_pushnumber(L, 3);
    engine::lua::unprotectedErrorPanic(L);
    lua_newtable(L);
    engine::lua::unprotectedErrorPanic(L);
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{
                                      "error: unknown lua error in unprotected environment",
                                      "error: lua error in unprotected environment: lost",
                                      "error: lua error in unprotected environment: 3",
                                      "error: unknown lua error in unprotected environment",
                                  }));
    lua_close(L);
}

// Runs `body` on a thread of its own with nothing above it that catches: the test framework's own
// catch-all would take the VM's error before the VM saw that nothing else does.
void runWithNothingAbove(void (*body)(void*), void* context) {
    struct Call {
        void (*body)(void*);
        void* context;
    } call{body, context};
    pthread_t thread;
    // The lambda captures nothing because pthread_create takes a plain function pointer; the body
    // and its context travel through the one pointer argument instead.
    ASSERT_EQ(pthread_create(
                  &thread, nullptr,
                  [](void* p) -> void* {
                      auto* const c = static_cast<Call*>(p);
                      c->body(c->context);
                      return nullptr;
                  },
                  &call),
              0);
    // `call` lives on this stack frame, so the function must not return before the thread has
    // finished with it.
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

// The last resort: an error that escapes every protected call. With a catcher on the thread the
// panic function reports it and throws, the native frames unwind, and the VM goes on.
TEST_F(LuaStateTest, AnUnprotectedErrorReachesItsCatcherAndTheVmGoesOn) {
    ASSERT_TRUE(m_state->executeString(
        "hostile = setmetatable({}, { __index = function() error('from __index', 0) end })", 0));
    dbg::PrintCapture capture;
    // The thread only fills in these fields, and the expectations are checked after it has ended.
    // caughtAfter starts as true, so finding false proves that the last line of the thread was
    // reached.
    struct Outcome {
        lua_State* L;
        std::string caught;
        bool returned = false;
        bool caughtAfter = true;
    } outcome{L, {}};
    runWithNothingAbove(
        [](void* p) {
            auto& o = *static_cast<Outcome*>(p);
            try {
                // Declared inside the try block so that it is gone before the handler runs. That
                // is why caught() is false afterwards, and it limits the throwing behaviour to
                // this scope.
                const engine::lua::UnprotectedScriptError::Catcher catcher;
                lua_getglobal(o.L, "hostile");
                // The lookup runs the script's __index function with no pcall around it, so the
                // error goes straight to the panic function. The assignment after it must not be
                // reached.
                lua_getfield(o.L, -1, "anything");  // unprotected on purpose
                o.returned = true;
            } catch (const engine::lua::UnprotectedScriptError& error) {
                o.caught = error.what();
            }
            o.caughtAfter = engine::lua::UnprotectedScriptError::caught();
        },
        &outcome);
    EXPECT_FALSE(outcome.returned);
    EXPECT_EQ(outcome.caught, "error: lua error in unprotected environment: from __index");
    // The same text arrives twice, once in the exception and once in the diagnostic print, and it
    // is printed only once.
    EXPECT_EQ(capture.messages(), std::vector<std::string>{outcome.caught});
    EXPECT_FALSE(outcome.caughtAfter);
    // The table pushed by lua_getglobal is still on the stack, because the error left the thread's
    // function before anything could pop it.
    lua_settop(L, 0);
    // Raises the same error again, now under pcall, where it has to stay an ordinary script error.
    EXPECT_EQ(eval("pcall(function() return hostile.x end)"), "false");
    EXPECT_EQ(eval("6 * 7"), "42");
}

TEST_F(LuaStateTest, BindingErrorsGoToTheDiagnosticPrint) {
    dbg::PrintCapture capture;
    // Goes through the binder's function pointers and not through reportScriptMessage, so it also
    // fails if something else has been installed in them.
    krlb::bindingErrorCallback("binding went wrong");
    krlb::scriptErrorCallback("script went wrong");
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{"binding went wrong", "script went wrong"}));
}

// ---- the engine loader

// Serves a folder and records the paths asked for.
class RecordingDb : public kr::test::FolderArchonDb {
public:
    using FolderArchonDb::FolderArchonDb;
    std::shared_ptr<engine::File> openFile(const engine::URI& uri) override {
        // Recorded before the lookup, so paths that do not exist appear in the list too. The
        // scheme is left out.
        asked.push_back(uri.path());
        return FolderArchonDb::openFile(uri);
    }
    std::vector<std::string> asked;
};

// While it lives, the security providers have verified every file.
class VerifyEverything {
public:
    VerifyEverything() {
        // The check is static and therefore applies to all states in the process. The destructor
        // removes it even when a test leaves early through a failed assertion.
        engine::lua::LuaState::setVerifiedFileCheck([](const engine::File&) { return true; });
    }
    // Not copyable, because the first copy to be destroyed would remove the check while the other
    // still counts on it.
    VerifyEverything(const VerifyEverything&) = delete;
    VerifyEverything& operator=(const VerifyEverything&) = delete;
    ~VerifyEverything() { engine::lua::LuaState::setVerifiedFileCheck(nullptr); }
};

class EngineLoaderTest : public kr::test::LuaStateFixture {
protected:
    void SetUp() override {
        LuaStateFixture::SetUp();
        // Every test has a database and a module folder of its own: the registry lives for the
        // whole process and "?" asks every database mounted so far.
        m_db_name = "loader-" + testName();
        m_folder = "mods_" + testName();
        m_db = std::make_shared<RecordingDb>(m_db_name, m_dir.path());
        ASSERT_TRUE(engine::Archon::instance().mount(m_db));
    }

    void write(const std::string& module, const std::string& text) {
        m_dir.write(m_folder + "/" + module, text);
    }

    void compile(const std::string& module, const std::string& text) {
        // The source lies beside the module folder and not in it, so require cannot find it under
        // a module name. Each call overwrites it. The tool does not create directories, so the
        // tests write a text module into the folder before they compile one.
        const std::string source = m_dir.write("source.lua", text);
        const auto result = kr::test::runCommand(kr::test::shellQuote(kr::test::luajitPath()) + " -b " +
                                                 kr::test::shellQuote(source) + " " +
                                                 kr::test::shellQuote(m_dir.file(m_folder + "/" + module)));
        ASSERT_EQ(result.exit_code, 0);
    }

    // The module name scripts write for a file of the folder.
    std::string module(const std::string& name) const { return m_folder + "." + name; }
    // The counterpart of module() on the file side: for a folder mods_X, module("both") is
    // "mods_X.both" and path("both.lua") is "mods_X/both.lua". Dots within the name are not
    // converted here.
    std::string path(const std::string& file) const { return m_folder + "/" + file; }

    // The error require raises, or empty.
    std::string requireError(const std::string& name) {
        // The and/or form works because an empty string counts as true in Lua; a successful
        // require therefore gives '' and not the second value.
        return eval("(function() local ok, e = pcall(require, '" + name + "') return ok and '' or e end)()");
    }

    kr::test::TempDir m_dir;
    std::string m_db_name;
    std::string m_folder;
    std::shared_ptr<RecordingDb> m_db;
};

TEST_F(EngineLoaderTest, DotsBecomeSlashesAndLuaComesBeforeLuc) {
    write("both.lua", "return 'text'");
    compile("both.luc", "return 'bytecode'");
    compile("compiled.luc", "return 'bytecode'");
    write("deep/inner/mod.lua", "return 'deep'");
    // Modules load only with an approving check in place, so this has to exist before the first
    // require.
    const VerifyEverything verified;

    dbg::PrintCapture capture;
    EXPECT_EQ(eval("require '" + module("both") + "'"), "text");
    // One entry only: the search stops at the text file, and the compiled one beside it is not
    // even opened.
    EXPECT_EQ(m_db->asked, std::vector<std::string>{path("both.lua")});
    EXPECT_TRUE(capture.contains("luaL_loadfile: " + m_db_name + "://" + path("both.lua")));

    m_db->asked.clear();
    EXPECT_EQ(eval("require '" + module("compiled") + "'"), "bytecode");
    // The missing text file is asked for first, and only then the compiled one.
    EXPECT_EQ(m_db->asked, (std::vector<std::string>{path("compiled.lua"), path("compiled.luc")}));

    EXPECT_EQ(eval("require '" + module("deep.inner.mod") + "'"), "deep");
    // The result is stored under the dotted name as the script wrote it, not under the path.
    EXPECT_EQ(eval("package.loaded['" + module("deep.inner.mod") + "']"), "deep");
}

TEST_F(EngineLoaderTest, MissingAndEmptyModulesAreNotFound) {
    write("empty.lua", "");
    const VerifyEverything verified;
    // No database had either form, so the message keeps the wildcard "?" and names the ".luc"
    // path, the last one tried.
    EXPECT_EQ(requireError(module("absent")), "module '" + module("absent") +
                                                  "' not found:lua: file not found, last file tried: \"?://" +
                                                  path("absent.luc") + "\"");
    // The empty file was found, so the text names the file that answered.
    EXPECT_EQ(requireError(module("empty")), "module '" + module("empty") +
                                                 "' not found:lua: file not found, last file tried: \"" +
                                                 m_db_name + "://" + path("empty.lua") + "\"");
}

TEST_F(EngineLoaderTest, ModulesThatDoNotLoadRaiseTheLoadingError) {
    write("broken.lua", "local x = = 1");
    const VerifyEverything verified;
    // The file was found but does not compile, so the message is about loading and not about a
    // missing module. The position uses the path without the database name.
    EXPECT_EQ(requireError(module("broken")), "lua: error loading module '" + module("broken") + "':\n\t" +
                                                  path("broken.lua") + ":1: unexpected symbol near '='");
}

TEST_F(EngineLoaderTest, ChunksAreNamedByTheFilesPath) {
    write("raises.lua", "\n\nerror('from the module')");
    const VerifyEverything verified;
    EXPECT_EQ(requireError(module("raises")), path("raises.lua") + ":3: from the module");
}

// A module loads only when the security provider of its package verified the file; the VM would run
// a damaged or crafted compiled chunk as it stands, and a package without a provider could bring in
// any code. A verified ".lua" file still loads as text only.
TEST_F(EngineLoaderTest, ModulesLoadOnlyWhenTheirPackageVerifiedThem) {
    write("plain.lua", "return 'text'");
    compile("trusted.luc", "return 'trusted bytecode'");
    compile("stranger.luc", "return 'stranger bytecode'");
    // Begins like a compiled chunk and continues with filler. It is written directly because the
    // tool would not produce such a file.
    write("damaged.luc", std::string("\x1bLJ\x02\x0a") + std::string(64, '\xff'));
    compile("disguised.lua", "return 'bytecode in a text file'");
    // The module name and the file are passed separately, since the message contains both, with
    // the database in front of the path. The parameter hides the method of the same name, hence
    // this->module.
    const auto expectRefused = [&](const std::string& module, const std::string& file) {
        EXPECT_EQ(requireError(this->module(module)),
                  "lua: error loading module '" + this->module(module) + "':\n\t" + m_db_name + "://" +
                      path(file) +
                      ": a module loads only from a package whose security provider verified it");
    };

    // No security provider answers: nothing loads, text or compiled.
    expectRefused("trusted", "trusted.luc");
    expectRefused("damaged", "damaged.luc");
    expectRefused("plain", "plain.lua");

    // The provider verified plain.lua, trusted.luc and disguised.lua only.
    std::vector<std::string> asked;
    // The function holds references to the local list and to the test object, so it has to be
    // removed before the test ends.
    engine::lua::LuaState::setVerifiedFileCheck([&](const engine::File& file) {
        asked.push_back(file.getURI().path());
        return file.getURI().path() == path("plain.lua") || file.getURI().path() == path("trusted.luc") ||
               file.getURI().path() == path("disguised.lua");
    });
    EXPECT_EQ(eval("require '" + module("trusted") + "'"), "trusted bytecode");
    expectRefused("stranger", "stranger.luc");
    expectRefused("damaged", "damaged.luc");
    // The check approved this file, but a ".lua" module is loaded in text mode, so its compiled
    // content is turned away by the VM with a different message.
    EXPECT_EQ(requireError(module("disguised")), "lua: error loading module '" + module("disguised") +
                                                     "':\n\tattempt to load chunk with wrong mode");
    EXPECT_EQ(eval("require '" + module("plain") + "'"), "text");
    // The check is asked once per require and only about the file that was found: there is no
    // entry for the missing trusted.lua. The refused files are in the list as well, because the
    // refusal is the check's own answer.
    EXPECT_EQ(asked, (std::vector<std::string>{path("trusted.luc"), path("stranger.luc"), path("damaged.luc"),
                                               path("disguised.lua"), path("plain.lua")}));
    engine::lua::LuaState::setVerifiedFileCheck(nullptr);
    EXPECT_EQ(eval("6 * 7"), "42");
}

// A guarded package and an unguarded one mounted after it (as "assets" is after "scripts"): a
// module that both hold comes from the guarded one, whichever is newer, and one that only the
// unguarded package holds is refused, in either form.
TEST_F(EngineLoaderTest, AnUnguardedPackageNeitherShadowsNorAddsModules) {
    kr::test::TempDir otherDir;
    const std::string other = "unguarded-" + testName();
    ASSERT_TRUE(engine::Archon::instance().mount(std::make_shared<RecordingDb>(other, otherDir.path())));
    write("shared.lua", "return 'verified'");
    otherDir.write(m_folder + "/shared.lua", "return 'shadow'");
    otherDir.write(m_folder + "/own.lua", "return 'unguarded'");
    otherDir.write(m_folder + "/compiled.luc", "return 'unguarded'");
    // The guarded package has this module only in compiled form and the other only as text.
    // Searching for text in all packages first would pick the wrong one.
    compile("later.luc", "return 'verified bytecode'");
    otherDir.write(m_folder + "/later.lua", "return 'unguarded text'");
    const std::string guarded = m_db_name;
    // Decides by the database the file came from, so that both folders can hold the same paths and
    // still be told apart.
    engine::lua::LuaState::setVerifiedFileCheck(
        [&guarded](const engine::File& file) { return file.getURI().scheme() == guarded; });

    dbg::PrintCapture capture;
    EXPECT_EQ(eval("require '" + module("shared") + "'"), "verified");
    EXPECT_TRUE(capture.contains("luaL_loadfile: " + guarded + "://" + path("shared.lua")));
    // The loader prints each file it loads, so this shows that the copy in the other package was
    // not loaded at all, not merely overruled.
    EXPECT_FALSE(capture.contains("luaL_loadfile: " + other + "://" + path("shared.lua")));
    // The unguarded text form does not come before the verified compiled one.
    EXPECT_EQ(eval("require '" + module("later") + "'"), "verified bytecode");
    // With no guarded candidate the unguarded file is found and then refused, so the message names
    // its database and does not claim that the module is missing.
    for (const std::string file : {"own.lua", "compiled.luc"}) {
        const std::string name = module(file.substr(0, file.find('.')));
        EXPECT_EQ(requireError(name), "lua: error loading module '" + name + "':\n\t" + other + "://" +
                                          path(file) +
                                          ": a module loads only from a package whose security provider "
                                          "verified it");
        // A refused module must leave no entry, or a later require would return it without asking
        // the loader.
        EXPECT_EQ(eval("package.loaded['" + name + "']"), "nil");
    }
    engine::lua::LuaState::setVerifiedFileCheck(nullptr);
}

TEST_F(EngineLoaderTest, TheLoaderTakesOnlyStrings) {
    // Calls the loader directly because require checks its argument itself and would not pass a
    // table on. pcall gives the function no name, hence the '?' in the message.
    EXPECT_EQ(eval("select(2, pcall(package.loaders[1], {}))"),
              "bad argument #1 to '?' (string expected, got table)");
}

}  // namespace
