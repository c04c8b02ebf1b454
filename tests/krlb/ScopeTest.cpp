#include <gtest/gtest.h>

#include "krlb/ClassBinder.h"
#include "krlb/Scope.h"
#include "tests/krlb/ScriptFixture.h"

namespace {

using krlb::detail::classRecord;

struct Other;

struct Shape {
    Shape() = default;
    explicit Shape(float s) : size(s) {}
    explicit Shape(const Other&) : size(7) {}
    float size = 1;
    [[nodiscard]] float area() const { return size * size; }
    [[nodiscard]] float perimeter() const { return 4 * size; }
    [[nodiscard]] static float unit() { return 1; }
};

struct Square : Shape {
    [[nodiscard]] float area() const { return -1; }
};

struct Cube : Shape {};

struct Other {
    [[nodiscard]] int value() const { return 7; }
};

struct NeverNamed {};
struct OrphanBase {};
struct Orphan : OrphanBase {};

float addOne(float x) {
    return x + 1;
}
float negated(const Shape& s) {
    return -s.size;
}

class ScopeTest : public kr::test::ScriptFixture {
protected:
    [[nodiscard]] krlb::Scope root() const { return krlb::Scope(krlb::globals(L)); }

    void bindShape() {
        auto shape = krlb::defineClass<Shape>(root(), "Shape");
        shape.constructor<>()
            .method<&Shape::area>("area")
            .defStatic<&Shape::unit>("unit")
            .property<&Shape::size>("size");
    }
};

TEST_F(ScopeTest, SubclassBeforeItsBaseIsReportedAndLeftUnbound) {
    {
        const auto scope = krlb::defineClass<Square, Shape>(root(), "Square");
        EXPECT_FALSE(scope.bound());
        EXPECT_FALSE(scope.scope().isClass());
    }
    ASSERT_EQ(s_bindingErrors.size(), 1U);
    EXPECT_EQ(s_bindingErrors[0],
              "error: attempted to bind subclass 'Square' before its base class was bound!");
    EXPECT_EQ(eval("return Square"), "nil");
    // Once the base exists the subclass binds.
    bindShape();
    {
        auto square = krlb::defineClass<Square, Shape>(root(), "Square");
        EXPECT_TRUE(square.bound());
        square.constructor<>();
    }
    EXPECT_EQ(eval("return Square():area()"), "1");
}

TEST_F(ScopeTest, BindingTwiceReopensTheClassButNotUnderAnotherParent) {
    bindShape();
    {
        auto again = krlb::defineClass<Shape>(root(), "Shape");
        ASSERT_TRUE(again.bound());
        again.method<&Shape::perimeter>("perimeter");
    }
    EXPECT_TRUE(s_bindingErrors.empty());
    EXPECT_EQ(eval("local s = Shape(); return s:area() + s:perimeter()"), "5");

    {
        const krlb::Scope ns(root(), "ns");
        auto elsewhere = krlb::defineClass<Shape>(ns, "Shape");
        EXPECT_FALSE(elsewhere.bound());
        // The failed definition leaves a namespace scope at the global table: members report a
        // mismatch, statics land in the global table.
        elsewhere.method<&Shape::area>("area2");
        elsewhere.scope().defStatic("addOne", krlb::wrap<&addOne>);
    }
    ASSERT_EQ(s_bindingErrors.size(), 2U);
    EXPECT_EQ(s_bindingErrors[0], "error: class 'Shape' was already bound, but not in this binding context!");
    EXPECT_EQ(s_bindingErrors[1], "error: attempted to bind 'Shape::area2' to a table!");
    EXPECT_EQ(eval("return addOne(1)"), "2");
    EXPECT_EQ(eval("return ns.Shape"), "nil");
}

TEST_F(ScopeTest, FirstBindingWithoutANameIsReported) {
    { (void)krlb::Scope::defineClass(root(), nullptr, &classRecord<NeverNamed>(), nullptr); }
    ASSERT_EQ(s_bindingErrors.size(), 1U);
    EXPECT_EQ(s_bindingErrors[0], "error: no name specified for class being bound for the first time!");
    EXPECT_EQ(classRecord<NeverNamed>().name, nullptr);
}

TEST_F(ScopeTest, ATypeCannotTakeANameAnotherTypeHolds) {
    bindShape();
    { EXPECT_FALSE(krlb::defineClass<Other>(root(), "Shape").bound()); }
    ASSERT_EQ(s_bindingErrors.size(), 1U);
    EXPECT_EQ(s_bindingErrors[0], "error: class 'Shape' was already bound, but not in this binding context!");
}

TEST_F(ScopeTest, SubclassCopiesWhatItsBaseHadWhenItWasBound) {
    {
        auto shape = krlb::defineClass<Shape>(root(), "Shape");
        shape.constructor<>()
            .method<&Shape::area>("area")
            .defStatic<&Shape::unit>("unit")
            .property<&Shape::size>("size");
        auto square = krlb::defineClass<Square, Shape>(root(), "Square");
        square.constructor<>().method<&Square::area>("area");
        // Cube has nothing of its own: it constructs through the inherited constructor.
        (void)krlb::defineClass<Cube, Shape>(root(), "Cube");
        // Added to the base after the subclasses were bound: they do not see it.
        shape.method<&Shape::perimeter>("perimeter");
    }
    EXPECT_TRUE(s_bindingErrors.empty());
    EXPECT_EQ(eval("local s = Square(); s.size = 3; return s.size"), "3");  // getter, setter
    EXPECT_EQ(eval("return Square.unit()"), "1");                           // static
    EXPECT_EQ(eval("return Square():area()"), "-1");                        // own method wins
    EXPECT_EQ(eval("return Cube().size"), "1");                             // inherited constructor
    EXPECT_EQ(eval("return Shape():perimeter()"), "4");
    EXPECT_EQ(run("return Square():perimeter()"),
              "test:1: attempted to access non-readable property 'Square.perimeter'");
}

TEST_F(ScopeTest, MembersOfAnotherClassAreMismatches) {
    {
        auto shape = krlb::defineClass<Shape>(root(), "Shape");
        shape.method<&Other::value>("value");
        shape.scope().constructor(&classRecord<Other>(), krlb::constructor<Other>);
        shape.scope().getter(&classRecord<Other>(), "g", krlb::wrap<&Other::value>);
        shape.scope().property(&classRecord<Other>(), "p", krlb::wrap<&Other::value>, nullptr, 1);
        (void)krlb::defineClass<Other>(root(), "Other");
        shape.method<&Other::value>("value");
    }
    const std::vector<std::string> expected = {
        "error: attempted to bind '<unknown class>::value' to 'class Shape'!",
        "error: attempted to bind '<unknown class>::<unknown member>' to 'class Shape'!",
        "error: attempted to bind '<unknown class>::g' to 'class Shape'!",
        "error: attempted to bind '<unknown class>::p' to 'class Shape'!",
        "error: attempted to bind 'Other::value' to 'class Shape'!",
    };
    EXPECT_EQ(s_bindingErrors, expected);
    EXPECT_EQ(eval("return Shape"), eval("return Shape"));
    EXPECT_NE(run("return Shape():value()"), "");
}

TEST_F(ScopeTest, MismatchMessages) {
    static krlb::detail::ClassRecord named{"N", nullptr, nullptr};
    static krlb::detail::ClassRecord unnamed{};
    struct Case {
        const char* owner;
        const char* member;
        const krlb::detail::ClassRecord* scope;
        const char* text;
    };
    const Case cases[] = {
        {"Other", "f", &named, "error: attempted to bind 'Other::f' to 'class N'!"},
        {"Other", "f", nullptr, "error: attempted to bind 'Other::f' to a table!"},
        {nullptr, "f", &named, "error: attempted to bind '<unknown class>::f' to 'class N'!"},
        {"Other", nullptr, nullptr, "error: attempted to bind 'Other::<unknown member>' to a table!"},
        {"Other", "f", &unnamed, "error: attempted to bind 'Other::f' to 'class <unknown class>'!"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(krlb::detail::bindMismatchMessage(c.owner, c.member, c.scope), c.text);
    }
}

TEST_F(ScopeTest, PseudoMethodsNeedAClassScope) {
    {
        const krlb::Scope ns(root(), "ops");
        ns.pseudoMethod(krlb::wrap<&addOne>, "__add");
        bindShape();
        auto shape = krlb::defineClass<Shape>(root(), "Shape");
        shape.operation<&negated>("__unm");
    }
    ASSERT_EQ(s_bindingErrors.size(), 1U);
    EXPECT_EQ(s_bindingErrors[0], "error: attempted to bind '<pseudo member function>::__add' to a table!");
    EXPECT_EQ(eval("return -Shape()"), "-1");
}

TEST_F(ScopeTest, ClassesAndTheirMetatablesAreReadOnly) {
    bindShape();
    EXPECT_EQ(run("Shape.x = 1"), "test:1: attempted to modify non-writable property 'x'");
    EXPECT_EQ(run("Shape[3] = 1"), "test:1: attempted to modify non-writable property '3'");
    EXPECT_EQ(run("Shape[true] = 1"), "test:1: attempted to modify non-writable property 'boolean'");
    EXPECT_EQ(eval("return getmetatable(Shape())"), "false");
    EXPECT_EQ(eval("return getmetatable(Shape)"), "false");
    EXPECT_NE(run("setmetatable(Shape, {})"), "");
}

TEST_F(ScopeTest, NamespacesAreReusedOrMadeFresh) {
    {
        const krlb::Scope a(root(), "ns");
        a.defStatic("addOne", krlb::wrap<&addOne>);
        const krlb::Scope again(root(), "ns");
        again.function(krlb::wrap<&addOne>, "inc");
        ASSERT_EQ(run("notATable = 5"), "");
        const krlb::Scope replaced(root(), "notATable");
        replaced.constant("k", 2.5);
        const krlb::Scope nested(a, "inner");
        nested.beginConstant("answer");
        lua_pushinteger(L, 42);
        nested.endConstant();
    }
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(eval("return ns.addOne(1) + ns.inc(2)"), "5");
    EXPECT_EQ(eval("return notATable.k"), "2.5");
    EXPECT_EQ(eval("return ns.inner.answer"), "42");
}

// A script's "strict globals" (an __index that raises for any name it does not know) has no say in
// where bindings go: the scopes look their parents up raw.
TEST_F(ScopeTest, ScriptMetatablesOnTheParentHaveNoSay) {
    ASSERT_EQ(run("setmetatable(_G, { __index = function(_, k) error('undefined ' .. k, 2) end })"), "");
    bindShape();
    {
        const krlb::Scope ns(root(), "strictns");
        ns.defStatic("addOne", krlb::wrap<&addOne>);
        bindShape();  // reopened
    }
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(eval("return strictns.addOne(1) + Shape():area()"), "3");
    EXPECT_EQ(run("return missing"), "test:1: undefined missing");
}

TEST_F(ScopeTest, ClassConstantsLiveInTheClassTable) {
    bindShape();
    {
        auto shape = krlb::defineClass<Shape>(root(), "Shape");
        shape.constant("SIDES", 4);
        shape.scope().beginConstant("NAME");
        lua_pushstring(L, "square");
        shape.scope().endConstant();
    }
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(eval("return Shape.SIDES .. Shape.NAME"), "4square");
    EXPECT_EQ(run("return Shape().SIDES"), "test:1: attempted to access non-readable property 'Shape.SIDES'");
}

TEST_F(ScopeTest, DebugNamesShowInMessages) {
    {
        krlb::defineClass<Other>(root(), "Other").constructor<>();
        auto shape = krlb::defineClass<Shape>(root(), "Shape");
        shape.constructor<const Other&>()
            .method<&Shape::area>("area")
            .defStatic("area", krlb::wrap<&Shape::area>)
            .property<&Shape::size>("size");
        shape.scope().function(krlb::wrap<&Shape::area>, "plain");
        krlb::Scope(root()).defStatic("freeArea", krlb::wrap<&Shape::area>);
    }
    const struct {
        const char* code;
        const char* name;
    } cases[] = {
        {"Shape.area(1)", "Shape.area"}, {"local f = Shape.plain; f(1)", "plain"},
        {"freeArea(1)", "freeArea"},     {"local s = Shape(Other()); local f = s.area; f(1)", "Shape::area"},
        {"Shape(1)", "Shape"},
    };
    for (const auto& c : cases) {
        const std::string error = run(c.code);
        EXPECT_NE(error.find(std::string("to '") + c.name + "'"), std::string::npos)
            << c.code << " -> " << error;
    }
}

TEST_F(ScopeTest, ARecordBoundInAnEarlierStateBindsAgainInAFreshOne) {
    bindShape();
    EXPECT_EQ(eval("return Shape():area()"), "1");
    closeState();
    L = luaL_newstate();
    luaL_openlibs(L);
    bindShape();
    EXPECT_TRUE(s_bindingErrors.empty());
    EXPECT_EQ(eval("return Shape():area()"), "1");
}

TEST_F(ScopeTest, UnboundBaseInThisStateEvenWhenNamedElsewhere) {
    // OrphanBase gets its name in one state; in the next one it is not bound yet.
    { (void)krlb::defineClass<OrphanBase>(root(), "OrphanBase"); }
    closeState();
    L = luaL_newstate();
    { (void)krlb::defineClass<Orphan, OrphanBase>(root(), "Orphan"); }
    ASSERT_EQ(s_bindingErrors.size(), 1U);
    EXPECT_EQ(s_bindingErrors[0],
              "error: attempted to bind subclass 'Orphan' before its base class was bound!");
}

}  // namespace
