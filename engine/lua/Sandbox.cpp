#include "engine/lua/Sandbox.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/lua/PatternMatcher.h"
#include "engine/lua/ScriptLimiter.h"
#include "krlb/Protected.h"

namespace engine::lua {

namespace {

// ---- nesting

// Leaves the nesting level an entered native call took, also when an error unwinds it.
class NestedCall {
public:
    explicit NestedCall(ScriptLimiter* limiter) : m_limiter(limiter) {}
    NestedCall(const NestedCall&) = delete;
    NestedCall& operator=(const NestedCall&) = delete;
    ~NestedCall() {
        if (m_limiter != nullptr) {
            m_limiter->leaveNested();
        }
    }

private:
    ScriptLimiter* m_limiter;
};

// The limiter of the VM when `what` may nest one level deeper; raises otherwise.
ScriptLimiter* enterNested(lua_State* L, const char* what) {
    ScriptLimiter* const limiter = ScriptLimiter::of(L);
    if (limiter != nullptr && !limiter->enterNested(L, what)) {
        luaL_where(L, 1);
        lua_insert(L, -2);
        lua_concat(L, 2);
        lua_error(L);
    }
    return limiter;
}

// Calls the function in upvalue 1 with this call's arguments, one nesting level deeper.
int callNested(lua_State* L, const char* what) {
    const NestedCall nested(enterNested(L, what));
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

int resume(lua_State* L) {
    if (lua_type(L, 1) != LUA_TTHREAD) {
        luaL_argerror(L, 1, "coroutine expected");
    }
    return callNested(L, "coroutines");
}

int resumeWrapped(lua_State* L) {
    return callNested(L, "coroutines");
}

// The VM's wrap (upvalue 1) makes the resuming function; it is called through resumeWrapped.
int wrap(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    lua_pushcclosure(L, &resumeWrapped, 1);
    return 1;
}

// ---- error handlers

// Upvalue 1: a handler that a script gave xpcall. The VM runs a handler before it unwinds, so for
// the error the time-budget hook raises, the handler runs inside that hook, where no further hook
// runs: a handler that looped there could never be stopped. Such an error passes it by.
int guardedHandler(lua_State* L) {
    const ScriptLimiter* const limiter = ScriptLimiter::of(L);
    if (limiter != nullptr && limiter->overBudget()) {
        return 1;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

int guardHandler(lua_State* L) {
    if (lua_isfunction(L, 1)) {
        lua_pushcclosure(L, &guardedHandler, 1);
    }
    return 1;
}

// xpcall stays the VM's own, reached by a tail call, so that code inside it may still yield.
constexpr char kGuardedXpcall[] =
    "local guard = ...\n"
    "local xpcall = xpcall\n"
    "_G.xpcall = function(f, handler, ...) return xpcall(f, guard(handler), ...) end\n";

// ---- loading

int loadstring(lua_State* L) {
    std::size_t size = 0;
    const char* const text = luaL_checklstring(L, 1, &size);
    const char* const name = luaL_optstring(L, 2, text);
    if (loadText(L, text, size, name) == 0) {
        return 1;
    }
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// ---- patterns

constexpr char kSpecials[] = "^$*+?.([%-";

// An optional integer argument as the VM's library reads one: truncated to 32 bits, a value out of
// that range (or NaN) reading as the lowest one.
std::int32_t optInt32(lua_State* L, int arg, std::int32_t fallback) {
    if (lua_isnoneornil(L, arg)) {
        return fallback;
    }
    const double d = luaL_checknumber(L, arg);
    if (!(d > -2147483649.0 && d < 2147483648.0)) {
        return INT32_MIN;
    }
    return static_cast<std::int32_t>(d);
}

// Where a find or match starts: from 1, negative counting from the end, clamped to the subject.
std::size_t startOf(std::int32_t init, std::size_t length) {
    std::int64_t start =
        init < 0 ? std::int64_t{init} + static_cast<std::int64_t>(length) : std::int64_t{init} - 1;
    if (start < 0) {
        start = 0;
    }
    return static_cast<std::size_t>(start) > length ? length : static_cast<std::size_t>(start);
}

bool hasSpecials(const char* pattern, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (pattern[i] != '\0' && std::strchr(kSpecials, pattern[i]) != nullptr) {
            return true;
        }
    }
    return false;
}

bool withinBudget(void* limiter) {
    return !static_cast<const ScriptLimiter*>(limiter)->overBudget();
}

PatternMatcher matcherFor(lua_State* L, std::string_view subject) {
    ScriptLimiter* const limiter = ScriptLimiter::of(L);
    return PatternMatcher(subject, limiter != nullptr ? &withinBudget : nullptr, limiter);
}

// Raises what an Error or a Stopped result calls for.
void raiseOnFailure(lua_State* L, const PatternMatcher& matcher, PatternMatcher::Result result) {
    if (result == PatternMatcher::Result::Error) {
        luaL_error(L, "%s", matcher.error());
    }
    if (result == PatternMatcher::Result::Stopped) {
        ScriptLimiter::raiseOverBudget(L);
    }
}

// Capture i of the match [s, e) of `subject`; capture 0 of a pattern without captures is the whole
// match.
void pushCapture(lua_State* L, const PatternMatcher& matcher, const char* subject, int i, std::size_t s,
                 std::size_t e) {
    if (i >= matcher.captureCount()) {
        if (i != 0) {
            luaL_error(L, "invalid capture index");
        }
        lua_pushlstring(L, subject + s, e - s);
        return;
    }
    const PatternMatcher::Capture& capture = matcher.capture(i);
    if (capture.length == PatternMatcher::kUnfinished) {
        luaL_error(L, "unfinished capture");
    }
    if (capture.length == PatternMatcher::kPosition) {
        lua_pushinteger(L, static_cast<lua_Integer>(capture.start) + 1);
    } else {
        lua_pushlstring(L, subject + capture.start, static_cast<std::size_t>(capture.length));
    }
}

// Every capture, or the whole match when there are none and `whole` is set.
int pushCaptures(lua_State* L, const PatternMatcher& matcher, const char* subject, bool whole, std::size_t s,
                 std::size_t e) {
    const int count = matcher.captureCount() == 0 && whole ? 1 : matcher.captureCount();
    luaL_checkstack(L, count, "too many captures");
    for (int i = 0; i < count; ++i) {
        pushCapture(L, matcher, subject, i, s, e);
    }
    return count;
}

int findOrMatch(lua_State* L, bool find) {
    std::size_t length = 0;
    std::size_t patternLength = 0;
    const char* const subject = luaL_checklstring(L, 1, &length);
    const char* pattern = luaL_checklstring(L, 2, &patternLength);
    const std::size_t start = startOf(optInt32(L, 3, 1), length);
    if (find && (lua_toboolean(L, 4) != 0 || !hasSpecials(pattern, patternLength))) {
        const std::size_t at =
            std::string_view(subject + start, length - start).find(std::string_view(pattern, patternLength));
        if (at != std::string_view::npos) {
            lua_pushinteger(L, static_cast<lua_Integer>(start + at) + 1);
            lua_pushinteger(L, static_cast<lua_Integer>(start + at + patternLength));
            return 2;
        }
    } else {
        const bool anchored = *pattern == '^';
        pattern += anchored ? 1 : 0;
        PatternMatcher matcher = matcherFor(L, std::string_view(subject, length));
        for (std::size_t at = start;; ++at) {
            const PatternMatcher::Result result = matcher.matchAt(at, pattern);
            raiseOnFailure(L, matcher, result);
            if (result == PatternMatcher::Result::Match) {
                if (!find) {
                    return pushCaptures(L, matcher, subject, true, at, matcher.end());
                }
                lua_pushinteger(L, static_cast<lua_Integer>(at) + 1);
                lua_pushinteger(L, static_cast<lua_Integer>(matcher.end()));
                return pushCaptures(L, matcher, subject, false, 0, 0) + 2;
            }
            if (at >= length || anchored) {
                break;
            }
        }
    }
    lua_pushnil(L);
    return 1;
}

int find(lua_State* L) {
    return findOrMatch(L, true);
}

int match(lua_State* L) {
    return findOrMatch(L, false);
}

// Upvalues: the subject, the pattern and where the next match may start.
int gmatchStep(lua_State* L) {
    std::size_t length = 0;
    const char* const subject = lua_tolstring(L, lua_upvalueindex(1), &length);
    const char* const pattern = lua_tostring(L, lua_upvalueindex(2));
    PatternMatcher matcher = matcherFor(L, std::string_view(subject, length));
    for (auto at = static_cast<std::size_t>(lua_tointeger(L, lua_upvalueindex(3))); at <= length; ++at) {
        const PatternMatcher::Result result = matcher.matchAt(at, pattern);
        raiseOnFailure(L, matcher, result);
        if (result == PatternMatcher::Result::Match) {
            // An empty match moves on by one, so that the iteration ends.
            const std::size_t next = matcher.end() == at ? at + 1 : matcher.end();
            lua_pushinteger(L, static_cast<lua_Integer>(next));
            lua_replace(L, lua_upvalueindex(3));
            return pushCaptures(L, matcher, subject, true, at, matcher.end());
        }
    }
    return 0;
}

int gmatch(lua_State* L) {
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    lua_settop(L, 2);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, &gmatchStep, 3);
    return 1;
}

// A replacement string: "%0" is the match, "%1" to "%9" its captures, "%" and any other character
// that character (a "%" at the very end adds the string's terminating zero byte).
void addReplacementText(lua_State* L, luaL_Buffer* buffer, const PatternMatcher& matcher, const char* subject,
                        std::size_t s, std::size_t e) {
    std::size_t length = 0;
    const char* const text = lua_tolstring(L, 3, &length);
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] != '%') {
            luaL_addchar(buffer, text[i]);
            continue;
        }
        const char c = text[++i];
        if (c < '0' || c > '9') {
            luaL_addchar(buffer, c);
        } else if (c == '0') {
            luaL_addlstring(buffer, subject + s, e - s);
        } else {
            pushCapture(L, matcher, subject, c - '1', s, e);
            luaL_addvalue(buffer);
        }
    }
}

void addReplacement(lua_State* L, luaL_Buffer* buffer, const PatternMatcher& matcher, const char* subject,
                    std::size_t s, std::size_t e, int kind) {
    if (kind == LUA_TFUNCTION) {
        lua_pushvalue(L, 3);
        const int count = pushCaptures(L, matcher, subject, true, s, e);
        lua_call(L, count, 1);
    } else if (kind == LUA_TTABLE) {
        pushCapture(L, matcher, subject, 0, s, e);
        lua_gettable(L, 3);
    } else {
        addReplacementText(L, buffer, matcher, subject, s, e);
        return;
    }
    if (lua_toboolean(L, -1) == 0) {
        lua_pop(L, 1);
        lua_pushlstring(L, subject + s, e - s);  // nil or false keeps the match
    } else if (lua_isstring(L, -1) == 0) {
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    }
    luaL_addvalue(buffer);
}

int gsub(lua_State* L) {
    std::size_t length = 0;
    const char* const subject = luaL_checklstring(L, 1, &length);
    const char* pattern = luaL_checkstring(L, 2);
    const int kind = lua_type(L, 3);
    const std::int32_t most = optInt32(L, 4, static_cast<std::int32_t>(length + 1));
    const bool anchored = *pattern == '^';
    pattern += anchored ? 1 : 0;
    luaL_argcheck(L,
                  kind == LUA_TNUMBER || kind == LUA_TSTRING || kind == LUA_TFUNCTION || kind == LUA_TTABLE,
                  3, "string/function/table expected");
    const bool callsScripts = kind == LUA_TFUNCTION || kind == LUA_TTABLE;
    const NestedCall nested(callsScripts ? enterNested(L, "string.gsub") : nullptr);

    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    PatternMatcher matcher = matcherFor(L, std::string_view(subject, length));
    std::size_t at = 0;
    std::int32_t count = 0;
    while (count < most) {
        const PatternMatcher::Result result = matcher.matchAt(at, pattern);
        raiseOnFailure(L, matcher, result);
        const bool matched = result == PatternMatcher::Result::Match;
        const std::size_t end = matched ? matcher.end() : at;
        if (matched) {
            ++count;
            addReplacement(L, &buffer, matcher, subject, at, end, kind);
        }
        if (matched && end > at) {
            at = end;
        } else if (at < length) {
            luaL_addchar(&buffer, subject[at++]);
        } else {
            break;
        }
        if (anchored) {
            break;
        }
    }
    luaL_addlstring(&buffer, subject + at, length - at);
    luaL_pushresult(&buffer);
    lua_pushinteger(L, count);
    return 2;
}

// ---- sizes

// The VM's library functions run their loops in native code, where the time budget cannot stop
// them, and take their counts as 32-bit integers, wrapping larger ones silently:
// table.insert({}, 2^40, 1) moves two thousand million values. Counts beyond that range are
// refused, and so are sizes that the heap cap could never hold.

// The VM holds no table of more values than its array part (2^27) and hash part (2^26) take, and
// no longer string than this.
constexpr double kMostTableValues = static_cast<double>((1 << 27) + (1 << 26));
constexpr double kMostStringBytes = static_cast<double>(0x7fffff00);
// The least a value takes: one slot of a table's array part.
constexpr double kValueBytes = 8.0;
// Sizes up to this take no look at the limits: any heap cap leaves room for them, or the
// allocator refuses them first.
constexpr double kSmallSize = static_cast<double>(1 << 20);

double heapCap(lua_State* L) {
    const ScriptLimiter* const limiter = ScriptLimiter::of(L);
    return limiter != nullptr ? static_cast<double>(limiter->limits().heap_cap) : 0.0;
}

bool tooManyValues(lua_State* L, double count) {
    if (count <= kSmallSize) {
        return false;
    }
    const double cap = heapCap(L);
    return count > kMostTableValues || (cap > 0 && count > cap / kValueBytes);
}

bool tooManyBytes(lua_State* L, double bytes) {
    if (bytes <= kSmallSize) {
        return false;
    }
    const double cap = heapCap(L);
    return bytes > kMostStringBytes || (cap > 0 && bytes > cap);
}

// An integer argument as the VM's functions read one (truncated), refused beyond their range.
std::int32_t checkInt32(lua_State* L, int arg, const char* what) {
    const double d = luaL_checknumber(L, arg);
    if (!(d > -2147483649.0 && d < 2147483648.0)) {
        luaL_argerror(L, arg, what);
    }
    return static_cast<std::int32_t>(d);
}

// The range of the arguments at `firstArg` and the one after, as concat and unpack read it: from 1
// to the table's length where they are absent.
void rangeArguments(lua_State* L, int firstArg, double& first, double& last) {
    first = lua_isnoneornil(L, firstArg) ? 1.0 : checkInt32(L, firstArg, "position out of range");
    last = lua_isnoneornil(L, firstArg + 1) ? static_cast<double>(lua_objlen(L, 1))
                                            : checkInt32(L, firstArg + 1, "position out of range");
}

// The function in upvalue 1 with this call's arguments.
int callOriginal(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

int tableInsert(lua_State* L) {
    const int count = lua_gettop(L);
    luaL_checktype(L, 1, LUA_TTABLE);
    if (count == 3) {
        const std::int32_t position = checkInt32(L, 2, "position out of range");
        // Every value from the position to the end moves up by one.
        const double moves = static_cast<double>(lua_objlen(L, 1)) + 1.0 - position;
        if (tooManyValues(L, moves)) {
            luaL_argerror(L, 2, "position out of range");
        }
    } else if (count != 2) {
        return luaL_error(L, "wrong number of arguments to 'insert'");
    }
    return callOriginal(L);
}

int tableConcat(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    std::size_t separator = 0;
    (void)luaL_optlstring(L, 2, "", &separator);
    double first = 0;
    double last = 0;
    rangeArguments(L, 3, first, last);
    if (first <= last) {
        const double count = last - first + 1.0;
        if (tooManyValues(L, count) || tooManyBytes(L, (count - 1.0) * static_cast<double>(separator))) {
            luaL_argerror(L, 4, "range larger than the heap can hold");
        }
    }
    return callOriginal(L);
}

int unpack(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    double first = 0;
    double last = 0;
    rangeArguments(L, 2, first, last);
    if (first <= last && tooManyValues(L, last - first + 1.0)) {
        return luaL_error(L, "too many results to unpack");
    }
    return callOriginal(L);
}

int stringRep(lua_State* L) {
    std::size_t length = 0;
    std::size_t separator = 0;
    (void)luaL_checklstring(L, 1, &length);
    const std::int32_t count = checkInt32(L, 2, "count out of range");
    (void)luaL_optlstring(L, 3, "", &separator);
    if (count > 0 && tooManyBytes(L, static_cast<double>(count) * static_cast<double>(length) +
                                         static_cast<double>(count - 1) * static_cast<double>(separator))) {
        return luaL_error(L, "resulting string too large");
    }
    return callOriginal(L);
}

// Sets table[name] (a global when table is null) to f, with the old value as its upvalue when
// `wrapsOld`.
void replace(lua_State* L, const char* table, const char* name, lua_CFunction f, bool wrapsOld) {
    if (table != nullptr) {
        lua_getglobal(L, table);
    } else {
        lua_pushvalue(L, LUA_GLOBALSINDEX);
    }
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    if (wrapsOld) {
        lua_getfield(L, -1, name);
        lua_pushcclosure(L, f, 1);
    } else {
        lua_pushcfunction(L, f);
    }
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

}  // namespace

namespace {
// Runs inside a protected call: a failure (a VM short of memory) is an error, not a panic.
int install(lua_State* L) {
    if (luaL_loadbuffer(L, kGuardedXpcall, sizeof kGuardedXpcall - 1, "=sandbox") != 0) {
        return lua_error(L);
    }
    lua_pushcfunction(L, &guardHandler);
    lua_call(L, 1, 0);
    replace(L, nullptr, "loadstring", &loadstring, false);
    replace(L, "coroutine", "resume", &resume, true);
    replace(L, "coroutine", "wrap", &wrap, true);
    replace(L, "string", "find", &find, false);
    replace(L, "string", "match", &match, false);
    replace(L, "string", "gmatch", &gmatch, false);
    replace(L, "string", "gsub", &gsub, false);
    replace(L, "table", "insert", &tableInsert, true);
    replace(L, "table", "concat", &tableConcat, true);
    replace(L, "string", "rep", &stringRep, true);
    replace(L, nullptr, "unpack", &unpack, true);
    return 0;
}
}  // namespace

bool installSandbox(lua_State* L, std::string& error) {
    const int top = lua_gettop(L);
    lua_pushcfunction(L, &install);
    if (krlb::protectedCall(L, 0, 0, 0) == 0) {
        return true;
    }
    error = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "";
    lua_settop(L, top);
    return false;
}

int loadText(lua_State* L, const char* data, std::size_t size, const char* chunkName) {
    const int status = luaL_loadbufferx(L, data, size, chunkName, "t");
    if (status == 0) {
        keepInterpreted(L, -1);
    }
    return status;
}

void keepInterpreted(lua_State* L, int index) {
    const ScriptLimiter* const limiter = ScriptLimiter::of(L);
    if (limiter != nullptr && limiter->limits().compile_unverified) {
        return;
    }
    (void)luaJIT_setmode(L, index, LUAJIT_MODE_ALLFUNC | LUAJIT_MODE_OFF);
}

}  // namespace engine::lua
