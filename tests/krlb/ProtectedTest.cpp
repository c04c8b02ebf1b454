/*
 * Checks the krlb calls that run Lua code in protected mode: an observer that counts or refuses
 * them, and field reads, writes and comparisons whose metamethods raise errors. The fixture
 * defines the Lua globals before each test, and the tests judge an outcome by the return value,
 * the values left on the stack and the messages in s_scriptErrors. The observer is set by pointer
 * and lives in the test function, so the test unsets it before it ends.
 */
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "krlb/CallObserver.h"
#include "krlb/Function.h"
#include "krlb/Protected.h"
#include "krlb/Ref.h"
#include "tests/krlb/ScriptFixture.h"

namespace {

// Counts what it sees; refuses calls when told.
class CountingObserver : public krlb::CallObserver {
public:
    bool enter(lua_State* L) override {
        if (refuse) {
            // The reason has to be on top of the stack when false is returned: protectedCall hands
            // that value on as the error.
            lua_pushstring(L, "refused");
            return false;
        }
        ++entered;
        return true;
    }
    void leave(lua_State*, int status) override { statuses.push_back(status); }

    bool refuse = false;
    int entered = 0;
    std::vector<int> statuses;
};

class ProtectedTest : public kr::test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        // Level 0 keeps the position off the error messages, so they can be compared whole. Both
        // hostile and other use one metatable, so comparing these two distinct tables reaches its
        // __eq.
        ASSERT_EQ(run("function two() return 1, 2 end\n"
                      "function fails() error('failed', 0) end\n"
                      "function handler(e) return 'handled: ' .. e end\n"
                      "reads = setmetatable({}, { __index = function(_, k) return k .. '!' end })\n"
                      "hostile = setmetatable({}, {\n"
                      "  __index = function() error('no reading', 0) end,\n"
                      "  __newindex = function() error('no writing', 0) end,\n"
                      "  __eq = function() error('no comparing', 0) end })\n"
                      "other = setmetatable({}, getmetatable(hostile))"),
                  "");
    }

    void pushGlobal(const char* name) { lua_getglobal(L, name); }
};

TEST_F(ProtectedTest, EveryCallGoesThroughTheObserverOfItsVm) {
    CountingObserver observer;
    EXPECT_EQ(krlb::callObserver(L), nullptr);
    krlb::setCallObserver(L, &observer);
    EXPECT_EQ(krlb::callObserver(L), &observer);

    pushGlobal("two");
    // The numbers are read as by lua_pcall: arguments, results, then the stack index of the
    // message handler, with 0 for none.
    EXPECT_EQ(krlb::protectedCall(L, 0, 2, 0), 0);
    EXPECT_EQ(lua_gettop(L), 2);
    lua_settop(L, 0);
    pushGlobal("fails");
    EXPECT_EQ(krlb::protectedCall(L, 0, 0, 0), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(L, -1), "failed");
    lua_settop(L, 0);
    // The binding library's own ways in: functions and field reads.
    pushGlobal("two");
    const krlb::Function two = krlb::Function::fromStack(L, -1);
    lua_pop(L, 1);
    EXPECT_TRUE(two());
    std::string text;
    pushGlobal("reads");
    EXPECT_TRUE(krlb::Ref::fromStack(L, -1).get(text, "x"));
    lua_pop(L, 1);
    // Two direct calls, one through Function and one field read make four. The failing call counts
    // too, because enter runs before the function does.
    EXPECT_EQ(observer.entered, 4);
    EXPECT_EQ(observer.statuses, (std::vector<int>{0, LUA_ERRRUN, 0, 0}));

    // A refused call ends as a failed one: the reason in place of the function and its arguments,
    // after the message handler saw it.
    observer.refuse = true;
    // The 99 marks what lies below the call. Function and two arguments make the height 4; the
    // refusal replaces those three with one reason, which leaves 2.
    lua_pushinteger(L, 99);
    pushGlobal("two");
    lua_pushinteger(L, 1);
    lua_pushinteger(L, 2);
    EXPECT_EQ(krlb::protectedCall(L, 2, 1, 0), LUA_ERRRUN);
    ASSERT_EQ(lua_gettop(L), 2);
    EXPECT_STREQ(lua_tostring(L, -1), "refused");
    lua_settop(L, 0);
    pushGlobal("handler");
    pushGlobal("two");
    EXPECT_EQ(krlb::protectedCall(L, 0, 0, 1), LUA_ERRRUN);
    ASSERT_EQ(lua_gettop(L), 2);
    EXPECT_STREQ(lua_tostring(L, -1), "handled: refused");
    lua_settop(L, 0);
    EXPECT_FALSE(two());
    // Function reports the reason here, while the failed protectedCalls above left theirs on the
    // stack and reported nothing, hence a single entry.
    EXPECT_EQ(s_scriptErrors, std::vector<std::string>{"refused"});
    EXPECT_EQ(observer.entered, 4);

    krlb::setCallObserver(L, nullptr);
    EXPECT_TRUE(two());
    EXPECT_EQ(observer.entered, 4);
    // A function that has called without an observer meets one set later.
    krlb::setCallObserver(L, &observer);
    observer.refuse = false;
    int first = 0;
    int second = 0;
    EXPECT_TRUE(two.call(std::tie(first, second)));
    // The results arrive in order: 1 + 2 * 10 is 21, while swapped ones would give 12.
    EXPECT_EQ(first + second * 10, 21);
    EXPECT_EQ(observer.entered, 5);
    // The observer is destroyed when this function returns, before the fixture's TearDown, so the
    // VM must not keep its pointer.
    krlb::setCallObserver(L, nullptr);
}

// Reads, writes and comparisons that run metamethods: what they give, or a reported error with the
// stack as it was.
TEST_F(ProtectedTest, AccessesRunTheirMetamethodsProtected) {
    pushGlobal("reads");
    ASSERT_TRUE(krlb::protectedGetField(L, 1, "key"));
    EXPECT_STREQ(lua_tostring(L, -1), "key!");
    lua_settop(L, 0);

    pushGlobal("hostile");
    pushGlobal("other");
    EXPECT_FALSE(krlb::protectedGetField(L, 1, "key"));
    // A failed read still pushes one value, nil, so the caller pops one in either case.
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    lua_pushinteger(L, 5);
    // The 5 is taken off the stack even though the write fails, which the height of 2 below
    // confirms.
    EXPECT_FALSE(krlb::protectedSetField(L, 1, "key"));
    // Starting from true shows that a failed comparison writes false itself.
    bool equal = true;
    EXPECT_FALSE(krlb::protectedEqual(L, 1, 2, equal));
    EXPECT_FALSE(equal);
    EXPECT_TRUE(krlb::protectedEqual(L, 1, 1, equal));  // the same table: no metamethod
    EXPECT_TRUE(equal);
    EXPECT_EQ(lua_gettop(L), 2);
    EXPECT_EQ(s_scriptErrors, (std::vector<std::string>{"no reading", "no writing", "no comparing"}));

    // Through references: the failures read as failed reads, and the state goes on.
    s_scriptErrors.clear();
    const krlb::Ref hostile = krlb::Ref::fromStack(L, 1);
    const krlb::Ref other = krlb::Ref::fromStack(L, 2);
    lua_settop(L, 0);
    int number = 7;
    EXPECT_FALSE(hostile.get(number, "x"));
    // A failed read leaves the target as it was.
    EXPECT_EQ(number, 7);
    EXPECT_FALSE(hostile.hasField("x"));
    krlb::Ref table;
    EXPECT_FALSE(hostile.lookupTable(table, "x"));
    hostile.set("x", 1.0);
    EXPECT_FALSE(hostile == other);
    // One error each from get, hasField, lookupTable, set and the comparison.
    EXPECT_EQ(s_scriptErrors.size(), 5U);
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(eval("return 6 * 7"), "42");
}

}  // namespace
