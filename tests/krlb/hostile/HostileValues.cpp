#include "tests/krlb/hostile/HostileValues.h"

#include <cstring>
#include <string>

#include "krlb/Krlb.h"

namespace kr::test {

namespace {

using krlb::detail::HeldObject;

// ---- What the table asks of values and functions

const char* kindName(krlb::Parameter::Kind kind) {
    using K = krlb::Parameter::Kind;
    switch (kind) {
        case K::Number:
            return "Number";
        case K::Boolean:
            return "Boolean";
        case K::String:
            return "String";
        case K::StrictString:
            return "StrictString";
        case K::Object:
            return "Object";
        case K::ExactObject:
            return "ExactObject";
        case K::Shared:
            return "Shared";
        case K::Function:
            return "Function";
        case K::Table:
            return "Table";
        case K::Any:
            return "Any";
        case K::Unknown:
            break;
    }
    return "Unknown";
}

// signature(f): {dispatcher = bool, candidates = {{first = n, params = {{kind, class, nilOk,
// constOk}, ...}}, ...}}, or nil.
int signature(lua_State* L) {
    const std::optional<krlb::Signature> found = krlb::signatureOf(L, 1);
    if (!found) {
        lua_pushnil(L);
        return 1;
    }
    lua_createtable(L, 0, 2);
    lua_pushboolean(L, found->dispatcher ? 1 : 0);
    lua_setfield(L, -2, "dispatcher");
    lua_createtable(L, static_cast<int>(found->candidates.size()), 0);
    int c = 0;
    for (const krlb::Candidate& candidate : found->candidates) {
        lua_createtable(L, 0, 2);
        lua_pushinteger(L, candidate.first);
        lua_setfield(L, -2, "first");
        lua_createtable(L, static_cast<int>(candidate.parameters.size()), 0);
        int p = 0;
        for (const krlb::Parameter& parameter : candidate.parameters) {
            lua_createtable(L, 0, 4);
            lua_pushstring(L, kindName(parameter.kind));
            lua_setfield(L, -2, "kind");
            lua_pushstring(L, parameter.className.c_str());
            lua_setfield(L, -2, "class");
            lua_pushboolean(L, parameter.acceptsNil ? 1 : 0);
            lua_setfield(L, -2, "nilOk");
            lua_pushboolean(L, parameter.acceptsConst ? 1 : 0);
            lua_setfield(L, -2, "constOk");
            lua_rawseti(L, -2, ++p);
        }
        lua_setfield(L, -2, "params");
        lua_rawseti(L, -2, ++c);
    }
    lua_setfield(L, -2, "candidates");
    return 1;
}

int metatableOf(lua_State* L) {
    if (lua_type(L, 1) != LUA_TUSERDATA || lua_getmetatable(L, 1) == 0) {
        lua_pushnil(L);
    }
    return 1;
}

int classTableOf(lua_State* L) {
    const std::string name = std::string("class_") + luaL_checkstring(L, 1);
    luaL_getmetatable(L, name.c_str());
    return 1;
}

// Whether the value is an object value whose class is `name` or derives from it (alive or not).
int derives(lua_State* L) {
    const HeldObject h = krlb::detail::storedAt(L, 1);
    const char* const name = luaL_checkstring(L, 2);
    bool found = false;
    for (const krlb::detail::ClassRecord* r = h.record; r != nullptr && !found; r = r->base) {
        found = r->name != nullptr && std::strcmp(r->name, name) == 0;
    }
    lua_pushboolean(L, found ? 1 : 0);
    return 1;
}

int className(lua_State* L) {
    const HeldObject h = krlb::detail::storedAt(L, 1);
    if (h.isObject() && h.record->name != nullptr) {
        lua_pushstring(L, h.record->name);
    } else {
        lua_pushnil(L);
    }
    return 1;
}

int alive(lua_State* L) {
    lua_pushboolean(L, krlb::detail::heldAt(L, 1).isObject() ? 1 : 0);
    return 1;
}

int isConst(lua_State* L) {
    lua_pushboolean(L, krlb::detail::storedAt(L, 1).isConst() ? 1 : 0);
    return 1;
}

int isShared(lua_State* L) {
    const HeldObject h = krlb::detail::storedAt(L, 1);
    lua_pushboolean(L, h.isObject() && h.kind() != krlb::detail::kPlainKind ? 1 : 0);
    return 1;
}

// A const view of the object of a live value, which keeps that value (and with it the object, when
// the value owns it) alive; nil for anything else.
int constView(lua_State* L) {
    const HeldObject h = krlb::detail::heldAt(L, 1);
    if (!h.isObject()) {
        lua_pushnil(L);
        return 1;
    }
    krlb::detail::pushObject(L, h.object, h.record, &krlb::detail::identityGet, nullptr, true,
                             krlb::detail::kPlainKind, h.life());
    krlb::detail::keepAlive(L, 1);
    return 1;
}

// ---- The table

// Called with the natives and the rows ({name, make, kill}); returns the calls, the calls that had
// to raise, the members, the failures and the members without a signature.
constexpr const char* kTable = R"lua(
local N, rows = ...
local unpack = unpack or table.unpack
local calls, mustRaise, memberCount = 0, 0, 0
local failures, unsignedMembers = {}, {}
local NIL = {}

local function fail(text) failures[#failures + 1] = text end

-- ---- Values

local function show(v)
  local t = type(v)
  if t == "userdata" then
    local name = N.className(v)
    if name == nil then return "userdata" end
    if not N.alive(v) then return "destroyed " .. name end
    if N.isConst(v) then return "const " .. name end
    return name
  elseif t == "string" then return string.format("%q", v)
  elseif t == "number" then
    if v ~= v then return "nan" end
    return tostring(v)
  end
  return t == "nil" and "nil" or t
end

local function showList(values, from)
  local parts = {}
  for i = from, values.n do parts[#parts + 1] = show(values[i]) end
  return table.concat(parts, ", ")
end

local function hostileScalars()
  return {NIL, 0, -1, 0.5, 0 / 0, 1e300, -1e300, math.huge, -math.huge, 2 ^ 31, -2 ^ 31 - 1, 2 ^ 53,
          "", "text", "12", " 0x10 ", {}, function() end, true, false}
end

-- Makers of live values by class name: the rows, the value types, class information.
local makers, samples, keepers = {}, {}, {}
for _, row in ipairs(rows) do makers[row.name] = row.make end
local builtins = {
  v2i = function() return v2i(1, 2) end, v2f = function() return v2f(1, 2) end,
  v3f = function() return v3f(1, 2, 3) end, colorf = function() return colorf(1, 1, 1, 1) end,
  coloroffsetf = function() return coloroffsetf(0, 0, 0, 0) end,
}
for name, make in pairs(builtins) do
  if rawget(_G, name) ~= nil and makers[name] == nil then makers[name] = make end
end
makers.__class_info = makers.__class_info or function()
  for _, row in ipairs(rows) do
    local class = rawget(_G, row.name)
    local f = class and class.class_info
    if f then
      local ok, info = pcall(f)
      if ok and info then return info end
    end
  end
end

local function safeMake(make)
  local ok, v, keeper = pcall(make)
  if ok then
    if keeper ~= nil then keepers[#keepers + 1] = keeper end
    return v
  end
  return nil
end

for _, row in ipairs(rows) do
  samples[row.name] = safeMake(row.make)
  if samples[row.name] == nil then fail(row.name .. ": the maker makes nothing") end
end

-- A live value of `class` or of a class derived from it, made anew; nil when nothing makes one.
local makerCache = {}
local function makerFor(class)
  if class == nil or class == "" then return nil end
  if makerCache[class] == nil then
    local found = makers[class]
    if found == nil then
      for _, row in ipairs(rows) do
        local s = samples[row.name]
        if s ~= nil and N.derives(s, class) then found = row.make break end
      end
    end
    makerCache[class] = found or false
  end
  return makerCache[class] or nil
end
local function makeOf(class)
  local make = makerFor(class)
  return make and safeMake(make) or nil
end

-- A destroyed value of `class` or of a class derived from it; nil when scripts cannot end one.
local destroyedCache = {}
local function destroyedOf(class)
  if destroyedCache[class] == nil then
    local found = false
    for _, row in ipairs(rows) do
      local s = samples[row.name]
      if row.kill and s ~= nil and N.derives(s, class) then
        local ok, v, keeper = pcall(row.make)
        if ok and v ~= nil and pcall(row.kill, v, keeper) then
          collectgarbage()
          if N.alive(v) then
            fail(row.name .. ": a killed value still reads as alive")
          else
            found = v
            break
          end
        end
      end
    end
    destroyedCache[class] = found
  end
  return destroyedCache[class] or nil
end

-- Objects of various classes, for values of another class.
local others = {}
for _, make in pairs(builtins) do
  local ok, v = pcall(make)
  if ok and v ~= nil then others[#others + 1] = v end
end
for _, row in ipairs(rows) do
  if samples[row.name] ~= nil then others[#others + 1] = samples[row.name] end
end
local function otherThan(class)
  for _, v in ipairs(others) do
    if class == nil or class == "" or not N.derives(v, class) then return v end
  end
end

-- ---- What a call must refuse

local function accepts(p, v, dispatch, present)
  local k = p.kind
  if k == "Unknown" then return true end
  if not present then
    if dispatch then return false end
    return k == "Number" or k == "Boolean" or k == "Function" or k == "Any"
  end
  local t = type(v)
  if k == "Any" then return true end
  if k == "Number" then return not dispatch or t == "number" or (t == "string" and tonumber(v) ~= nil) end
  if k == "Boolean" then return not dispatch or t == "boolean" end
  if k == "String" then return t == "string" or t == "number" end
  if k == "StrictString" then return t == "string" end
  if k == "Function" then return t == "function" or (not dispatch and v == nil) end
  if k == "Table" then return t == "table" end
  if v == nil then return p.nilOk and not (dispatch and k == "Shared") end
  if t ~= "userdata" or not N.alive(v) then return false end
  if k == "Object" then return N.derives(v, p.class) and (p.constOk or not N.isConst(v)) end
  if k == "ExactObject" then return N.className(v) == p.class end
  if k == "Shared" then return N.isShared(v) and N.derives(v, p.class) end
  return true
end

local function candidateTakes(c, stack, dispatch)
  if dispatch and stack.n ~= c.first - 1 + #c.params then return false end
  for i, p in ipairs(c.params) do
    local at = c.first + i - 1
    if not accepts(p, stack[at], dispatch, at <= stack.n) then return false end
  end
  return true
end

local function mustRefuse(sig, stack)
  if sig.dispatcher then
    for _, c in ipairs(sig.candidates) do
      if candidateTakes(c, stack, true) then return false end
    end
    return true
  end
  return not candidateTakes(sig.candidates[1], stack, false)
end

-- ---- Calls

-- `stack` holds every value the function sees, from index 1.
local function try(f, stack, label, expectRaise, makes)
  calls = calls + 1
  local ok, result = pcall(f, unpack(stack, 1, stack.n))
  if expectRaise then
    mustRaise = mustRaise + 1
    if ok then fail(label .. "(" .. showList(stack, 1) .. ") did not raise") end
  elseif ok and makes and result ~= nil and not N.derives(result, makes) then
    fail(label .. "(" .. showList(stack, 1) .. ") made " .. show(result))
  end
end

local function plausible(p)
  local k = p.kind
  if k == "Number" then return 1 end
  if k == "Boolean" then return true end
  if k == "String" or k == "StrictString" then return "x" end
  if k == "Function" then return function() end end
  if k == "Table" then return {} end
  if k == "Any" then return 1 end
  if k == "Object" or k == "ExactObject" or k == "Shared" then return makeOf(p.class) end
  return nil
end

local function hostileFor(p)
  local list = hostileScalars()
  if p.class ~= nil and p.class ~= "" then
    list[#list + 1] = otherThan(p.class) or NIL
    list[#list + 1] = destroyedOf(p.class) or NIL
    local v = makeOf(p.class)
    list[#list + 1] = v and N.constView(v) or NIL
  else
    list[#list + 1] = otherThan(nil) or NIL
  end
  return list
end

local function value(v) if v == NIL then return nil end return v end

-- A member called as kind "method" (self first), "static" or "constructor" (the class table first).
-- `self` makes a live self for methods.
-- `generic`: an entry every class has, which answers for any object; `operator`: a metamethod whose
-- first operand need not be an object of the class.
local function exercise(label, f, kind, selfMaker, className, generic, operator)
  memberCount = memberCount + 1
  local sig = N.signature(f)
  local lead = nil
  if kind == "constructor" then lead = rawget(_G, className) end
  local makes = kind == "constructor" and className or nil

  local function stackOf(first, args)
    local stack = {n = 0}
    if first ~= nil then stack[1] = value(first); stack.n = 1 end
    for i = 1, args.n do stack[stack.n + 1] = value(args[i]); stack.n = stack.n + 1 end
    return stack
  end

  if sig == nil then
    unsignedMembers[#unsignedMembers + 1] = label
    if kind ~= "method" then
      for _, h in ipairs(hostileScalars()) do try(f, stackOf(lead, {n = 1, h}), label, false, makes) end
      return
    end
    local selves = hostileScalars()
    for _, h in ipairs(selves) do
      try(f, stackOf(h, {n = 0}), label, not operator)
      try(f, stackOf(h, {n = 2, rawget(_G, "v3f") and v3f(0, 0, 0) or 0, 1}), label, not operator)
    end
    if not generic and not operator then
      local wrong = otherThan(className)
      if wrong then try(f, stackOf(wrong, {n = 0}), label, true) end
      local dead = destroyedOf(className)
      if dead then try(f, stackOf(dead, {n = 0}), label, true) end
    end
    for _, h in ipairs(selves) do
      local live = selfMaker()
      if live ~= nil then try(f, stackOf(live, {n = 1, h}), label, false) end
    end
    return
  end

  for _, c in ipairs(sig.candidates) do
    local params = c.params
    local offset = 0
    if kind == "method" then offset = 1 end
    -- The arguments after self (or after the class table), plausible.
    local function args()
      local list = {n = 0}
      for i = offset + 1, #params do
        list.n = list.n + 1
        local v = plausible(params[i])
        list[list.n] = v == nil and NIL or v
      end
      return list
    end
    local function run(first, list)
      local stack = stackOf(first, list)
      try(f, stack, label, mustRefuse(sig, stack), makes)
    end
    if kind == "method" then
      -- Hostile selves.
      local selfParam = params[1] or {kind = "Object", class = className}
      for _, h in ipairs(hostileFor(selfParam)) do run(h, args()) end
      local live = selfMaker()
      if live ~= nil then run(live, args()) end
    else
      run(lead, args())
    end
    -- Each argument hostile in turn, with a live self.
    for i = offset + 1, #params do
      for _, h in ipairs(hostileFor(params[i])) do
        local list = args()
        list[i - offset] = h
        run(kind == "method" and selfMaker() or lead, list)
      end
    end
    -- One argument too many.
    local list = args()
    list.n = list.n + 1
    list[list.n] = "surplus"
    run(kind == "method" and selfMaker() or lead, list)
  end
end

-- The generic entries every class has: they answer for any object, destroyed or not.
local function isGeneric(key)
  return key == "__eq" or key == "_isConst" or key == "_isOwned" or key == "_isWrapped" or key == "_isDestroyed"
end
local function isOperator(key)
  return key:sub(1, 2) == "__" and key ~= "__tostring"
end

for _, row in ipairs(rows) do
  local sample = samples[row.name]
  local mt = sample ~= nil and N.metatableOf(sample) or nil
  local class = N.classTable(row.name)
  if sample ~= nil and mt == nil then fail(row.name .. ": its value has no class metatable") end
  if class == nil then fail(row.name .. ": no class table") end
  local selfMaker = function() return safeMake(row.make) end
  if mt ~= nil then
    local names = {}
    for key, f in pairs(mt) do
      if type(key) == "string" and type(f) == "function" and key ~= "__gc" and key ~= "__index" and
         key ~= "__newindex" then
        names[#names + 1] = key
      end
    end
    table.sort(names)
    for _, key in ipairs(names) do
      exercise(row.name .. ":" .. key, mt[key], "method", selfMaker, row.name, isGeneric(key), isOperator(key))
    end
    for _, part in ipairs({"__accessors", "__modifiers"}) do
      local list = {}
      for key in pairs(mt[part] or {}) do list[#list + 1] = key end
      table.sort(list)
      for _, key in ipairs(list) do
        exercise(row.name .. "." .. key .. (part == "__modifiers" and "=" or ""), mt[part][key], "method",
                 selfMaker, row.name, false)
      end
    end
  end
  if class ~= nil then
    local names = {}
    for key, f in pairs(class) do
      if type(key) == "string" and type(f) == "function" and key ~= "__index" and key ~= "__newindex" then
        names[#names + 1] = key
      end
    end
    table.sort(names)
    for _, key in ipairs(names) do
      if key == "__call" then
        exercise(row.name .. "()", class[key], "constructor", selfMaker, row.name, false)
      else
        exercise(row.name .. "." .. key, class[key], "static", selfMaker, row.name, false)
      end
    end
    -- Writing to a class table is refused.
    calls = calls + 1
    mustRaise = mustRaise + 1
    local proxy = rawget(_G, row.name)
    if proxy ~= nil and pcall(function() proxy.someField = 1 end) then
      fail(row.name .. ".someField = 1 did not raise")
    end
  end
end
samples, keepers, others, destroyedCache, makerCache = nil, nil, nil, nil, nil
collectgarbage()
return calls, mustRaise, memberCount, failures, unsignedMembers
)lua";

void pushNatives(lua_State* L) {
    lua_createtable(L, 0, 9);
    const struct {
        const char* name;
        lua_CFunction f;
    } natives[] = {{"signature", &signature}, {"metatableOf", &metatableOf}, {"classTable", &classTableOf},
                   {"derives", &derives},     {"className", &className},     {"alive", &alive},
                   {"isConst", &isConst},     {"isShared", &isShared},       {"constView", &constView}};
    for (const auto& native : natives) {
        lua_pushcfunction(L, native.f);
        lua_setfield(L, -2, native.name);
    }
}

// Compiles `expression` and pushes its value; false, with the error pushed, when it fails.
bool pushExpression(lua_State* L, const std::string& expression, const std::string& name) {
    const std::string chunk = "return " + expression;
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), ("=" + name).c_str()) != 0) {
        return false;
    }
    return lua_pcall(L, 0, 1, 0) == 0;
}

std::vector<std::string> strings(lua_State* L, int index) {
    std::vector<std::string> out;
    const int count = lua_istable(L, index) ? static_cast<int>(lua_objlen(L, index)) : 0;
    for (int i = 1; i <= count; ++i) {
        lua_rawgeti(L, index, i);
        out.emplace_back(lua_isstring(L, -1) != 0 ? lua_tostring(L, -1) : "?");
        lua_pop(L, 1);
    }
    return out;
}

}  // namespace

HostileReport runHostileTable(lua_State* L, const std::vector<HostileClass>& classes) {
    HostileReport report;
    const int top = lua_gettop(L);
    if (luaL_loadbuffer(L, kTable, std::strlen(kTable), "=hostile") != 0) {
        report.failures.emplace_back(std::string("the table does not compile: ") + lua_tostring(L, -1));
        lua_settop(L, top);
        return report;
    }
    pushNatives(L);
    lua_createtable(L, static_cast<int>(classes.size()), 0);
    int row = 0;
    for (const HostileClass& c : classes) {
        lua_createtable(L, 0, 3);
        lua_pushstring(L, c.name.c_str());
        lua_setfield(L, -2, "name");
        if (!pushExpression(L, c.make, c.name + " make")) {
            report.failures.push_back(c.name + ": its maker does not compile: " + lua_tostring(L, -1));
            lua_settop(L, top);
            return report;
        }
        lua_setfield(L, -2, "make");
        if (!c.kill.empty()) {
            if (!pushExpression(L, c.kill, c.name + " kill")) {
                report.failures.push_back(c.name + ": its killer does not compile: " + lua_tostring(L, -1));
                lua_settop(L, top);
                return report;
            }
            lua_setfield(L, -2, "kill");
        }
        lua_rawseti(L, -2, ++row);
    }
    if (lua_pcall(L, 2, 5, 0) != 0) {
        report.failures.emplace_back(std::string("the table stopped: ") +
                                     (lua_isstring(L, -1) != 0 ? lua_tostring(L, -1) : "(no message)"));
        lua_settop(L, top);
        return report;
    }
    report.calls = static_cast<int>(lua_tointeger(L, top + 1));
    report.mustRaise = static_cast<int>(lua_tointeger(L, top + 2));
    report.members = static_cast<int>(lua_tointeger(L, top + 3));
    report.failures = strings(L, top + 4);
    report.unsigned_members = strings(L, top + 5);
    lua_settop(L, top);
    return report;
}

}  // namespace kr::test
