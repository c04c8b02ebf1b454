#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

#include "krlb/ClassBinder.h"
#include "krlb/Wrap.h"
#include "tests/krlb/ScriptFixture.h"

namespace {

struct Part {
    static inline int s_alive = 0;
    int id = 0;
    Part() { ++s_alive; }
    explicit Part(int i) : id(i) { ++s_alive; }
    Part(const Part& other) : id(other.id) { ++s_alive; }
    Part& operator=(const Part&) = default;
    ~Part() { --s_alive; }

    [[nodiscard]] std::string which() { return "mutable"; }
    [[nodiscard]] std::string which() const { return "const"; }
    void setId(int i) { id = i; }
    void setPair(int a, int b) { id = a * 10 + b; }
    void touch() {}
};

struct Special : Part {};

// A value type that needs no destructor.
struct Spot {
    float x = 0;
    float y = 0;
};

Spot makeSpot(float x, float y) {
    return {x, y};
}
Part copyPart(int id) {
    return Part(id);
}
Spot spotOfPart(const Part& part) {
    return {static_cast<float>(part.id), 0};
}
struct Replica {};

struct Assembly {
    Part inner{42};
    [[nodiscard]] const Part& innerRef() const { return inner; }
};

enum class Mode : std::uint8_t { Off = 0, On = 3 };

std::string byNumber(double) {
    return "number";
}
std::string byString(const std::string&) {
    return "string";
}
std::string asMutable(Part&) {
    return "mutable";
}
std::string asConst(const Part&) {
    return "const";
}
std::string byShared(boost::shared_ptr<Part>) {
    return "shared";
}
std::string byStdShared(const std::shared_ptr<Part>&) {
    return "std shared";
}
std::string byPointer(Part*) {
    return "pointer";
}
int combine(Part& a, const Part& b) {
    return a.id + b.id;
}
int toInt(int v) {
    return v;
}
unsigned toUnsigned(unsigned v) {
    return v;
}
std::uint8_t toByte(std::uint8_t v) {
    return v;
}
float toFloat(float v) {
    return v;
}
std::int64_t toInt64(std::int64_t v) {
    return v;
}
bool toBool(bool v) {
    return v;
}
Mode toMode(Mode m) {
    return m;
}
std::string echo(std::string_view s) {
    return std::string(s) + "|";
}
const char* cstr(const char* s) {
    return s;
}
const char* nullText() {
    return nullptr;
}
std::string withZero() {
    return std::string("a\0b", 3);
}
int countArgs(lua_State* L, int first) {
    return lua_gettop(L) * 100 + first;
}
void touchArg(Part&, int) {}
const Part* constPart() {
    static Part p(9);
    return &p;
}
Part* newPart(int id) {
    return new Part(id);
}
std::unique_ptr<Part> ownedPart(int id) {
    return id < 0 ? nullptr : std::make_unique<Part>(id);
}
boost::shared_ptr<Part> sharedPart(int id) {
    return boost::shared_ptr<Part>(new Part(id));
}
std::shared_ptr<Part> stdSharedPart(int id) {
    return std::make_shared<Part>(id);
}
int fails(int) {
    throw std::runtime_error("native failure");
}
int failsOddly() {
    throw 42;
}
// A native function written by hand: its arguments tested as bound functions test them.
int handWritten(lua_State* L) {
    const Part& part = krlb::check<const Part&>(L, 1);
    if (krlb::check<int>(L, 2) < 0) {
        throw std::runtime_error("hand-written failure");
    }
    lua_pushnumber(L, part.id);
    return 1;
}

// Destructors that must run when a script error leaves a native frame.
struct Guard {
    static inline int s_destroyed = 0;
    Guard() = default;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { ++s_destroyed; }
};
int g_refSlot = LUA_NOREF;
int raisesHoldingARef(lua_State* L) {
    const Guard guard;
    const krlb::Ref table(L);
    g_refSlot = table.ref();
    return luaL_error(L, "raised while holding %d", 1);
}
int refThenPart(const krlb::Ref& r, Part& p) {
    return r.type() + p.id;
}

krlb::Function g_callback;
void setCallback(krlb::Function f) {
    g_callback = std::move(f);
}

class WrapTest : public kr::test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        Part::s_alive = 0;
        bind();
    }

    void bind() {
        using namespace krlb;
        const Scope root(globals(L));
        auto part = defineClass<Part>(root, "Part");
        part.constructor(overloads<Ctor<Part>, Ctor<Part, int>>)
            .property<&Part::id>("id")
            .method("which", overloads<Fn<static_cast<std::string (Part::*)()>(&Part::which)>,
                                       Fn<static_cast<std::string (Part::*)() const>(&Part::which)>>)
            .method("set", overloads<Fn<&Part::setId>, Fn<&Part::setPair>>)
            .method<&Part::touch, ReturnTop>("touch")
            .defStatic<&touchArg, ReturnTop>("touchArg")
            .defStatic<&combine>("combine");
        auto special = defineClass<Special, Part>(root, "Special");
        special.constructor<>();
        defineClass<Assembly>(root, "Assembly")
            .constructor<>()
            .method<&Assembly::innerRef>("innerRef")
            .readOnly<&Assembly::inner>("inner");

        root.defStatic("numFirst", overloads<Fn<&byNumber>, Fn<&byString>>);
        root.defStatic("strFirst", overloads<Fn<&byString>, Fn<&byNumber>>);
        root.defStatic("mutableFirst", overloads<Fn<&asMutable>, Fn<&asConst>>);
        root.defStatic("constFirst", overloads<Fn<&asConst>, Fn<&asMutable>>);
        root.defStatic("sharedFirst", overloads<Fn<&byShared>, Fn<&byStdShared>, Fn<&byPointer>>);
        root.defStatic("pointerFirst", overloads<Fn<&byPointer>, Fn<&byShared>>);
        defineClass<Replica>(root, "Replica").constructor(overloads<Ctor<Part, Exactly<Part>>>);
        root.defStatic("toInt", wrap<&toInt>);
        root.defStatic("toUnsigned", wrap<&toUnsigned>);
        root.defStatic("toByte", wrap<&toByte>);
        root.defStatic("toFloat", wrap<&toFloat>);
        root.defStatic("toInt64", wrap<&toInt64>);
        root.defStatic("toBool", wrap<&toBool>);
        root.defStatic("toMode", wrap<&toMode>);
        root.defStatic("echo", wrap<&echo>);
        root.defStatic("cstr", wrap<&cstr>);
        root.defStatic("nullText", wrap<&nullText>);
        root.defStatic("withZero", wrap<&withZero>);
        root.defStatic("countArgs", wrap<&countArgs>);
        root.defStatic("constPart", wrap<&constPart>);
        root.defStatic("newPart", wrap<&newPart>);
        root.defStatic("ownedPart", wrap<&ownedPart>);
        root.defStatic("handWritten", guard<&handWritten>);
        root.defStatic("sharedPart", wrap<&sharedPart>);
        root.defStatic("stdSharedPart", wrap<&stdSharedPart>);
        root.defStatic("fails", wrap<&fails>);
        root.defStatic("failsOddly", wrap<&failsOddly>);
        root.defStatic("raisesHoldingARef", &raisesHoldingARef);
        root.defStatic("refThenPart", wrap<&refThenPart>);
        root.defStatic("setCallback", wrap<&setCallback>);
        defineClass<Spot>(root, "Spot")
            .constructor(overloads<Factory<&makeSpot>, Factory<&spotOfPart, Exactly<Part>>>)
            .property<&Spot::x>("x")
            .property<&Spot::y>("y");
        root.defStatic("makeSpot", wrap<&makeSpot>);
        root.defStatic("copyPart", wrap<&copyPart>);
    }

    void TearDown() override {
        g_callback = krlb::Function();
        ScriptFixture::TearDown();
    }

    void expectResults(const std::vector<std::pair<std::string, std::string>>& cases) {
        for (const auto& [code, expected] : cases) {
            EXPECT_EQ(eval("return " + code), expected) << code;
        }
    }
};

TEST_F(WrapTest, NumbersAcceptNumericStringsInTheOrderGiven) {
    expectResults({
        {"numFirst(5)", "number"},
        {"numFirst('5')", "number"},
        {"numFirst(' 0x10 ')", "number"},
        {"numFirst('five')", "string"},
        {"strFirst(5)", "string"},
        {"strFirst('5')", "string"},
    });
}

TEST_F(WrapTest, NonConstCandidatesComeBeforeConstOnes) {
    expectResults({
        {"mutableFirst(Part())", "mutable"},
        {"mutableFirst(constPart())", "const"},
        {"constFirst(Part())", "const"},
        {"constFirst(constPart())", "const"},
        {"Part():which()", "mutable"},
        {"constPart():which()", "const"},
        {"mutableFirst(Special())", "mutable"},  // a subclass value is an instance
    });
}

TEST_F(WrapTest, SharedHoldersMatchTheirOwnKindFirst) {
    expectResults({
        {"sharedFirst(sharedPart(1))", "shared"},
        {"sharedFirst(stdSharedPart(1))", "std shared"},
        {"sharedFirst(Part())", "pointer"},
        {"sharedFirst(nil)", "pointer"},
        {"pointerFirst(sharedPart(1))", "pointer"},
        {"pointerFirst(Part())", "pointer"},
    });
    EXPECT_EQ(run("sharedFirst(constPart())"),
              "test:1: no matching overloaded function for 'sharedFirst(const Part)'");
}

TEST_F(WrapTest, NoMatchingOverloadListsEveryArgument) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"numFirst()", "numFirst()"},
        {"numFirst({})", "numFirst(table)"},
        {"numFirst(1, 2)", "numFirst(number, number)"},
        {"constPart():set(1, 2, 3)", "Part::set(const Part, number, number, number)"},
        {"Part():set('x')", "Part::set(Part, string)"},
        {"Part(1, 2)", "Part(table, number, number)"},
        {"Replica(Special())", "Replica(table, Special)"},
        {"sharedFirst(sharedPart(1), nil)", "sharedFirst(unknown_wrapped_ptr<Part>, nil)"},
    };
    for (const auto& [code, listed] : cases) {
        EXPECT_EQ(run(code), "test:1: no matching overloaded function for '" + listed + "'") << code;
    }
    EXPECT_EQ(eval("return Replica(constPart()).id"), "9");
    EXPECT_EQ(eval("local p = Part(); p:set(4, 2); return p.id"), "42");
}

TEST_F(WrapTest, ObjectArgumentsAreTestedInSingleSignatureFunctions) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Part.combine(Part(), 5)", "bad argument 2.000000 to 'Part.combine' (Part expected, got number)"},
        {"Part.combine(constPart(), Part())",
         "bad argument 1.000000 to 'Part.combine' (Part expected, got const Part)"},
        {"Part.combine(Assembly(), Part())",
         "bad argument 1.000000 to 'Part.combine' (Part expected, got Assembly)"},
        {"Part.touchArg()", "bad argument 1.000000 to 'Part.touchArg' (Part expected, got no value)"},
    };
    for (const auto& [code, error] : cases) {
        EXPECT_EQ(run("local r = " + code), "test:1: " + error) << code;
    }
    EXPECT_EQ(eval("return Part.combine(Part(2), constPart())"), "11");
}

TEST_F(WrapTest, NumberConversionsTruncateAndSaturate) {
    expectResults({
        {"toInt(3.9)", "3"},
        {"toInt(-3.9)", "-3"},
        {"toInt('7.5')", "7"},
        {"toInt(1e20)", "2147483647"},
        {"toInt(-1e20)", "-2147483648"},
        {"toInt(0/0)", "0"},
        {"toInt()", "0"},
        {"toInt('abc')", "0"},
        {"toUnsigned(-5)", "0"},
        {"toByte(300)", "255"},
        {"toInt64(2^53)", "9.007199254741e+15"},
        {"toFloat(0.1) == 0.1", "false"},
        {"string.format('%.9g', toFloat(0.1))", "0.100000001"},
        {"toFloat(1e300)", "inf"},
        {"toFloat(-1e300)", "-inf"},
        {"toBool(nil)", "false"},
        {"toBool(0)", "true"},
        {"toMode(3.7)", "3"},
    });
}

TEST_F(WrapTest, StringsAndSpecialParameters) {
    expectResults({
        {"echo('a')", "a|"},
        {"echo(12)", "12|"},
        {"cstr(1.5)", "1.5"},
        {"nullText()", "nil"},
        {"#withZero()", "3"},
        {"countArgs(7)", "107"},
    });
    EXPECT_EQ(run("local r = echo({})"),
              "test:1: bad argument 1.000000 to 'echo' (string expected, got table)");
}

TEST_F(WrapTest, FunctionsWithoutResultsCanReturnTheirLastArgument) {
    expectResults({
        {"(function() local p = Part(3); return p:touch() == p end)()", "true"},
        {"Part.touchArg(Part(), 5)", "5"},
    });
}

TEST_F(WrapTest, OnlyAUniquePointerResultOwnsItsObject) {
    ASSERT_EQ(run("local b = ownedPart(2); assert(b:_isOwned() and b.id == 2); assert(ownedPart(-1) == nil)"),
              "");
    collect();
    EXPECT_EQ(Part::s_alive, 0);
    ASSERT_EQ(run("leaked = newPart(2); assert(not leaked:_isOwned())"), "");
    collect();
    EXPECT_EQ(Part::s_alive, 1);
    lua_getglobal(L, "leaked");
    delete &krlb::check<Part&>(L, -1);
    lua_pop(L, 1);
}

// Results by value live inside their userdata; only the ones with a destructor get a finaliser,
// and the others (compact values) carry nothing but their class's tag beside the value.
// A factory constructor reads its function's parameters, or the ones it is given, from argument 2.
TEST_F(WrapTest, FactoriesMakeValuesThroughAFunction) {
    expectResults({{"Spot(1, 2).x + Spot(1, 2).y", "3"}, {"Spot(Part(4)).x", "4"}, {"Spot('5', 0).x", "5"}});
    for (const char* code : {"Spot()", "Spot(Special())", "Spot(1, 2, 3)", "Spot(nil, 1)"}) {
        EXPECT_NE(run(code).find("no matching overloaded function for 'Spot("), std::string::npos) << code;
    }
    collect();
    EXPECT_EQ(Part::s_alive, 0);
}

TEST_F(WrapTest, ReturnedValuesLiveInsideTheirUserdata) {
    const struct {
        const char* code;
        bool finalised;
        std::size_t header;
        std::size_t size;
    } cases[] = {
        {"return makeSpot(1.5, 2)", false, sizeof(krlb::detail::HolderTag), sizeof(Spot)},
        {"return copyPart(7)", true, sizeof(krlb::detail::ObjectHolder), sizeof(Part)},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(luaL_loadstring(L, c.code), 0);
        ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << c.code;
        const auto* const begin = static_cast<const char*>(lua_touserdata(L, -1));
        const auto* const object = static_cast<const char*>(krlb::detail::toObject(L, -1));
        ASSERT_NE(object, nullptr) << c.code;
        EXPECT_EQ(object, begin + c.header) << c.code;
        EXPECT_GE(lua_objlen(L, -1), c.header + c.size) << c.code;
        EXPECT_LT(lua_objlen(L, -1), c.header + c.size + alignof(std::max_align_t)) << c.code;
        EXPECT_EQ(krlb::detail::releaseObject(L, -1), nullptr) << c.code;  // the userdata keeps it
        ASSERT_NE(lua_getmetatable(L, -1), 0);
        lua_getfield(L, -1, "__gc");
        EXPECT_EQ(lua_isfunction(L, -1), c.finalised) << c.code;
        lua_pop(L, 3);
    }
    expectResults({
        {"makeSpot(1.5, 2).x + makeSpot(1.5, 2).y", "3.5"},
        {"(function() local s = makeSpot(1, 2); s.y = 5; return s.y end)()", "5"},
        {"makeSpot(1, 2):_isOwned()", "true"},
        {"copyPart(7).id", "7"},
        {"copyPart(7):which()", "mutable"},
        {"getmetatable(makeSpot(1, 2))", "false"},
    });
    collect();
    collect();
    EXPECT_EQ(Part::s_alive, 0);  // every inline Part was destroyed in place
}

// A VM allocator that refuses every allocation past the next `allowed` ones while it is armed.
struct FailingAllocator {
    bool armed = false;
    int allowed = 0;

    static void* allocate(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
        auto* const self = static_cast<FailingAllocator*>(ud);
        if (nsize == 0) {
            std::free(ptr);
            return nullptr;
        }
        if (self->armed && nsize > (ptr != nullptr ? osize : 0)) {
            if (self->allowed == 0) {
                return nullptr;
            }
            --self->allowed;
        }
        return std::realloc(ptr, nsize);
    }
};

// A result or a constructed object whose script value cannot be made (the heap is at its cap) is
// destroyed: every allocation the call makes is refused in turn, and no Part outlives its call.
TEST_F(WrapTest, ObjectsWhoseValueCannotBeMadeAreDestroyed) {
    closeState();
    FailingAllocator allocator;
    L = lua_newstate(&FailingAllocator::allocate, &allocator);
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
    bind();
    for (const char* code : {"Part(3)", "Part()", "Special()", "Assembly()", "ownedPart(5)", "copyPart(6)",
                             "sharedPart(7)", "stdSharedPart(8)"}) {
        ASSERT_EQ(luaL_loadstring(L, (std::string("return ") + code).c_str()), 0);
        const int chunk = lua_gettop(L);
        int refused = 0;
        for (int allowed = 0; allowed < 64; ++allowed) {
            lua_pushvalue(L, chunk);
            allocator.allowed = allowed;
            allocator.armed = true;
            const int status = lua_pcall(L, 0, 1, 0);
            allocator.armed = false;
            lua_settop(L, chunk);
            collect();
            collect();
            EXPECT_EQ(Part::s_alive, 0) << code << " with " << allowed << " allocations allowed";
            if (status == 0) {
                break;
            }
            EXPECT_EQ(status, LUA_ERRMEM) << code;
            ++refused;
        }
        EXPECT_GT(refused, 0) << code;
        lua_settop(L, chunk - 1);
    }
}

TEST_F(WrapTest, AReferenceResultKeepsItsOwnerAlive) {
    ASSERT_EQ(run("ref = Assembly():innerRef(); member = Assembly().inner"), "");
    collect();
    collect();
    EXPECT_EQ(eval("return ref.id + member.id"), "84");
    EXPECT_EQ(eval("return ref:_isConst() and not ref:_isOwned()"), "true");
    EXPECT_EQ(run("member.id = 1"),
              "test:1: bad argument 1.000000 to 'Part.id' (Part expected, got const Part)");
}

TEST_F(WrapTest, CppExceptionsBecomeScriptErrors) {
    EXPECT_EQ(run("local r = fails(1)"), "test:1: native failure");
    EXPECT_EQ(run("local r = handWritten(Part(), -1)"), "test:1: hand-written failure");
    EXPECT_EQ(eval("return handWritten(Special(), 1) + Part(7).id"), "7");
    EXPECT_EQ(run("handWritten(Spot(1, 2), 1)"),
              "test:1: bad argument 1.000000 to 'handWritten' (Part expected, got Spot)");
    EXPECT_EQ(eval("local ok, e = pcall(fails, 1); return e"), "native failure");
    EXPECT_NE(run("local r = failsOddly()"), "");  // not a std::exception: the VM reports it itself
}

// LuaJIT on x86_64 raises script errors as C++ exceptions: the native frames it leaves run their
// destructors, so a Ref held there gives its registry slot back.
TEST_F(WrapTest, ScriptErrorsRunTheDestructorsOfTheFramesTheyLeave) {
    Guard::s_destroyed = 0;
    EXPECT_EQ(run("raisesHoldingARef()"), "test:1: raised while holding 1");
    EXPECT_EQ(Guard::s_destroyed, 1);
    lua_newtable(L);
    const int reused = luaL_ref(L, LUA_REGISTRYINDEX);  // the freed slot comes back first
    EXPECT_EQ(reused, g_refSlot);
    luaL_unref(L, LUA_REGISTRYINDEX, reused);

    // A wrapper that has converted a Ref argument when the next argument fails its test.
    lua_newtable(L);
    const int probe = luaL_ref(L, LUA_REGISTRYINDEX);
    luaL_unref(L, LUA_REGISTRYINDEX, probe);
    EXPECT_EQ(run("refThenPart({}, 5)"),
              "test:1: bad argument 2.000000 to 'refThenPart' (Part expected, got number)");
    lua_newtable(L);
    const int next = luaL_ref(L, LUA_REGISTRYINDEX);
    EXPECT_EQ(next, probe);
    luaL_unref(L, LUA_REGISTRYINDEX, next);
    EXPECT_EQ(eval("return refThenPart({}, Part(2))"), "7");
}

TEST_F(WrapTest, FunctionParametersKeepCallbacks) {
    ASSERT_EQ(run("hits = 0; setCallback(function(n) hits = hits + n end)"), "");
    EXPECT_TRUE(g_callback(5));
    EXPECT_TRUE(g_callback(2.5));
    EXPECT_EQ(eval("return hits"), "7.5");
    ASSERT_EQ(run("setCallback(nil)"), "");
    EXPECT_TRUE(g_callback.empty());
    EXPECT_EQ(run("setCallback(5)"),
              "test:1: bad argument 1.000000 to 'setCallback' (function expected, got number)");
}

}  // namespace
