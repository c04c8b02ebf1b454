/*
 * Checks how bound objects answer field reads and writes from scripts: which entry wins, which
 * error appears at which line, and how the lookup is done. Three fixtures bind different kinds of
 * class: one with getters, one with only methods and a setter, and one whose getters return
 * objects of other bound classes. Reads go through a native function, a Lua function or a plain
 * table, depending on whether the class has getters and whether the trace compiler is on. The
 * tests inspect the metatable's __index to see which is used, and expect the same answers and
 * errors from each.
 */
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "krlb/ClassBinder.h"
#include "krlb/ClassMetatable.h"
#include "krlb/ObjectHolder.h"
#include "krlb/TraceCompiler.h"
#include "tests/krlb/ScriptFixture.h"

namespace {

// Mixes members that work with members that throw, to show that C++ exceptions from bound getters
// and setters arrive in scripts as ordinary errors with a position.
struct Gadget {
    float speed = 2;
    int hits = 0;
    [[nodiscard]] float limit() const { return 10; }
    [[nodiscard]] float failing() const { throw std::runtime_error("sensor offline"); }
    void setLimit(float) { throw std::runtime_error("limit is fixed"); }
    void fire() { ++hits; }
};

// A raw Lua function rather than a wrapped member, so its error is raised by luaL_error and not by
// a C++ exception. luaL_error does not return; the return statement only satisfies the signature.
int raisingGetter(lua_State* L) {
    return luaL_error(L, "getter broke");
}

class ClassMetatableTest : public kr::test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        auto gadget = krlb::defineClass<Gadget>(krlb::Scope(krlb::globals(L)), "Gadget");
        // limit() is bound twice on purpose: "limit" has no setter, so a write is refused as
        // non-writable, while "fixed" has one that throws, so a write reaches it and reports its
        // own message.
        gadget.constructor<>()
            .property<&Gadget::speed>("speed")
            .readOnly<&Gadget::limit>("limit")
            .readOnly<&Gadget::failing>("failing")
            .property<&Gadget::limit, &Gadget::setLimit>("fixed")
            .getter("raising", &raisingGetter)
            .method<&Gadget::fire>("fire");
    }
};

TEST_F(ClassMetatableTest, ReadsFindMethodsThenGetters) {
    EXPECT_EQ(eval("return Gadget().speed"), "2");
    EXPECT_EQ(eval("return Gadget().limit"), "10");
    EXPECT_EQ(eval("local g = Gadget(); g:fire(); g:fire(); return type(g.fire)"), "function");
    // The string '4.5' is converted to a number on its way into the float member, following Lua's
    // usual coercion.
    EXPECT_EQ(eval("local g = Gadget(); g.speed = '4.5'; return g.speed"), "4.5");
}

TEST_F(ClassMetatableTest, PropertyErrorsNameTheClassAndKey) {
    // Numeric keys appear in the message by value, as in 'Gadget.7' and 'Gadget.1.5'; keys such as
    // true or a table appear by type name. Writing to a method or to an unknown name is refused
    // like writing to a read-only property.
    const struct {
        const char* code;
        const char* error;
    } cases[] = {
        {"return Gadget().missing", "test:1: attempted to access non-readable property 'Gadget.missing'"},
        {"return Gadget()[7]", "test:1: attempted to access non-readable property 'Gadget.7'"},
        {"return Gadget()[1.5]", "test:1: attempted to access non-readable property 'Gadget.1.5'"},
        {"return Gadget()[true]", "test:1: attempted to access non-readable property 'Gadget.boolean'"},
        {"Gadget().limit = 3", "test:1: attempted to modify non-writable property 'Gadget.limit'"},
        {"Gadget().fire = 3", "test:1: attempted to modify non-writable property 'Gadget.fire'"},
        {"Gadget().brandNew = 3", "test:1: attempted to modify non-writable property 'Gadget.brandNew'"},
        {"Gadget()[{}] = 3", "test:1: attempted to modify non-writable property 'Gadget.table'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.code), c.error) << c.code;
    }
}

TEST_F(ClassMetatableTest, GetterAndSetterErrorsReachTheScript) {
    EXPECT_EQ(run("return Gadget().raising"), "test:1: getter broke");
    EXPECT_EQ(run("return Gadget().failing"), "test:1: sensor offline");
    EXPECT_EQ(run("Gadget().fixed = 1"), "test:1: limit is fixed");
    // The error must also be an ordinary Lua error that pcall can catch.
    EXPECT_EQ(eval("local ok, e = pcall(function() return Gadget().raising end); return ok"), "false");
}

// An entry of the class metatable wins over a getter of its name, whichever was bound first.
TEST_F(ClassMetatableTest, MethodsWinOverGettersOfTheirName) {
    // Defining Gadget again under the same name extends the existing class: the getters bound in
    // SetUp still answer below.
    auto gadget = krlb::defineClass<Gadget>(krlb::Scope(krlb::globals(L)), "Gadget");
    // Reading speed first shows that the getter worked, so the function seen after the next
    // binding must come from the method taking over.
    ASSERT_EQ(eval("return Gadget().speed"), "2");
    gadget.method<&Gadget::fire>("speed");
    EXPECT_EQ(eval("return type(Gadget().speed)"), "function");
    // The opposite order: fire already exists as a method, and a getter added later must not hide
    // it. Were it called, the read would raise "getter broke".
    gadget.getter("fire", &raisingGetter);
    EXPECT_EQ(eval("return type(Gadget().fire)"), "function");
    EXPECT_EQ(eval("return Gadget().limit"), "10");
}

TEST_F(ClassMetatableTest, ReadErrorsPointAtTheLineThatRead) {
    // Each failing read sits below other lines, some with successful reads, so a position taken
    // from the start of the chunk or from an earlier read would give the wrong number. The last
    // case also shows that __gc stays hidden from scripts.
    const struct {
        const char* code;
        const char* error;
    } cases[] = {
        {"local g = Gadget()\n\nreturn g.raising", "test:3: getter broke"},
        {"local g = Gadget()\nlocal s = g.speed\nreturn g.failing", "test:3: sensor offline"},
        {"local g = Gadget()\nreturn g.missing",
         "test:2: attempted to access non-readable property 'Gadget.missing'"},
        {"local g = Gadget()\nlocal s = g.speed\nlocal f = g.fire\nreturn g.__gc",
         "test:4: attempted to access non-readable property 'Gadget.__gc'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.code), c.error) << c.code;
    }
}

// The kind of the read function of the value `code` returns: "C", "Lua" or "table".
std::string readFunctionOf(lua_State* L, const char* code) {
    // The stack height is saved so that the final lua_settop can drop whatever was pushed, be it
    // an error message, or the value with its metatable and __index.
    const int top = lua_gettop(L);
    std::string kind = "none";
    // The steps stop at the first failure, so a chunk that does not load, fails, or returns a
    // value without a metatable gives "none".
    if (luaL_loadstring(L, code) == 0 && lua_pcall(L, 0, 1, 0) == 0 && lua_getmetatable(L, -1) != 0) {
        lua_getfield(L, -1, "__index");
        kind = lua_istable(L, -1) ? "table" : lua_iscfunction(L, -1) ? "C" : "Lua";
    }
    lua_settop(L, top);
    return kind;
}

// Values made before a change of the compiler read as those made after it, through the read
// function that suits the compiler, with the same answers and the same errors at the same lines.
TEST_F(ClassMetatableTest, ReadsFollowTheTraceCompiler) {
    // Pushing a unique_ptr hands the object to the script side. This value comes from C++ and
    // "made" from the script constructor, so both ways of creating a value are covered.
    krlb::push(L, std::make_unique<Gadget>());
    lua_setglobal(L, "owned");
    ASSERT_EQ(run("made = Gadget()"), "");
    // Off, on, off makes the same old values go through a switch in both directions.
    for (const bool on : {false, true, false}) {
        (void)krlb::setTraceCompiler(L, on);
        const char* const expected = on ? "Lua" : "C";
        for (const char* value : {"return made", "return Gadget()", "return owned"}) {
            EXPECT_EQ(readFunctionOf(L, value), expected) << value << (on ? " (compiler on)" : " (off)");
        }
        // 3 from the old value just written, 10 from the limit of the pushed one and 2 from a
        // fresh Gadget give 15.
        EXPECT_EQ(eval("made.speed = 3; return made.speed + owned.limit + Gadget().speed"), "15");
        EXPECT_EQ(eval("local g = Gadget(); g:fire(); return type(g.fire)"), "function");
        EXPECT_EQ(run("local g = owned\nlocal s = g.speed\nreturn g.failing"), "test:3: sensor offline");
        EXPECT_EQ(run("local g = made\n\nreturn g.gone"),
                  "test:3: attempted to access non-readable property 'Gadget.gone'");
    }
}

TEST_F(ClassMetatableTest, WritesNeverAddFieldsOrReplaceMethods) {
    EXPECT_NE(run("local g = Gadget(); g.fire = function() end"), "");
    // After the refused write the method must still be callable, not merely present.
    EXPECT_EQ(eval("local g = Gadget(); pcall(function() g.fire = 1 end); g:fire(); return type(g.fire)"),
              "function");
}

// Classes without getters: their values look methods up in a table, with the same answers.
struct Beacon {
    // The members allow reads and writes of level, but the fixture binds only the setter at first;
    // getLevel is bound later by the test that adds a getter.
    int pulses = 0;
    float level = 0;
    [[nodiscard]] int pulse() { return ++pulses; }
    [[nodiscard]] int count() const { return pulses; }
    void setLevel(float l) { level = l; }
    [[nodiscard]] float getLevel() const { return level; }
};

// Has no members of its own, so what a Lamp answers in scripts must come from Beacon's bindings.
struct Lamp : Beacon {};

Beacon g_beacon;

class MethodOnlyClasses : public kr::test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        // g_beacon outlives each test while scripts pulse it and set its level, so it is reset
        // here; otherwise counts such as the expected 1 for "pointer" would depend on test order.
        g_beacon = Beacon();
        const krlb::Scope root(krlb::globals(L));
        // A setter alone does not count as a getter: level can be written but not read, and reads
        // of the class still go through a table.
        krlb::defineClass<Beacon>(root, "Beacon")
            .constructor<>()
            .method<&Beacon::pulse>("pulse")
            .method<&Beacon::count>("count")
            .setter("level", krlb::wrap<&Beacon::setLevel>);
        krlb::defineClass<Lamp, Beacon>(root, "Lamp").constructor<>();
        krlb::push(L, &g_beacon);
        lua_setglobal(L, "pointer");
    }

    // Whether the values of the class of `code`'s result find their fields without a function.
    bool looksUpInATable(const char* code) {
        // Saved so that the stack is left as it was found, whether or not the value had a
        // metatable.
        const int top = lua_gettop(L);
        EXPECT_EQ(luaL_loadstring(L, code), 0);
        EXPECT_EQ(lua_pcall(L, 0, 1, 0), 0) << code;
        bool table = false;
        if (lua_getmetatable(L, -1) != 0) {
            lua_getfield(L, -1, "__index");
            table = lua_istable(L, -1);
        }
        lua_settop(L, top);
        return table;
    }
};

TEST_F(MethodOnlyClasses, ReadTheSameAsClassesWithGetters) {
    // In the first case the two calls act on separate objects, 1 from the pulsed one and 0 from
    // the fresh one. Some metatable entries, such as __index and __eq, can be read as fields;
    // reading __index gives a function even though the lookup itself uses a table.
    const struct {
        const char* code;
        const char* result;
    } cases[] = {
        {"return Beacon():pulse() + Beacon():count()", "1"},
        {"local b = Beacon(); b:pulse(); b:pulse(); return b:count()", "2"},
        {"pointer:pulse(); return pointer:count()", "1"},
        {"local l = Lamp(); l:pulse(); return l:count()", "1"},
        {"local b = Beacon(); b.level = 3; return b:_isDestroyed()", "false"},
        {"return type(Beacon().__index)", "function"},
        {"return Beacon().__metatable", "false"},
        {"return type(Beacon().__eq)", "function"},
        {"return Beacon() == Beacon()", "false"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(eval(c.code), c.result) << c.code;
    }
    // A name missing from the table must still raise the usual error instead of giving nil.
    // Entries for internal use, such as __gc and __accessors, are reported as missing too, and an
    // inherited lookup names the object's own class, Lamp.
    const struct {
        const char* code;
        const char* error;
    } errors[] = {
        {"return Beacon().missing", "test:1: attempted to access non-readable property 'Beacon.missing'"},
        {"return Beacon().level", "test:1: attempted to access non-readable property 'Beacon.level'"},
        {"return pointer[7]", "test:1: attempted to access non-readable property 'Beacon.7'"},
        {"return Lamp().missing", "test:1: attempted to access non-readable property 'Lamp.missing'"},
        {"return Beacon().__gc", "test:1: attempted to access non-readable property 'Beacon.__gc'"},
        {"return pointer.__accessors",
         "test:1: attempted to access non-readable property 'Beacon.__accessors'"},
        {"return Beacon().__modifiers",
         "test:1: attempted to access non-readable property 'Beacon.__modifiers'"},
        {"Beacon().pulse = 1", "test:1: attempted to modify non-writable property 'Beacon.pulse'"},
        {"local f = Beacon().count; local r = f(5)",
         "test:1: bad argument 1.000000 to 'Beacon::count' (Beacon expected, got number)"},
    };
    for (const auto& e : errors) {
        EXPECT_EQ(run(e.code), e.error) << e.code;
    }
    // Checked after the reads, writes and errors above, so none of them may have moved the class
    // off the table. Both constructed objects and plain pointers are covered.
    EXPECT_TRUE(looksUpInATable("return Beacon()"));
    EXPECT_TRUE(looksUpInATable("return pointer"));
}

// What a class gains after its values were made reaches them: a method, an operator, and a first
// getter, from which on reads go through the index function.
TEST_F(MethodOnlyClasses, ValuesFollowWhatTheirClassGainsLater) {
    // This value exists before the additions below and has one pulse, which the length operator
    // later reports.
    ASSERT_EQ(run("made = Beacon(); made:pulse()"), "");
    auto beacon = krlb::defineClass<Beacon>(krlb::Scope(krlb::globals(L)), "Beacon");
    // Binding a method as __len makes it the length operator: #made is 1 and #pointer is 0, so the
    // sum is 1. An operator is not a getter, so reads stay with the table.
    beacon.method<&Beacon::count>("__len");
    EXPECT_EQ(eval("return #made + #pointer"), "1");
    EXPECT_TRUE(looksUpInATable("return made"));
    // The first getter changes how existing values are read as well. Written as 2.5 and added to
    // the length 1, level gives the 3.5 expected next.
    beacon.getter("level", krlb::wrap<&Beacon::getLevel>);
    EXPECT_EQ(eval("made.level = 2.5; return made.level + #made"), "3.5");
    EXPECT_EQ(eval("pointer.level = 4; return pointer.level"), "4");
    EXPECT_EQ(run("return made.missing"),
              "test:1: attempted to access non-readable property 'Beacon.missing'");
    EXPECT_FALSE(looksUpInATable("return made"));
    EXPECT_FALSE(looksUpInATable("return pointer"));
}

// Getters whose results are objects of bound classes. A result is made in the frame of whatever
// runs the getter: in the native read function, beside other getters whose results are of other
// classes, and every result must still show its own class.
struct Anchor {
    // Anchor and Tint share no field names, so a result given the other's metatable would fail on
    // its first read instead of passing by chance.
    float x = 0;
    float y = 0;
};

struct Tint {
    int level = 0;
};

struct Rig {
    // The values 1, 2 and 7 differ, so the joined digits in the cases tell which member each read
    // reached.
    Anchor anchor{1, 2};
    Tint tint{7};
};

// Returns a copy, so script writes to the result leave the Rig unchanged. The reference and
// pointer versions below give access to the member itself.
Anchor anchorValue(const Rig& r) {
    return r.anchor;
}
Anchor& anchorReference(Rig& r) {
    return r.anchor;
}
Anchor* anchorPointer(Rig& r) {
    return &r.anchor;
}
Tint tintValue(const Rig& r) {
    return r.tint;
}
Tint* tintPointer(Rig& r) {
    return &r.tint;
}

class ObjectGetters : public kr::test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        const krlb::Scope root(krlb::globals(L));
        // The results' classes first: getters bound after them know their results' metatables.
        krlb::defineClass<Anchor>(root, "Anchor").property<&Anchor::x>("x").property<&Anchor::y>("y");
        krlb::defineClass<Tint>(root, "Tint").property<&Tint::level>("level");
        krlb::defineClass<Rig>(root, "Rig")
            .constructor<>()
            .readOnly<&anchorValue>("byValue")
            .readOnly<&anchorReference>("byReference")
            .readOnly<&anchorPointer>("byPointer")
            .readOnly<&tintValue>("tint")
            .readOnly<&tintPointer>("tintPointer");
    }
};

TEST_F(ObjectGetters, ResultsShowTheirOwnClassWithTheCompilerOnAndOff) {
    // Mixed reads are joined into digits: x 1, level 7, y 2, level 7, y 2 make "17272". In the
    // aliasing case, writes through the reference and pointer leave the member at 5 and 6, while 9
    // goes only into the copy, giving "569". Two values are two copies and so not equal, but a
    // reference and a pointer to one member are.
    const struct {
        const char* code;
        const char* result;
    } cases[] = {
        {"return Rig().byValue.x + Rig().byValue.y", "3"},
        {"return Rig().byReference.y", "2"},
        {"return Rig().byPointer.x", "1"},
        {"return Rig().tint.level", "7"},
        {"return Rig().tintPointer.level", "7"},
        // Each read after a read of another class's result, in both orders.
        {"local r = Rig(); return r.byReference.x .. r.tint.level .. r.byValue.y .. r.tintPointer.level .. "
         "r.byPointer.y",
         "17272"},
        {"local r = Rig(); return r.tintPointer.level .. r.byValue.x .. r.tint.level .. r.byPointer.x .. "
         "r.byReference.y",
         "71712"},
        // A reference and a pointer show the member itself, a value a copy of it.
        {"local r = Rig(); r.byReference.x = 5; r.byPointer.y = 6; local v = r.byValue; v.x = 9; "
         "return r.byValue.x .. r.byValue.y .. v.x",
         "569"},
        {"local r = Rig(); r.tintPointer.level = 3; return r.tint.level", "3"},
        {"return Rig().byValue == Rig().byValue", "false"},
        {"local r = Rig(); return r.byReference == r.byPointer", "true"},
    };
    // Each read asks one class for a field that only the other has, so the error must name the
    // result's own class and not the one read before it.
    const struct {
        const char* code;
        const char* error;
    } errors[] = {
        {"return Rig().byValue.level", "test:1: attempted to access non-readable property 'Anchor.level'"},
        {"return Rig().byPointer.level", "test:1: attempted to access non-readable property 'Anchor.level'"},
        {"return Rig().tint.x", "test:1: attempted to access non-readable property 'Tint.x'"},
    };
    // Starting with the compiler on and returning to it also checks that results survive a switch
    // away and back.
    for (const bool on : {true, false, true}) {
        (void)krlb::setTraceCompiler(L, on);
        const char* const mode = on ? " (compiler on)" : " (compiler off)";
        // A loop, so that the compiler (when on) compiles the reads.
        for (int round = 0; round < 3; ++round) {
            for (const auto& c : cases) {
                // A case ends in return, which Lua allows only at the end of a block, so a
                // function wraps it inside the loop. The case then runs once more to give the
                // compared result: 101 runs a round, 303 over the three rounds of each mode.
                EXPECT_EQ(eval(std::string("for i = 1, 100 do local _ = (function() ") + c.code +
                               " end)() end\n" + c.code),
                          c.result)
                    << c.code << mode;
            }
        }
        // Errors are tried after the loops, when the compiler, if on, has had the chance to
        // compile reads of these getters.
        for (const auto& e : errors) {
            EXPECT_EQ(run(e.code), e.error) << e.code << mode;
        }
    }
}

}  // namespace
