#include "engine/lua/LuaState.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/Strings.h"
#include "engine/core/URI.h"
#include "engine/core/dbg/Print.h"
#include "engine/files/FileSystem.h"
#include "engine/lua/MaxCyclesPerSecondGarbageCollectionStrategy.h"
#include "engine/lua/Sandbox.h"
#include "engine/lua/ScriptLimiter.h"
#include "engine/lua/UnprotectedScriptError.h"
#include "engine/lua/ValueTypeBindings.h"
#include "krlb/ClassBinder.h"
#include "krlb/Error.h"
#include "krlb/Protected.h"
#include "krlb/Ref.h"
#include "krlb/TraceCompiler.h"

namespace engine::lua {

namespace {

// Scripts keep the base library but cannot reach files, processes or native libraries. newproxy
// goes too: a finalizer a script sets runs inside whatever native call starts a collection step,
// where its error would be a panic and its endless loop could not be stopped. package.preload
// holds the VM's string.buffer module, which hands out raw pointers. The jit library is opened only
// because opening it starts the trace compiler; scripts must not reach it, since jit.on and
// jit.flush would undo what keeps unverified code interpreted.
constexpr char kSandbox[] =
    "dofile = nil\nloadfile = nil\nload = nil\nos.execute = nil\nos.exit = nil\nos.getenv = nil\n"
    "os.remove = nil\nos.rename = nil\nos.setlocale = nil\nos.tmpname = nil\n"
    "package.loadlib = nil\npackage.cpath = \"\"\npackage.searchpath = nil\npackage.preload = {}\n"
    "newproxy = nil\njit = nil\n"
    "for name in pairs(package.loaded) do\n"
    "  if name == 'jit' or name:sub(1, 4) == 'jit.' then package.loaded[name] = nil end\n"
    "end\n";
constexpr char kPackagePath[] = "package.path = [[?.lua;?.luc]]";
constexpr char kDropLoaders[] = "package.loaders = {}";
constexpr char kInstallLoader[] = "table.insert(package.loaders, 1, ...)";
constexpr char kSilentPrint[] = "function print(...)\nend";

constexpr const char* kModuleSuffixes[] = {".lua", ".luc"};

// Pushes the message handler; returns its stack index.
int pushErrorHandler(lua_State* L) {
    krlb::pushFunction(L, &errorHandler, "errorHandler");
    return lua_gettop(L);
}

// The one VM implementation: LuaJIT through the Lua 5.1 C API, on the allocator of a ScriptLimiter.
// Chunk names count up across both execute operations, so that every chunk run can be told apart
// in messages.
class LuaJitState final : public LuaState {
public:
    LuaJitState() { m_chunk_name.reserve(64); }
    LuaJitState(const LuaJitState&) = delete;
    LuaJitState& operator=(const LuaJitState&) = delete;
    ~LuaJitState() override { closeVm(); }

    bool executeString(const char* code, int results) override {
        if (m_L == nullptr || code == nullptr) {
            return false;
        }
        nameChunk("unknown_code_");
        return run(code, std::strlen(code), results);
    }

    bool executeBuffer(const void* data, std::size_t size, const char* name, int results) override {
        if (m_L == nullptr || (data == nullptr && size > 0)) {
            return false;
        }
        const std::string base = std::string(name != nullptr ? name : "") + "_";
        nameChunk(base.c_str());
        return run(static_cast<const char*>(data), size, results);
    }

    bool executeFile(const void* data, std::size_t size, const std::string& path, int results) override {
        if (m_L == nullptr || (data == nullptr && size > 0)) {
            return false;
        }
        m_chunk_name = "@" + path;
        return run(static_cast<const char*>(data), size, results);
    }

protected:
    bool createState() override {
        m_limiter = std::make_unique<ScriptLimiter>(m_limits);
        m_L = lua_newstate(&ScriptLimiter::allocate, m_limiter.get());
        if (m_L == nullptr) {
            m_limiter.reset();
            return false;
        }
        m_limiter->attach(m_L);
        krlb::anchorMainState(m_L);
        return true;
    }

    void destroyState() override { closeVm(); }

private:
    // The limiter's watchdog stops first; the limiter itself, the VM's allocator, goes last.
    void closeVm() {
        if (m_L != nullptr) {
            m_limiter->detach();
            // References that native code still holds read as empty from here on.
            krlb::closeState(m_L);
            m_L = nullptr;
        }
        m_limiter.reset();
    }

    // "=" makes the VM show the name as it is.
    void nameChunk(const char* base) {
        m_chunk_name.clear();
        m_chunk_name.push_back('=');
        m_chunk_name.append(base);
        m_chunk_name += std::to_string(m_chunk_counter);
        ++m_chunk_counter;
    }

    // A failed load or run leaves the stack as it found it, and its message in m_last_error. The
    // message handler has reported a run-time error already; a syntax error is reported here.
    bool run(const char* data, std::size_t size, int results) {
        lua_State* const L = m_L;
        const int top = lua_gettop(L);
        const int handler = pushErrorHandler(L);
        if (loadText(L, data, size, m_chunk_name.c_str()) != 0) {
            keepError(L);
            reportScriptMessage(m_last_error.c_str());
            lua_settop(L, top);
            return false;
        }
        if (!callChunk(L, results, handler)) {
            keepError(L);
            lua_settop(L, top);
            return false;
        }
        lua_remove(L, handler);
        return true;
    }

    void keepError(lua_State* L) {
        const int type = lua_type(L, -1);
        m_last_error = type == LUA_TSTRING || type == LUA_TNUMBER ? lua_tostring(L, -1) : "";
    }

    std::int32_t m_chunk_counter = 1;
    std::string m_chunk_name;
    std::unique_ptr<ScriptLimiter> m_limiter;
};

LuaState::VerifiedFileCheck& verifiedFileCheck() {
    static LuaState::VerifiedFileCheck check;
    return check;
}

lua_State* instanceState() {
    return LuaState::instance().state();
}

// False, with the VM's message in `error`, when the loader cannot be installed.
bool installEngineLoader(lua_State* L, std::string& error) {
    const int top = lua_gettop(L);
    bool installed = luaL_loadstring(L, kInstallLoader) == 0;
    if (installed) {
        krlb::pushFunction(L, &engineLoader, "&engineLoader");
        installed = krlb::protectedCall(L, 1, 0, 0) == 0;
    }
    if (!installed) {
        error = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "";
    }
    lua_settop(L, top);
    return installed;
}

}  // namespace

LuaState::~LuaState() = default;

std::unique_ptr<LuaState> LuaState::create() {
    return std::make_unique<LuaJitState>();
}

LuaState& LuaState::instance() {
    static const std::unique_ptr<LuaState> state = create();
    return *state;
}

evt::Event<LuaState*>& LuaState::getOnRegisterBindingsEvent() {
    static evt::Event<LuaState*> event("LuaState_getOnRegisterBindingsEvent",
                                       "Called when all lua bindings should be registered");
    return event;
}

evt::Event<LuaState*>& LuaState::onInitializationEvent() {
    static evt::Event<LuaState*> event("LuaState_onInitializationEvent",
                                       "Called at the end of the lua state initialization");
    return event;
}

bool LuaState::initialize(bool registerBindings) {
    if (m_initialized) {
        return true;
    }
    if (!createState()) {
        return false;
    }
    if (m_L == nullptr) {
        dbg::print("LuaState::initialize - Unable to create new Lua state");
        return false;
    }
    for (const lua_CFunction opener : {luaopen_base, luaopen_table, luaopen_string, luaopen_math, luaopen_os,
                                       luaopen_package, luaopen_jit}) {
        if (!openLibraryProtected(m_L, opener)) {
            destroyState();
            return false;
        }
    }
    // Opening the jit library turned the compiler on; on a build or processor without one, the
    // bindings read fields in the form that suits interpreted code.
    if (!krlb::setTraceCompiler(m_L, true)) {
        dbg::print("LuaState::initialize - WARNING - no trace compiler: every script runs interpreted");
    }
    lua_atpanic(m_L, &unprotectedErrorPanic);
    krlb::bindingErrorCallback = &reportScriptMessage;
    krlb::scriptErrorCallback = &reportScriptMessage;
    krlb::stateProvider = &instanceState;

    // A sandbox that is not all there is no sandbox: the state is not made.
    const auto fail = [this](const char* step) {
        dbg::print("LuaState::initialize - WARNING - %s failed: %s", step, m_last_error.c_str());
        destroyState();
        return false;
    };
    for (const char* chunk : {kSandbox, kPackagePath, kDropLoaders}) {
        if (!executeString(chunk, 0)) {
            return fail("the sandbox chunk");
        }
    }
    if (!installSandbox(m_L, m_last_error)) {
        return fail("the sandbox's own functions");
    }
    if (!installEngineLoader(m_L, m_last_error)) {
        return fail("the engine loader");
    }
    if (!executeString(kSilentPrint, 0)) {
        return fail("the silent print");
    }
    m_initialized = true;

    if (registerBindings) {
        registerValueTypeBindings(m_L);
        registerBindingsHook(m_L);
        getOnRegisterBindingsEvent().fire(this);
    }
    (void)pushGarbageCollectionStrategy(std::make_unique<MaxCyclesPerSecondGarbageCollectionStrategy>());
    onInitialized();
    onInitializationEvent().fire(this);
    return true;
}

void LuaState::shutdown() {
    if (!m_initialized) {
        return;
    }
    destroyState();
    m_initialized = false;
}

bool LuaState::booleanTest() const {
    return m_initialized && m_L != nullptr;
}

bool LuaState::executeStringIfValid(const char* code, int results) {
    return m_L != nullptr && executeString(code, results);
}

void LuaState::setLimits(const ScriptLimits& limits) {
    m_limits = limits;
    if (ScriptLimiter* const limiter = ScriptLimiter::of(m_L)) {
        limiter->setLimits(limits);
    }
}

void LuaState::setVerifiedFileCheck(VerifiedFileCheck check) {
    verifiedFileCheck() = std::move(check);
}

bool LuaState::isVerified(const File& file) {
    const VerifiedFileCheck& check = verifiedFileCheck();
    return check && check(file);
}

void LuaState::update(float dt) {
    if (m_L != nullptr) {
        onUpdate(dt);
    }
}

std::int32_t LuaState::pushGarbageCollectionStrategy(
    std::unique_ptr<LuaStateGarbageCollectionStrategy> strategy) {
    if (!strategy) {
        return 0;
    }
    const std::int32_t id = m_next_strategy_id++;
    LuaStateGarbageCollectionStrategy* const pushed = strategy.get();
    m_strategies.emplace_back(std::move(strategy), id);
    if (m_L != nullptr) {
        pushed->activate(*this);
    }
    return id;
}

LuaStateGarbageCollectionStrategy* LuaState::getGarbageCollectionStrategy(std::int32_t id) const {
    const auto found = std::find_if(m_strategies.begin(), m_strategies.end(),
                                    [id](const auto& entry) { return entry.second == id; });
    return found != m_strategies.end() ? found->first.get() : nullptr;
}

void LuaState::eraseGarbageCollectionStrategy(std::int32_t id) {
    const auto found = std::find_if(m_strategies.begin(), m_strategies.end(),
                                    [id](const auto& entry) { return entry.second == id; });
    if (found == m_strategies.end()) {
        return;
    }
    const bool wasActive = std::next(found) == m_strategies.end();
    m_erased_strategies.push_back(std::move(found->first));
    m_strategies.erase(found);
    if (wasActive && m_L != nullptr && !m_strategies.empty()) {
        m_strategies.back().first->activate(*this);
    }
}

void LuaState::updateGarbageCollection(float dt) {
    if (m_L == nullptr) {
        return;
    }
    onPreGarbageCollection(dt);
    if (!m_strategies.empty()) {
        m_strategies.back().first->step(*this, dt);
    }
}

void LuaState::collectGarbage() {
    if (m_L != nullptr) {
        lua_gc(m_L, LUA_GCCOLLECT, 0);
    }
}

void LuaState::onInitialized() {}

void LuaState::onUpdate(float /*dt*/) {}

void LuaState::onPreGarbageCollection(float /*dt*/) {}

void reportScriptMessage(const char* text) {
    dbg::print("%s", text != nullptr ? text : "");
}

int errorHandler(lua_State* L) {
    const int type = lua_type(L, -1);
    const char* const text = type == LUA_TSTRING || type == LUA_TNUMBER ? lua_tostring(L, -1) : "";
    reportScriptMessage(text);
    lua_pushstring(L, text);
    return 1;
}

int unprotectedErrorPanic(lua_State* L) {
    const int type = lua_gettop(L) > 0 ? lua_type(L, -1) : LUA_TNONE;
    const std::string text =
        type == LUA_TSTRING || type == LUA_TNUMBER
            ? std::string("error: lua error in unprotected environment: ") + lua_tostring(L, -1)
            : std::string("error: unknown lua error in unprotected environment");
    reportScriptMessage(text.c_str());
    if (UnprotectedScriptError::caught()) {
        // The VM unwinds its frames for a native exception as for its own errors, so it stays
        // usable for the catcher's shutdown.
        throw UnprotectedScriptError(text);
    }
    return 0;
}

int engineLoader(lua_State* L) {
    std::size_t length = 0;
    const char* const name = luaL_checklstring(L, 1, &length);
    {
        const std::string path = strings::replace(std::string_view(name, length), ".", "/", -1);
        URI uri("?", "");
        std::vector<std::uint8_t> bytes;
        bool compiled = false;
        bool found = false;
        // A package without a security provider could otherwise shadow a verified module, or bring
        // in code of its own: its files are passed over, and named if nothing verified answers.
        std::string unverified;
        const auto verifiedOnly = [&unverified](const File& file) {
            if (LuaState::isVerified(file)) {
                return true;
            }
            if (unverified.empty()) {
                unverified = file.getURI().getURI();
            }
            return false;
        };
        for (const char* suffix : kModuleSuffixes) {
            uri.setPath(path + suffix);
            const std::shared_ptr<File> file = FileSystem::instance().openAccepted(uri, verifiedOnly);
            if (file) {
                file->readAll(bytes);
                uri = file->getURI();
                compiled = std::strcmp(suffix, ".luc") == 0;
                found = true;
                dbg::print("luaL_loadfile: %s", uri.getURI().c_str());
                break;
            }
        }
        if (!found && !unverified.empty()) {
            lua_pushfstring(L, "%s: a module loads only from a package whose security provider verified it",
                            unverified.c_str());
        } else if (bytes.empty()) {
            lua_pushfstring(L, "lua: file not found, last file tried: \"%s\"", uri.getURI().c_str());
            return 1;
        } else {
            lua_pushfstring(L, "@%s", uri.path().c_str());
            if (luaL_loadbufferx(L, reinterpret_cast<const char*>(bytes.data()), bytes.size(),
                                 lua_tostring(L, -1), compiled ? "bt" : "t") == 0) {
                return 1;
            }
        }
    }
    // Raised once the native objects above are gone.
    return luaL_error(L, "lua: error loading module '%s':\n\t%s", name, lua_tostring(L, -1));
}

bool openLibraryProtected(lua_State* L, lua_CFunction opener) {
    const int handler = pushErrorHandler(L);
    krlb::pushFunction(L, opener, "pfn");
    const bool opened = lua_pcall(L, 0, 0, handler) == 0;
    lua_settop(L, handler - 1);
    return opened;
}

bool callChunk(lua_State* L, int results, int handler) {
    const int status = krlb::protectedCall(L, 0, results, handler);
    if (status == LUA_ERRMEM) {
        // The VM calls no message handler for a memory error.
        reportScriptMessage(lua_tostring(L, -1));
    }
    return status == 0;
}

}  // namespace engine::lua
