/*
 * Checks the references native code holds to Lua values: which slot each copy owns, how fields are
 * converted when read and written, how tables are iterated, and what a reference does after its VM
 * has closed. Tests create values by script, fetch them with global() and then often remove the
 * script's own name for them, so that only the references keep the values alive. The bound Cell
 * class counts its live instances to make collection visible, and the bound keep function lets a
 * script hand a reference to native code that outlasts the call.
 */
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "krlb/ClassBinder.h"
#include "krlb/Function.h"
#include "krlb/Key.h"
#include "krlb/Ref.h"
#include "tests/krlb/ScriptFixture.h"

namespace {

// Each constructor raises s_alive and the destructor lowers it. Declaring the copy constructor
// suppresses the implicit move, so moved cells are copied and counted as well. Assignment creates
// no object and leaves the count alone.
struct Cell {
    static inline int s_alive = 0;
    float x = 0;
    float y = 0;
    Cell() { ++s_alive; }
    Cell(float x_, float y_) : x(x_), y(y_) { ++s_alive; }
    Cell(const Cell& other) : x(other.x), y(other.y) { ++s_alive; }
    Cell& operator=(const Cell&) = default;
    ~Cell() { --s_alive; }
};

krlb::Ref g_kept;
void keep(const krlb::Ref& r) {
    // Copy assignment gives g_kept a slot of its own, so it does not depend on how long the
    // argument lives.
    g_kept = r;
}

class RefTest : public kr::test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        // The counter is static and would carry over from an earlier test in the same process.
        Cell::s_alive = 0;
        const krlb::Scope root(krlb::globals(L));
        krlb::defineClass<Cell>(root, "Cell")
            .constructor<float, float>()
            .property<&Cell::x>("x")
            .property<&Cell::y>("y");
        root.defStatic("keep", krlb::wrap<&keep>);
    }

    void TearDown() override {
        // g_kept outlives the test, so it is emptied before the base tears down, and no value is
        // carried into the next test.
        g_kept = krlb::Ref();
        ScriptFixture::TearDown();
    }

    krlb::Ref global(const char* name) {
        lua_getglobal(L, name);
        // fromStack leaves the value on the stack, so it is popped here, but only after the
        // reference holds it.
        krlb::Ref r = krlb::Ref::fromStack(L, -1);
        lua_pop(L, 1);
        return r;
    }
};

TEST_F(RefTest, EmptyReferences) {
    const krlb::Ref empty;
    const krlb::Ref copy = empty;
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(copy.ref(), LUA_NOREF);
    EXPECT_TRUE(empty == copy);
    // krlb::Ref(L) makes a new table, so it is not an empty reference.
    EXPECT_FALSE(empty == krlb::Ref(L));
    // An empty reference pushes nil rather than nothing, so the stack grows by one as for other
    // values.
    empty.push(L);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    int n = 0;
    bool b = false;
    krlb::Ref table;
    krlb::Function f;
    EXPECT_FALSE(empty.hasField("x"));
    EXPECT_FALSE(empty.get(n, "x"));
    EXPECT_FALSE(empty.get(b, "x"));
    EXPECT_FALSE(empty.lookupTable(table, "x"));
    EXPECT_FALSE(empty.asFunction(f));
    empty.set("x", 1.0F);  // does nothing
    EXPECT_TRUE(empty.begin() == krlb::Ref::end());
}

TEST_F(RefTest, CopiesHoldTheirOwnSlots) {
    ASSERT_EQ(run("t = { answer = 42 }"), "");
    krlb::Ref copy;
    {
        const krlb::Ref original = global("t");
        copy = original;
        // The copy has a different slot for the same table, so the end of this block releases only
        // the original's.
        EXPECT_NE(copy.ref(), original.ref());
        EXPECT_TRUE(copy == original);
    }
    ASSERT_EQ(run("t = nil"), "");
    // The global is cleared and the original is gone, so the copy's slot alone carries the table
    // through this collection.
    collect();
    int answer = 0;
    EXPECT_TRUE(copy.get(answer, "answer"));
    EXPECT_EQ(answer, 42);

    krlb::Ref& alias = copy;
    // Releasing the old slot before taking the new one would lose the table here.
    copy = alias;  // assigning to itself keeps the value
    EXPECT_TRUE(copy.get(answer, "answer"));

    const krlb::Ref moved = std::move(copy);
    EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(moved.get(answer, "answer"));
}

TEST_F(RefTest, AssignmentReleasesThePreviousValue) {
    ASSERT_EQ(run("c = Cell(1, 2)"), "");
    krlb::Ref r = global("c");
    ASSERT_EQ(run("c = nil"), "");
    collect();
    // The script's name is gone, so r alone keeps the one Cell alive.
    EXPECT_EQ(Cell::s_alive, 1);
    r = krlb::Ref(L);
    // Assignment only drops the reference; the Cell's destructor runs when the collector frees it.
    collect();
    EXPECT_EQ(Cell::s_alive, 0);
}

TEST_F(RefTest, EqualityUsesTheVmsComparison) {
    ASSERT_EQ(run("a = Cell(1, 1); t = {}"), "");
    const krlb::Ref a = global("a");
    const krlb::Ref a2 = global("a");
    const krlb::Ref t = global("t");
    // The two references have separate slots but hold one object, so equality looks at the values
    // and not at the slot numbers.
    EXPECT_TRUE(a == a2);
    EXPECT_TRUE(a != t);
    EXPECT_TRUE(krlb::Ref(L) != krlb::Ref(L));  // two new tables
}

TEST_F(RefTest, IterationVisitsEveryEntry) {
    ASSERT_EQ(run("t = { 10, 20, x = 'y' }; e = {}; n = 5"), "");
    std::map<std::string, std::string> seen;
    const krlb::Ref t = global("t");
    for (auto it = t.begin(); it != krlb::Ref::end(); ++it) {
        it->key().push(L);
        it->value().push(L);
        // luaL_checkstring turns numbers into strings in place, so key 1 becomes "1". It works on
        // pushed copies, which leaves the iterator's own key unchanged.
        seen[luaL_checkstring(L, -2)] = luaL_checkstring(L, -1);
        lua_pop(L, 2);
    }
    EXPECT_EQ(seen, (std::map<std::string, std::string>{{"1", "10"}, {"2", "20"}, {"x", "y"}}));
    EXPECT_TRUE(global("e").begin() == krlb::Ref::end());
    // A value that is not a table iterates like an empty one: begin is already end.
    EXPECT_TRUE(global("n").begin() == krlb::Ref::end());
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(RefTest, TypedFields) {
    ASSERT_EQ(run("t = { i = 3.9, s = '-2.5', b = true, n = 1, sub = {}, f = print, word = 'hi' }"), "");
    const krlb::Ref t = global("t");
    int i = 0;
    float s = 0;
    bool b = false;
    std::string word;
    EXPECT_TRUE(t.get(i, "i"));
    // Fractions are cut toward zero: 3.9 gives 3, and the numeric string '-2.5' gives -2 below,
    // not -3.
    EXPECT_EQ(i, 3);
    EXPECT_TRUE(t.get(i, "s"));
    EXPECT_EQ(i, -2);
    EXPECT_TRUE(t.get(s, "s"));
    EXPECT_EQ(s, -2.5F);
    EXPECT_TRUE(t.get(b, "b"));
    EXPECT_TRUE(b);
    EXPECT_FALSE(t.get(b, "n"));  // only booleans count
    EXPECT_FALSE(t.get(i, "missing"));
    EXPECT_FALSE(t.get(i, "word"));
    EXPECT_TRUE(t.get(word, "word"));
    EXPECT_EQ(word, "hi");
    EXPECT_TRUE(t.hasField("sub"));
    EXPECT_FALSE(t.hasField("missing"));

    krlb::Ref sub;
    EXPECT_TRUE(t.lookupTable(sub, "sub"));
    EXPECT_TRUE(sub.isTable());
    // The field exists but holds a string, and lookupTable accepts only tables.
    EXPECT_FALSE(t.lookupTable(sub, "word"));
    krlb::Function f;
    EXPECT_FALSE(t.asFunction(f));
    krlb::Ref fn;
    ASSERT_TRUE(t.lookupTable(sub, "sub"));
    lua_getglobal(L, "print");
    fn = krlb::Ref::fromStack(L, -1);
    lua_pop(L, 1);
    EXPECT_TRUE(fn.asFunction(f));
    EXPECT_FALSE(f.empty());

    t.set("speed", 2.5F);
    t.set("on", false);
    t.set("name", "cell");
    // The temporary Cell dies at the end of this statement, so the field holds a copy that Lua
    // owns, as _isOwned confirms below.
    t.set("at", Cell(3, 4));
    EXPECT_EQ(eval("return t.speed .. tostring(t.on) .. t.name .. t.at.x .. t.at.y"), "2.5falsecell34");
    EXPECT_EQ(eval("return t.at:_isOwned()"), "true");
    EXPECT_EQ(lua_gettop(L), 0);
}

// Reads by an interned key agree with reads by name, metamethods and their errors included.
TEST_F(RefTest, FieldsReadByInternedKeys) {
    ASSERT_EQ(run("t = { i = 3.9, s = '-2.5', b = true, word = 'hi' } "
                  "m = setmetatable({}, { __index = function(_, k) if k == 'bad' then error('no') end "
                  "return k .. '!' end })"),
              "");
    const krlb::Ref t = global("t");
    const krlb::Ref m = global("m");
    int i = 0;
    double d = 0;
    bool b = false;
    std::string text;
    EXPECT_TRUE(t.get(i, krlb::Key(L, "i")));
    EXPECT_EQ(i, 3);
    EXPECT_TRUE(t.get(d, krlb::Key(L, "s")));
    EXPECT_EQ(d, -2.5);
    EXPECT_TRUE(t.get(b, krlb::Key(L, "b")));
    EXPECT_TRUE(b);
    EXPECT_FALSE(t.get(b, krlb::Key(L, "i")));
    EXPECT_FALSE(t.get(i, krlb::Key(L, "missing")));
    EXPECT_TRUE(t.get(text, krlb::Key(L, "word")));
    EXPECT_EQ(text, "hi");
    EXPECT_TRUE(m.get(text, krlb::Key(L, "x")));
    EXPECT_EQ(text, "x!");
    EXPECT_FALSE(m.get(text, krlb::Key(L, "bad")));
    // Only the raising __index reports an error. The missing field and the wrong type read above
    // simply return false.
    ASSERT_EQ(s_scriptErrors.size(), 1U);
    EXPECT_FALSE(t.get(i, krlb::Key()));

    // Several at once, from a plain table and through a metatable.
    const krlb::Key keys[] = {krlb::Key(L, "i"), krlb::Key(L, "word"), krlb::Key(L, "s"), krlb::Key()};
    float values[] = {7, 7, 7, 7};
    // The flags start as the opposite of the expected result, so each one must be written, for
    // failed reads too. The 7s show that a failed read leaves its value alone.
    bool read[] = {false, true, false, true};
    EXPECT_EQ(t.getNumbers(keys, values, read), 2U);
    EXPECT_EQ(std::vector<float>(values, values + 4), (std::vector<float>{3.9F, 7, -2.5F, 7}));
    EXPECT_EQ(std::vector<bool>(read, read + 4), (std::vector<bool>{true, false, true, false}));
    ASSERT_EQ(run("n = setmetatable({}, { __index = function(_, k) return #k end })"), "");
    // The metamethod returns the key's length: 1 for "i", 4 for "word" and 1 for "s". The empty
    // key reads nothing, which makes three.
    EXPECT_EQ(global("n").getNumbers(keys, values, read), 3U);
    EXPECT_EQ(values[1], 4.0F);
    EXPECT_EQ(krlb::Ref().getNumbers(keys, values, read), 0U);
    // A key of another VM reads nothing.
    lua_State* const other = luaL_newstate();
    EXPECT_FALSE(t.get(i, krlb::Key(other, "i")));
    lua_close(other);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(RefTest, FieldsReadThroughMetamethods) {
    ASSERT_EQ(run("t = setmetatable({}, { __index = function(_, k) return k .. '!' end })"), "");
    std::string text;
    EXPECT_TRUE(global("t").get(text, "x"));
    EXPECT_EQ(text, "x!");
}

// A reference taken while a coroutine runs belongs to the main thread, so it outlives the
// coroutine.
TEST_F(RefTest, ReferencesMadeInCoroutinesOutliveThem) {
    (void)krlb::globals(L);
    ASSERT_EQ(run("local co = coroutine.create(function() keep({ v = 7 }) end); coroutine.resume(co)"), "");
    collect();
    collect();
    // The coroutine is unreachable once the chunk ends. A reference that had stored the
    // coroutine's own state would be left with a dangling pointer after the collections.
    EXPECT_EQ(g_kept.state(), L);
    int v = 0;
    EXPECT_TRUE(g_kept.get(v, "v"));
    EXPECT_EQ(v, 7);
}

TEST_F(RefTest, GlobalsIsTheGlobalTable) {
    ASSERT_EQ(run("g = 12"), "");
    int g = 0;
    EXPECT_TRUE(krlb::globals(L).get(g, "g"));
    EXPECT_EQ(g, 12);
    // Two separately made references agree because both hold the one table that _G names.
    EXPECT_TRUE(krlb::globals(L) == global("_G"));
}

// Native code may hold references longer than the VM lives (the engine's destroy closes it); once
// it is closed they read as empty, and using or dropping them touches nothing of the VM.
TEST_F(RefTest, ReferencesKeptPastTheVmsCloseAreReleasedSafely) {
    for (const bool explicitly : {true, false}) {
        SCOPED_TRACE(explicitly ? "krlb::closeState" : "lua_close");
        // The first pass closes the VM and clears L, so the second opens a plain one. It lacks
        // Cell and keep, which this test does not use.
        if (L == nullptr) {
            L = luaL_newstate();
            luaL_openlibs(L);
        }
        ASSERT_EQ(run("t = { answer = 42 } f = function() end"), "");
        krlb::Ref table = global("t");
        const krlb::Ref copy = table;
        lua_getglobal(L, "f");
        const krlb::Function f = krlb::Function::fromStack(L, -1);
        lua_pop(L, 1);
        // Taken while the VM is open, so the iterator stands on the answer entry when the VM
        // closes.
        krlb::Ref::iterator entry = table.begin();
        if (explicitly) {
            krlb::closeState(L);
            // Clearing L marks the VM as gone, which the check at the top of the next pass relies
            // on.
            L = nullptr;
        } else {
            closeState();
        }

        EXPECT_TRUE(table.empty());
        EXPECT_EQ(copy.state(), nullptr);
        EXPECT_FALSE(f());
        int answer = 0;
        EXPECT_FALSE(copy.get(answer, "answer"));
        // Both now read as empty, and empty references compare equal.
        EXPECT_TRUE(table == copy);
        table = copy;
        krlb::Ref moved = std::move(table);
        EXPECT_TRUE(moved.empty());
        // Stepping has to end the iteration without asking the closed VM for the next entry.
        ++entry;
        EXPECT_TRUE(entry == krlb::Ref::end());

        // A reference of the old VM pushes nil onto a live one.
        lua_State* const other = luaL_newstate();
        copy.push(other);
        EXPECT_TRUE(lua_isnil(other, -1));
        lua_close(other);
    }
}

}  // namespace
