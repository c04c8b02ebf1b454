#pragma once
// The hostile-value table of a binding, generated from its class metatables: every method, property
// getter and setter, constructor and static of the classes named is called with hostile selves and
// arguments (nil, numbers, NaN, huge numbers, strings, tables, functions, booleans, objects of
// another class, destroyed objects and const views), and every call that the member's wrapper must
// refuse has to raise a script error. A crash ends the test program, which is the other half of the
// check (the tests run under ASan).
//
// What a call must refuse comes from the signature each bound function records (krlb::signatureOf):
// a single signature converts numbers and truth values whatever they are, and refuses a value that
// is no object of a parameter's class (nil too, for a reference), no string for a string and no
// table for a table; a dispatcher refuses every argument list that none of its candidates takes with
// exactly its number of arguments. A member without a signature (one written by hand that declares
// none) is still called with every hostile self, which it must refuse (an operator's first operand
// excepted, which need not be an object of the class), and with hostile arguments, which must not
// crash it.
//
// Each class needs a way to make a live instance: a Lua expression giving a function that returns
// one (and, as a second result, whatever must be kept alive with it). Where scripts can end an
// instance's object, a second expression gives a function(instance, keeper) that does, after which
// the instance's value must read as destroyed. The value types v2i, v2f, v3f, colorf and
// coloroffsetf are made by the table itself when they are bound, and a const __class_info by the
// class_info() of any class named.
//
//   const HostileReport report = runHostileTable(L, {
//       {"SpriteActor", "function() return SpriteActor() end",
//        "function(a) scene:spawn(a); a:destroy(); purge() end"},
//       {"random", "function() return random(7) end"},
//   });
//   EXPECT_EQ(report.failures, std::vector<std::string>{});

#include <string>
#include <vector>

#include <lua.hpp>

namespace kr::test {

struct HostileClass {
    std::string name;  // the script class
    std::string make;  // Lua: function() return instance[, keeper] end
    std::string kill;  // Lua: function(instance, keeper) ... end; empty when scripts cannot end one
};

struct HostileReport {
    int calls = 0;      // calls made
    int mustRaise = 0;  // calls that had to raise
    int members = 0;    // members called (a member that several classes share counts for each)
    // Each call that should have raised and did not ("Class:member(arguments)"), and each table or
    // class that could not be set up. Empty when the binding holds.
    std::vector<std::string> failures;
    // The members without a signature, which got the self checks only.
    std::vector<std::string> unsigned_members;
};

// Runs the table in the VM of `L`, whose bindings are registered. The calls run in one protected
// call of the VM (not through a script state's budgets).
[[nodiscard]] HostileReport runHostileTable(lua_State* L, const std::vector<HostileClass>& classes);

}  // namespace kr::test
