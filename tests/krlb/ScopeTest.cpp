#include "krlb/Krlb.h"

#include <gtest/gtest.h>

namespace {

struct Point {
    float x = 0;
    float y = 0;
    Point() = default;
    Point(float x_, float y_) : x(x_), y(y_) {}
    [[nodiscard]] float length2() const { return x * x + y * y; }
};

TEST(Scope, Smoke) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    {
        auto p = krlb::defineClass<Point>(krlb::Scope(krlb::globals(L)), "Point");
        p.constructor<float, float>().method<&Point::length2>("length2").property<&Point::x>("x");
    }
    ASSERT_EQ(luaL_dostring(L, "local p = Point(3, 4); return p:length2() + p.x"), 0) << lua_tostring(L, -1);
    EXPECT_EQ(lua_tonumber(L, -1), 28);
    lua_close(L);
}

}  // namespace
