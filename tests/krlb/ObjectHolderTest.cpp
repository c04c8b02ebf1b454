#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>

#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

#include "engine/core/LifeTracked.h"
#include "krlb/ClassBinder.h"
#include "krlb/ObjectHolder.h"
#include "krlb/Stack.h"
#include "tests/krlb/ScriptFixture.h"

namespace {

using krlb::detail::classRecord;

// Counts live instances, so tests can see exactly when the collector frees one.
struct Tracked {
    static inline int s_alive = 0;
    static inline int s_destroyed = 0;
    int value = 0;
    Tracked() { ++s_alive; }
    explicit Tracked(int v) : value(v) { ++s_alive; }
    Tracked(const Tracked& other) : value(other.value) { ++s_alive; }
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() {
        --s_alive;
        ++s_destroyed;
    }
    [[nodiscard]] int get() const { return value; }
    void bump() { ++value; }
};

struct Unrelated {
    int x = 0;
};

struct NeverBound {
    static inline int s_destroyed = 0;
    ~NeverBound() { ++s_destroyed; }
};

Tracked g_shared(100);

// Native code that keeps a pointer: it takes the object over from the script.
Tracked* g_kept = nullptr;
int take(lua_State* L) {
    if (!krlb::detail::isInstanceOf(L, 1, &classRecord<Tracked>())) {
        krlb::argumentError(L, 1, "Tracked");
    }
    g_kept = static_cast<Tracked*>(krlb::detail::releaseObject(L, 1));
    return 0;
}

const Tracked* sharedConst() {
    return &g_shared;
}
Tracked* sharedMutable() {
    return &g_shared;
}
boost::shared_ptr<Tracked> makeShared(int v) {
    return boost::shared_ptr<Tracked>(new Tracked(v));
}
std::shared_ptr<Tracked> makeStdShared(int v) {
    return std::make_shared<Tracked>(v);
}
Tracked* nothing() {
    return nullptr;
}

class ObjectHolderTest : public kr::test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        Tracked::s_alive = 0;
        Tracked::s_destroyed = 0;
        g_kept = nullptr;
        const krlb::Scope root(krlb::globals(L));
        auto tracked = krlb::defineClass<Tracked>(root, "Tracked");
        tracked.constructor(krlb::overloads<krlb::Ctor<Tracked>, krlb::Ctor<Tracked, int>>)
            .method<&Tracked::get>("get")
            .method<&Tracked::bump>("bump")
            .property<&Tracked::value>("value");
        auto unrelated = krlb::defineClass<Unrelated>(root, "Unrelated");
        unrelated.constructor<>();
        root.defStatic("take", &take);
        root.defStatic("sharedConst", krlb::wrap<&sharedConst>);
        root.defStatic("sharedMutable", krlb::wrap<&sharedMutable>);
        root.defStatic("makeShared", krlb::wrap<&makeShared>);
        root.defStatic("makeStdShared", krlb::wrap<&makeStdShared>);
        root.defStatic("nothing", krlb::wrap<&nothing>);
    }

    void TearDown() override {
        delete g_kept;
        g_kept = nullptr;
        ScriptFixture::TearDown();
    }
};

TEST_F(ObjectHolderTest, AnOwnedObjectIsDestroyedOnceWhenCollected) {
    ASSERT_EQ(run("local a = Tracked(1); local b = a; a = nil; keep = b"), "");
    collect();
    EXPECT_EQ(Tracked::s_alive, 1);  // still reachable through `keep`
    ASSERT_EQ(run("keep = nil"), "");
    collect();
    collect();
    EXPECT_EQ(Tracked::s_alive, 0);
    EXPECT_EQ(Tracked::s_destroyed, 1);
}

TEST_F(ObjectHolderTest, AReleasedObjectIsNeverDestroyed) {
    ASSERT_EQ(run("local t = Tracked(5); take(t); assert(not t:_isOwned())"), "");
    collect();
    closeState();
    EXPECT_EQ(Tracked::s_destroyed, 0);
    ASSERT_NE(g_kept, nullptr);
    EXPECT_EQ(g_kept->value, 5);
}

TEST_F(ObjectHolderTest, ClosingTheStateDestroysWhatIsStillOwned) {
    ASSERT_EQ(run("keep = { Tracked(), Tracked() }"), "");
    EXPECT_EQ(Tracked::s_alive, 2);
    closeState();
    EXPECT_EQ(Tracked::s_alive, 0);
}

// A pointer that owns nothing and carries no life is its class's tag and the pointer.
TEST_F(ObjectHolderTest, APlainPointerIsCompact) {
    for (const char* code : {"return sharedMutable()", "return sharedConst()"}) {
        ASSERT_EQ(luaL_loadstring(L, code), 0);
        ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << code;
        EXPECT_EQ(lua_objlen(L, -1), sizeof(krlb::detail::HolderTag) + sizeof(void*)) << code;
        EXPECT_EQ(krlb::detail::toObject(L, -1), &g_shared) << code;
        EXPECT_EQ(krlb::detail::releaseObject(L, -1), &g_shared) << code;
        EXPECT_EQ(eval(std::string(code) + ":_isOwned()"), "false") << code;
        lua_pop(L, 1);
    }
}

TEST_F(ObjectHolderTest, ObjectsNativeCodeOwnsAreNeverFreed) {
    ASSERT_EQ(run("for i = 1, 10 do local t = sharedMutable(); t:bump() end"), "");
    collect();
    closeState();
    EXPECT_EQ(g_shared.value, 110);
    EXPECT_EQ(Tracked::s_destroyed, 0);
    g_shared.value = 100;
}

// Values that need no finaliser have a metatable of their own; an operator bound after they were
// made reaches them as it reaches every other value of the class, and scripts still cannot reach
// the collector's entry through them.
TEST_F(ObjectHolderTest, ValuesWithoutAFinaliserFollowTheirClass) {
    ASSERT_EQ(run("pointer = sharedMutable()"), "");
    krlb::defineClass<Tracked>(krlb::Scope(krlb::globals(L)), "Tracked").method<&Tracked::get>("__len");
    EXPECT_EQ(eval("return #pointer"), "100");
    EXPECT_EQ(eval("return #sharedMutable()"), "100");
    EXPECT_EQ(run("return pointer.__gc"), "test:1: attempted to access non-readable property 'Tracked.__gc'");
    EXPECT_EQ(eval("return pointer == sharedMutable() and pointer == sharedConst()"), "true");
}

TEST_F(ObjectHolderTest, ConstViewsRefuseNonConstOperations) {
    EXPECT_EQ(eval("return sharedConst():get()"), "100");
    EXPECT_EQ(eval("return sharedConst().value"), "100");
    EXPECT_EQ(eval("return sharedConst():_isConst()"), "true");
    EXPECT_EQ(eval("return sharedMutable():_isConst()"), "false");
    EXPECT_EQ(run("sharedConst():bump()"),
              "test:1: bad argument 1.000000 to 'Tracked::bump' (Tracked expected, got const Tracked)");
    EXPECT_EQ(run("sharedConst().value = 3"),
              "test:1: bad argument 1.000000 to 'Tracked.value' (Tracked expected, got const Tracked)");
    EXPECT_EQ(g_shared.value, 100);
}

TEST_F(ObjectHolderTest, OwnershipAndWrapperMarks) {
    const struct {
        const char* make;
        const char* owned;
        const char* wrapped;
    } cases[] = {
        {"Tracked()", "true", "false"},
        {"sharedMutable()", "false", "false"},
        {"makeShared(1)", "false", "true"},
        {"makeStdShared(1)", "false", "true"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(eval(std::string("return ") + c.make + ":_isOwned()"), c.owned) << c.make;
        EXPECT_EQ(eval(std::string("return ") + c.make + ":_isWrapped()"), c.wrapped) << c.make;
    }
    EXPECT_EQ(eval("return nothing()"), "nil");
}

TEST_F(ObjectHolderTest, SharedHoldersReleaseTheirCopyWhenCollected) {
    ASSERT_EQ(run("local a = makeShared(1); local b = makeStdShared(2); assert(a:get() + b:get() == 3)"), "");
    EXPECT_EQ(Tracked::s_alive, 2);
    collect();
    EXPECT_EQ(Tracked::s_alive, 0);
}

TEST_F(ObjectHolderTest, EqualityIsNativeIdentity) {
    EXPECT_EQ(eval("return sharedMutable() == sharedMutable()"), "true");
    EXPECT_EQ(eval("return sharedMutable() == sharedConst()"), "true");  // a const view of the same object
    EXPECT_EQ(eval("return Tracked(1) == Tracked(1)"), "false");
    EXPECT_EQ(eval("local t = Tracked(); return t == t"), "true");
    EXPECT_EQ(eval("return Tracked() == Unrelated()"), "false");
    EXPECT_EQ(eval("return Tracked() == 1"), "false");  // the VM compares different kinds itself
    EXPECT_EQ(run("local t = Tracked(); local r = t.__eq(t, 5)"),
              "test:1: bad argument 2.000000 to 'ClassMetatable::eq' (Tracked expected, got number)");
    EXPECT_EQ(run("local t = Tracked(); local r = t.__eq(t)"),
              "test:1: bad argument 2.000000 to 'ClassMetatable::eq' (Tracked expected, got no value)");
}

TEST_F(ObjectHolderTest, TypeNames) {
    lua_pushnumber(L, 1);
    ASSERT_EQ(run("v = { Tracked(), sharedConst(), makeShared(1), newproxy(true) }"), "");
    lua_getglobal(L, "v");
    for (int i = 1; i <= 4; ++i) {
        lua_rawgeti(L, 2, i);
    }
    lua_pushnil(L);
    lua_pushcfunction(L, &take);
    lua_pushlightuserdata(L, &g_shared);
    const std::vector<std::string> expected = {
        "number",   "table", "Tracked",  "const Tracked", "unknown_wrapped_ptr<Tracked>",
        "userdata", "nil",   "function", "userdata",      "no value"};
    for (int i = 1; i <= static_cast<int>(expected.size()); ++i) {
        EXPECT_EQ(krlb::detail::typeName(L, i), expected[static_cast<std::size_t>(i - 1)]) << i;
    }
}

TEST_F(ObjectHolderTest, InstanceTests) {
    ASSERT_EQ(run("v = { Tracked(), sharedConst(), makeShared(1), Unrelated(), newproxy(), 'x' }"), "");
    lua_getglobal(L, "v");
    for (int i = 1; i <= 6; ++i) {
        lua_rawgeti(L, 1, i);
    }
    lua_pushlightuserdata(L, &g_shared);  // points at an object, but is not an object value
    auto* const record = &classRecord<Tracked>();
    struct Row {
        int index;
        bool exactly, instance, constInstance, wrapped;
    };
    const Row rows[] = {
        {2, true, true, true, false},    {3, true, false, true, false},   {4, true, true, true, true},
        {5, false, false, false, false}, {6, false, false, false, false}, {7, false, false, false, false},
        {8, false, false, false, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(krlb::detail::isExactly(L, r.index, record), r.exactly) << r.index;
        EXPECT_EQ(krlb::detail::isInstanceOf(L, r.index, record), r.instance) << r.index;
        EXPECT_EQ(krlb::detail::isConstInstanceOf(L, r.index, record), r.constInstance) << r.index;
        EXPECT_EQ(krlb::detail::isWrappedInstanceOf(L, r.index, record, krlb::detail::kBoostSharedKind),
                  r.wrapped)
            << r.index;
    }
    EXPECT_EQ(krlb::detail::toObject(L, 8), nullptr);
    EXPECT_EQ(krlb::detail::toObject(L, 3), &g_shared);
}

// Whatever a script passes where an object is expected, native code never reads it as one.
TEST_F(ObjectHolderTest, NonObjectsNeverReachNativeCode) {
    lua_pushlightuserdata(L, &g_shared);
    lua_setglobal(L, "light");
    const struct {
        const char* self;
        const char* got;
    } cases[] = {
        {"5", "number"},
        {"{}", "table"},
        {"newproxy(true)", "userdata"},
        {"light", "userdata"},
        {"string.rep('x', 40)", "string"},
        {"Unrelated()", "Unrelated"},
        {"nil", "nil"},
    };
    for (const auto& c : cases) {
        const std::string viaMethod =
            run(std::string("local f = Tracked().get; local r = f(") + c.self + ")");
        EXPECT_EQ(viaMethod,
                  std::string("test:1: bad argument 1.000000 to 'Tracked::get' (Tracked expected, got ") +
                      c.got + ")");
        const std::string viaIndex =
            run(std::string("local i = Tracked().__index; return i(") + c.self + ", 'value')");
        EXPECT_NE(viaIndex.find("bad argument 1.000000 to 'Tracked.value' (Tracked expected"),
                  std::string::npos)
            << viaIndex;
        if (std::string(c.got) != "Unrelated") {  // any object value answers _isConst
            EXPECT_NE(run(std::string("local f = Tracked()._isConst; return f(") + c.self + ")"), "");
        }
    }
}

TEST_F(ObjectHolderTest, TheCollectorEntryAndPropertyTablesAreHidden) {
    for (const char* key : {"__gc", "__accessors", "__modifiers"}) {
        EXPECT_EQ(run(std::string("return Tracked().") + key),
                  std::string("test:1: attempted to access non-readable property 'Tracked.") + key + "'");
    }
    EXPECT_EQ(eval("return type(Tracked().__index)"), "function");
    EXPECT_EQ(eval("return Tracked().__metatable"), "false");
}

TEST_F(ObjectHolderTest, AnObjectOfAClassThisStateLacksIsFreedAndShownAsNil) {
    krlb::push(L, std::make_unique<NeverBound>());
    EXPECT_TRUE(lua_isnil(L, -1));
    EXPECT_EQ(NeverBound::s_destroyed, 1);
    krlb::detail::pushObject(L, nullptr, &classRecord<Tracked>(), &krlb::detail::identityGet, nullptr, false,
                             0);
    EXPECT_TRUE(lua_isnil(L, -1));
}

// Objects that native code may destroy while scripts still hold them.
struct Part {
    float x = 3;
};

struct Mortal : engine::LifeTracked {
    static inline int s_destroyed = 0;
    int value = 7;
    Part part;
    Mortal() = default;
    Mortal(const Mortal&) = delete;
    Mortal& operator=(const Mortal&) = delete;
    ~Mortal() { ++s_destroyed; }
    [[nodiscard]] int get() const { return value; }
    [[nodiscard]] const Part& getPart() const { return part; }
};

// An engine class seen by scripts only as engine::class_base.
class Ghost : public engine::class_base, public engine::LifeTracked {
    KR_CLASS(Ghost, engine::class_base)
};

}  // namespace

KR_CLASS_IMPL(Ghost, engine::class_base, "test::Ghost")

namespace {

std::unique_ptr<Mortal> g_mortal;
Mortal* adopt(lua_State* L) {
    if (!krlb::detail::isInstanceOf(L, 1, &classRecord<Mortal>())) {
        krlb::argumentError(L, 1, "Mortal");
    }
    g_mortal.reset(static_cast<Mortal*>(krlb::detail::releaseObject(L, 1)));
    return g_mortal.get();
}
int adoptEntry(lua_State* L) {
    (void)adopt(L);
    return 0;
}

class ObjectLife : public kr::test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        Mortal::s_destroyed = 0;
        const krlb::Scope root(krlb::globals(L));
        krlb::defineClass<Part>(root, "Part").property<&Part::x>("x");
        krlb::defineClass<Mortal>(root, "Mortal")
            .constructor<>()
            .method<&Mortal::get>("get")
            .readOnly<&Mortal::getPart>("part")
            .property<&Mortal::value>("value");
        (void)krlb::ClassBinder<Ghost>(L, "Ghost");
        root.defStatic("adopt", &adoptEntry);
    }

    void TearDown() override {
        ScriptFixture::TearDown();
        g_mortal.reset();
    }

    // Runs `code` in a protected call of the script's own and gives its error message.
    std::string failure(const std::string& code) {
        return eval("local ok, e = pcall(function() " + code + " end) return ok and 'no error' or e");
    }

    void hold(const char* name, Mortal* mortal) {
        krlb::push(L, mortal);
        lua_setglobal(L, name);
    }
};

TEST_F(ObjectLife, AValueOfADestroyedObjectReadsAsDestroyedAndEveryUseIsAnError) {
    auto mortal = std::make_unique<Mortal>();
    Mortal other;
    hold("m", mortal.get());
    hold("again", mortal.get());
    hold("other", &other);
    ASSERT_EQ(run("part = m.part"), "");  // storage inside the object goes with it
    EXPECT_EQ(eval("return m:get() + part.x"), "10");
    mortal.reset();

    const struct {
        const char* code;
        const char* expected;
    } uses[] = {
        {"return m:get()", "bad argument 1.000000 to 'Mortal::get' (Mortal expected, got destroyed Mortal)"},
        {"return m.value", "(Mortal expected, got destroyed Mortal)"},
        {"m.value = 1", "(Mortal expected, got destroyed Mortal)"},
        {"return part.x", "(Part expected, got destroyed Part)"},
        {"adopt(m)", "(Mortal expected, got destroyed Mortal)"},
    };
    for (const auto& use : uses) {
        EXPECT_NE(failure(use.code).find(use.expected), std::string::npos)
            << use.code << ": " << failure(use.code);
    }
    EXPECT_EQ(eval("return m:_isDestroyed()"), "true");
    EXPECT_EQ(eval("return other:_isDestroyed()"), "false");
    EXPECT_EQ(eval("return m == again"), "true");
    EXPECT_EQ(eval("return m == other"), "false");
    ASSERT_EQ(run("m = nil part = nil again = nil"), "");
    collect();
    EXPECT_EQ(Mortal::s_destroyed, 1);  // nothing freed twice
}

TEST_F(ObjectLife, AnObjectScriptsMadeAndNativeCodeTookIsNotFreedAgainByTheScript) {
    ASSERT_EQ(run("made = Mortal() adopt(made)"), "");
    EXPECT_EQ(eval("return made:get()"), "7");
    g_mortal.reset();
    EXPECT_NE(failure("return made:get()").find("got destroyed Mortal"), std::string::npos);
    ASSERT_EQ(run("made = nil"), "");
    collect();
    closeState();
    EXPECT_EQ(Mortal::s_destroyed, 1);
}

TEST_F(ObjectLife, AnObjectSeenOnlyThroughTheRootClassIsWatchedToo) {
    auto ghost = std::make_unique<Ghost>();
    krlb::push(L, static_cast<engine::class_base*>(ghost.get()));
    lua_setglobal(L, "g");
    ASSERT_EQ(run("cast = Ghost.fast_cast(g)"), "");
    EXPECT_EQ(eval("return cast == g"), "true");
    ghost.reset();
    EXPECT_EQ(eval("return g:_isDestroyed() and cast:_isDestroyed()"), "true");
    EXPECT_NE(
        failure("return Ghost.fast_cast(g)").find("no matching overloaded function for 'fast_cast(destroyed"),
        std::string::npos)
        << failure("return Ghost.fast_cast(g)");
}

// One value per tracked object and view for as long as scripts hold it: asking again costs no new
// value. A new object (even at a freed one's address) gets a value of its own.
TEST_F(ObjectLife, AskingForATrackedObjectAgainGivesItsValue) {
    auto mortal = std::make_unique<Mortal>();
    hold("m", mortal.get());
    hold("again", mortal.get());
    krlb::push(L, static_cast<const Mortal*>(mortal.get()));
    lua_setglobal(L, "view");
    EXPECT_EQ(eval("return rawequal(m, again)"), "true");
    EXPECT_EQ(eval("return rawequal(m, view) or view:_isConst() == false"), "false");
    EXPECT_EQ(eval("return m == view"), "true");
    mortal.reset();
    EXPECT_EQ(eval("return m:_isDestroyed() and view:_isDestroyed()"), "true");
    for (int i = 0; i < 4; ++i) {
        auto next = std::make_unique<Mortal>();
        next->value = i;
        hold("fresh", next.get());
        EXPECT_EQ(eval("return fresh:get()"), std::to_string(i));
        EXPECT_EQ(eval("return rawequal(fresh, m) or m == fresh"), "false");
        ASSERT_EQ(run("fresh = nil"), "");
        collect();
    }
    ASSERT_EQ(run("m = nil again = nil view = nil"), "");
    collect();
    closeState();
    EXPECT_EQ(Mortal::s_destroyed, 5);
}

// An object handed to the VM is still one value: the value that scripts hold already takes it over,
// a later push of the object gives the owning value, and native code can take it back once.
TEST_F(ObjectLife, AnObjectHandedOverKeepsItsOneValueAndCanBeTakenBack) {
    auto* const mortal = new Mortal();
    hold("m", mortal);
    krlb::push(L, std::unique_ptr<Mortal>(mortal));
    lua_setglobal(L, "owner");
    hold("again", mortal);
    ASSERT_EQ(run("made = Mortal()"), "");
    lua_getglobal(L, "made");
    Mortal* const made = &krlb::check<Mortal&>(L, -1);
    lua_pop(L, 1);
    hold("madeAgain", made);
    EXPECT_EQ(eval("return tostring(rawequal(m, owner) and rawequal(m, again)) .. tostring(m:_isOwned()) .. "
                   "tostring(rawequal(made, madeAgain))"),
              "truetruetrue");

    lua_getglobal(L, "m");
    EXPECT_TRUE(krlb::owns(L, -1));
    std::unique_ptr<Mortal> back = krlb::takeOwnership<Mortal>(L, -1);
    EXPECT_EQ(back.get(), mortal);
    EXPECT_FALSE(krlb::owns(L, -1));
    EXPECT_EQ(krlb::takeOwnership<Mortal>(L, -1), nullptr) << "once only";
    lua_pop(L, 1);
    EXPECT_EQ(eval("return m:get()"), "7") << "the value still shows the object";
    back.reset();
    EXPECT_EQ(eval("return m:_isDestroyed()"), "true");
    ASSERT_EQ(run("m = nil owner = nil again = nil made = nil madeAgain = nil"), "");
    collect();
    EXPECT_EQ(Mortal::s_destroyed, 2) << "each deleted once, by one owner";
}

// Native code takes over only what a value owns and can give up, as the class it is deleted as.
TEST_F(ObjectLife, TakingOwnershipRefusesWhatTheValueCannotGive) {
    Mortal kept;
    hold("borrowed", &kept);
    krlb::push(L, static_cast<const Mortal*>(&kept));
    lua_setglobal(L, "view");
    krlb::push(L, Part{});
    lua_setglobal(L, "part");
    ASSERT_EQ(run("member = Mortal().part; mortal = Mortal(); gone = Mortal()"), "");
    lua_getglobal(L, "gone");
    krlb::takeOwnership<Mortal>(L, -1).reset();
    lua_pop(L, 1);
    for (const char* name : {"borrowed", "view", "part", "member", "gone", "nothing"}) {
        lua_getglobal(L, name);
        EXPECT_FALSE(krlb::owns(L, -1)) << name;
        EXPECT_EQ(krlb::takeOwnership<Mortal>(L, -1), nullptr) << name;
        lua_pop(L, 1);
    }
    lua_getglobal(L, "part");
    EXPECT_FALSE(krlb::owns(L, -1)) << "a value type lives in its value";
    EXPECT_EQ(krlb::takeOwnership<Part>(L, -1), nullptr);
    lua_pop(L, 1);
    lua_getglobal(L, "mortal");
    EXPECT_EQ(krlb::takeOwnership<Part>(L, -1), nullptr) << "another class";
    EXPECT_TRUE(krlb::owns(L, -1));
    lua_pop(L, 1);
}

// A VM that runs out of memory while it makes the value deletes what it was handed: nothing leaks,
// and nothing is deleted twice.
TEST(ObjectHolderMemory, AnObjectHandedOverIsDeletedWhenItsValueCannotBeMade) {
    struct Heap {
        bool full = false;
        static void* allocate(void* self, void* block, std::size_t /*old*/, std::size_t size) {
            if (size == 0) {
                std::free(block);
                return nullptr;
            }
            return static_cast<Heap*>(self)->full ? nullptr : std::realloc(block, size);
        }
    } heap;
    lua_State* const L = lua_newstate(&Heap::allocate, &heap);
    ASSERT_NE(L, nullptr) << "a VM on an allocator of ours";
    krlb::anchorMainState(L);
    krlb::defineClass<Mortal>(krlb::Scope(krlb::globals(L)), "Mortal");
    Mortal warm;
    krlb::push(L, &warm);
    lua_pop(L, 1);
    Mortal::s_destroyed = 0;
    static Heap* s_heap = nullptr;
    s_heap = &heap;
    lua_pushcfunction(L, [](lua_State* S) {
        s_heap->full = true;
        krlb::push(S, std::make_unique<Mortal>());
        return 1;
    });
    EXPECT_EQ(lua_pcall(L, 0, 1, 0), LUA_ERRMEM);
    heap.full = false;
    EXPECT_EQ(Mortal::s_destroyed, 1);
    krlb::closeState(L);
    EXPECT_EQ(Mortal::s_destroyed, 1);
}

}  // namespace

namespace {

// Trivially destructible value types: their results are compact values.
struct Point {
    float x = 0;
    float y = 0;
    Point() = default;
    Point(float x_, float y_) : x(x_), y(y_) {}
    [[nodiscard]] float sum() const { return x + y; }
    void scale(float k) {
        x *= k;
        y *= k;
    }
};

struct Segment {
    Point from;
    Point to;
    [[nodiscard]] const Point& end() const { return to; }
};

struct Tinted : Point {
    float tint = 0.5F;
};

static_assert(std::is_trivially_destructible_v<Segment> && std::is_trivially_destructible_v<Tinted>);

Point makePoint(float x, float y) {
    return {x, y};
}
Segment makeSegment(float a, float b) {
    return {{a, a}, {b, b}};
}
Tinted makeTinted(float x) {
    Tinted t;
    t.x = x;
    t.y = x;
    return t;
}
float byValue(Point p) {
    return p.x * 10 + p.y;
}

// Bound in each test that needs it, after functions returning it exist.
struct Late {
    float v = 0;
    [[nodiscard]] float twice() const { return v * 2; }
};
Late makeLate(float v) {
    return {v};
}
Late g_late;
Late* lateObject(bool none) {
    return none ? nullptr : &g_late;
}
const Late* constLate() {
    return &g_late;
}
void growLate(Late& late) {
    late.v += 1;
}
float byConstRef(const Point& p) {
    return p.x * 10 + p.y;
}
void byRef(Point& p) {
    p.x += 1;
}
float byPointer(const Point* p) {
    return p == nullptr ? -1 : p->x;
}
float segmentLength(const Segment& s) {
    return s.to.x - s.from.x;
}

class CompactValues : public kr::test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        const krlb::Scope root(krlb::globals(L));
        krlb::defineClass<Point>(root, "Point")
            .constructor(krlb::overloads<krlb::Ctor<Point>, krlb::Ctor<Point, float, float>>)
            .method<&Point::sum>("sum")
            .method<&Point::scale>("scale")
            .property<&Point::x>("x")
            .property<&Point::y>("y");
        krlb::defineClass<Segment>(root, "Segment")
            .method<&Segment::end>("finish")
            .property<&Segment::from>("from");
        krlb::defineClass<Tinted, Point>(root, "Tinted").property<&Tinted::tint>("tint");
        root.defStatic("makePoint", krlb::wrap<&makePoint>);
        root.defStatic("makeSegment", krlb::wrap<&makeSegment>);
        root.defStatic("makeTinted", krlb::wrap<&makeTinted>);
        root.defStatic("byValue", krlb::wrap<&byValue>);
        root.defStatic("byConstRef", krlb::wrap<&byConstRef>);
        root.defStatic("byRef", krlb::wrap<&byRef>);
        root.defStatic("byPointer", krlb::wrap<&byPointer>);
        root.defStatic("segmentLength", krlb::wrap<&segmentLength>);
    }
};

// Results and values that scripts construct alike.
TEST_F(CompactValues, AValueHoldsOnlyItsTagAndItself) {
    for (const char* code : {"return makePoint(1, 2)", "return Point(1, 2)"}) {
        ASSERT_EQ(luaL_loadstring(L, code), 0);
        ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << code;
        EXPECT_EQ(lua_objlen(L, -1), sizeof(krlb::detail::HolderTag) + sizeof(Point)) << code;
        const krlb::detail::HeldObject held = krlb::detail::heldAt(L, -1);
        EXPECT_EQ(held.record, &classRecord<Point>()) << code;
        EXPECT_EQ(held.holder, nullptr) << code;
        EXPECT_EQ(held.life(), nullptr) << code;
        EXPECT_EQ(static_cast<const Point*>(held.object)->y, 2) << code;
        EXPECT_EQ(krlb::detail::releaseObject(L, -1), nullptr) << code;  // its storage is the userdata's
        ASSERT_NE(lua_getmetatable(L, -1), 0);
        lua_getfield(L, -1, "__gc");
        EXPECT_TRUE(lua_isnil(L, -1)) << code;
        lua_pop(L, 3);
    }
    EXPECT_EQ(eval("local p = Point(); p.x = 4; return p:sum() + Point(1, 2):sum()"), "7");
}

TEST_F(CompactValues, BehaveAsEveryOtherValueOfTheirClass) {
    const struct {
        const char* code;
        const char* expected;
    } cases[] = {
        {"makePoint(1, 2):sum()", "3"},
        {"(function() local p = makePoint(1, 2); p:scale(3); return p.x + p.y end)()", "9"},
        {"(function() local p = makePoint(1, 2); p.y = 7; return p.y end)()", "7"},
        {"makePoint(1, 2):_isDestroyed()", "false"},
        {"makePoint(1, 2):_isOwned()", "true"},
        {"makePoint(1, 2):_isConst()", "false"},
        {"makePoint(1, 2):_isWrapped()", "false"},
        {"byValue(makePoint(3, 4))", "34"},
        {"byConstRef(makePoint(3, 4))", "34"},
        {"byPointer(makePoint(3, 4))", "3"},
        {"(function() local p = makePoint(3, 4); byRef(p); byRef(p); return p.x end)()", "5"},
        {"(function() local p = makePoint(1, 1); return p == p end)()", "true"},
        {"makePoint(1, 1) == makePoint(1, 1)", "false"},
        {"makeSegment(1, 4).from.x + makeSegment(1, 4):finish().y", "5"},
        {"segmentLength(makeSegment(1, 4))", "3"},
        // A compact value of a derived class is a value of its base.
        {"makeTinted(2):sum() + makeTinted(2).tint", "4.5"},
        {"byConstRef(makeTinted(2))", "22"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(eval(std::string("return ") + c.code), c.expected) << c.code;
    }
}

TEST_F(CompactValues, TypeChecksStillRefuseOtherClasses) {
    const struct {
        const char* code;
        const char* expected;
    } cases[] = {
        {"segmentLength(makePoint(1, 2))",
         "bad argument 1.000000 to 'segmentLength' (Segment expected, got Point)"},
        {"byConstRef(makeSegment(1, 2))",
         "bad argument 1.000000 to 'byConstRef' (Point expected, got Segment)"},
        {"makeSegment(1, 2).finish(makePoint(1, 2))",
         "bad argument 1.000000 to 'Segment::finish' (Segment expected, got Point)"},
        {"local t = makeTinted(1).tint; local f = makeTinted(1).__index; return f(makePoint(1, 2), 'tint')",
         "bad argument 1.000000 to 'Tinted.tint' (Tinted expected, got Point)"},
        {"local sum = makePoint(1, 2).sum; return sum(makeSegment(1, 2))",
         "bad argument 1.000000 to 'Point::sum' (Point expected, got Segment)"},
    };
    for (const auto& c : cases) {
        const std::string error = run(c.code);
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.code << ": " << error;
    }
}

// A reference into a compact value keeps the value alive, as it does for any other owner.
TEST_F(CompactValues, AReferenceIntoOneKeepsItAlive) {
    ASSERT_EQ(run("finish = makeSegment(1, 6):finish(); from = makeSegment(2, 6).from"), "");
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(run("for i = 1, 100 do makeSegment(i, i) end"), "");
        collect();
    }
    EXPECT_EQ(eval("return finish.x + from.y"), "8");
}

// Only a userdata the binding made reads as a compact value: native code's own userdata with the
// compact mark but an unknown id, or too short for its class, is no object.
TEST_F(CompactValues, ForeignUserdataWithTheMarkIsNoObject) {
    ASSERT_EQ(run("keep = makePoint(1, 2)"), "");
    const std::uint32_t id = classRecord<Point>().compactId.load();
    ASSERT_NE(id, 0U);
    const struct {
        std::uint32_t id;
        std::size_t length;
    } cases[] = {
        {0, 16},           {krlb::detail::kCompactClasses - 1, 16},
        {0xffffffffU, 16}, {id, sizeof(krlb::detail::HolderTag)},
        {id, 12},
    };
    for (const auto& c : cases) {
        auto* const tag = static_cast<krlb::detail::HolderTag*>(lua_newuserdata(L, c.length));
        *tag = krlb::detail::HolderTag{krlb::detail::kCompactMark, c.id};
        EXPECT_FALSE(krlb::detail::storedAt(L, -1).isObject()) << c.id << " " << c.length;
        EXPECT_EQ(krlb::detail::typeName(L, -1), "userdata") << c.id << " " << c.length;
        lua_setglobal(L, "foreign");
        EXPECT_NE(run("byConstRef(foreign)").find("(Point expected, got userdata)"), std::string::npos);
    }
}

// A bound function defined once its result's class is bound keeps that class's metatable from the
// start; one defined earlier, or a closure made without the binding's upvalues, finds it when it
// makes a value. Every such value follows its class's later entries alike.
TEST_F(CompactValues, AResultFindsItsClassHoweverItsFunctionWasMade) {
    const krlb::Scope root(krlb::globals(L));
    root.defStatic("early", krlb::wrap<&makeLate>);
    EXPECT_EQ(eval("return early(1)"), "nil");  // no class of it in this VM yet
    lua_pushcfunction(L, krlb::wrap<&makeLate>);
    lua_setglobal(L, "bare");
    lua_pushliteral(L, "an upvalue of its own");
    lua_pushcclosure(L, krlb::wrap<&makeLate>, 1);
    lua_setglobal(L, "own");
    krlb::defineClass<Late>(root, "Late").property<&Late::v>("v");
    root.defStatic("late", krlb::wrap<&makeLate>);
    lua_getglobal(L, "late");
    EXPECT_EQ(lua_tocfunction(L, -1), &krlb::Fn<&makeLate>::entryWithMetatable);
    lua_pop(L, 1);
    ASSERT_EQ(run("kept = {early(1), bare(2), own(3), late(4)}"), "");
    krlb::defineClass<Late>(root, "Late").method<&Late::twice>("twice");
    for (const char* f : {"early", "bare", "own", "late"}) {
        const std::string call = std::string(f) + "(5)";
        EXPECT_EQ(eval("return " + call + ".v + " + call + ":twice()"), "15") << f;
        EXPECT_EQ(eval("return " + call + ":_isOwned() and getmetatable(" + call + ")"), "false") << f;
    }
    EXPECT_EQ(eval("local s = 0 for _, l in ipairs(kept) do s = s + l:twice() end return s"), "20");
}

// The same for pointer results: the object itself, its const view kept const, null as nil.
TEST_F(CompactValues, APointerResultFindsItsClassHoweverItsFunctionWasMade) {
    g_late = Late{7};
    const krlb::Scope root(krlb::globals(L));
    root.defStatic("early", krlb::wrap<&lateObject>);
    root.defStatic("earlyConst", krlb::wrap<&constLate>);
    krlb::defineClass<Late>(root, "Late").property<&Late::v>("v");
    root.defStatic("late", krlb::wrap<&lateObject>);
    root.defStatic("lateConst", krlb::wrap<&constLate>);
    root.defStatic("grow", krlb::wrap<&growLate>);
    lua_getglobal(L, "late");
    EXPECT_EQ(lua_tocfunction(L, -1), &krlb::Fn<&lateObject>::entryWithMetatable);
    lua_getglobal(L, "lateConst");
    EXPECT_EQ(lua_tocfunction(L, -1), &krlb::Fn<&constLate>::entryWithMetatable);
    lua_pop(L, 2);
    krlb::defineClass<Late>(root, "Late").method<&Late::twice>("twice");
    for (const char* f : {"early", "late"}) {
        const std::string call = std::string(f) + "(false)";
        EXPECT_EQ(eval("grow(" + call + "); return " + call + ".v + " + call + ":twice()"), "24") << f;
        EXPECT_EQ(eval("return " + call + ":_isConst() or " + call + ":_isOwned()"), "false") << f;
        EXPECT_EQ(eval("return " + std::string(f) + "(true) == nil"), "true") << f;
        g_late = Late{7};
    }
    for (const char* f : {"earlyConst", "lateConst"}) {
        EXPECT_EQ(eval("return " + std::string(f) + "():_isConst() and " + f + "():twice()"), "14") << f;
        EXPECT_EQ(run("grow(" + std::string(f) + "())"),
                  "test:1: bad argument 1.000000 to 'grow' (Late expected, got const Late)")
            << f;
    }
    EXPECT_EQ(g_late.v, 7);
}

}  // namespace
