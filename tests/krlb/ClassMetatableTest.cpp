#include <stdexcept>

#include <gtest/gtest.h>

#include "krlb/ClassBinder.h"
#include "krlb/ClassMetatable.h"
#include "tests/krlb/ScriptFixture.h"

namespace {

struct Gadget {
    float speed = 2;
    int hits = 0;
    [[nodiscard]] float limit() const { return 10; }
    [[nodiscard]] float failing() const { throw std::runtime_error("sensor offline"); }
    void setLimit(float) { throw std::runtime_error("limit is fixed"); }
    void fire() { ++hits; }
};

int raisingGetter(lua_State* L) {
    return luaL_error(L, "getter broke");
}

class ClassMetatableTest : public kr::test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        auto gadget = krlb::defineClass<Gadget>(krlb::Scope(krlb::globals(L)), "Gadget");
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
    EXPECT_EQ(eval("local g = Gadget(); g.speed = '4.5'; return g.speed"), "4.5");
}

TEST_F(ClassMetatableTest, PropertyErrorsNameTheClassAndKey) {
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
    EXPECT_EQ(eval("local ok, e = pcall(function() return Gadget().raising end); return ok"), "false");
}

TEST_F(ClassMetatableTest, WritesNeverAddFieldsOrReplaceMethods) {
    EXPECT_NE(run("local g = Gadget(); g.fire = function() end"), "");
    EXPECT_EQ(eval("local g = Gadget(); pcall(function() g.fire = 1 end); g:fire(); return type(g.fire)"),
              "function");
}

}  // namespace
