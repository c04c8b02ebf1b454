/*
 * Runs short Lua snippets against the Plane, Ray, Box, AABB and OBB2D script classes and compares
 * what they print with fixed texts. SetUp binds the classes into a VM made for the running test,
 * so globals do not carry over from one test to the next. Result cases are expressions that
 * expectResults passes through tostring; error cases are whole statements whose message
 * expectErrors compares after cutting off the chunk name and line. The last test hands a
 * constructor of each class to a shared table runner and checks its report.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/lua/GeometryBindings.h"
#include "tests/engine/lua/LuaStateFixture.h"
#include "tests/krlb/hostile/HostileValues.h"

namespace {

class GeometryBindingsTest : public kr::test::LuaStateFixture {
protected:
    void SetUp() override {
        // The base creates the VM and assigns L, which is null until then, so the binding call has
        // to come after it.
        LuaStateFixture::SetUp();
        engine::lua::registerGeometryBindings(L);
    }
};

// Plane takes a normal and a point on the plane: with normal (0, 1, 0) through y = 5, a point at y
// = 7 is 2 away, and a normal twice as long doubles that to 4 until normalize is called. Ray
// scales its direction to length 1 in the constructor and on assignment, and leaves a zero
// direction at zero. intersects returns a table of a hit flag and a distance: from y = 10 down to
// y = 4 is 6, while a parallel ray gives false and 0.
TEST_F(GeometryBindingsTest, PlanesAndRays) {
    // The right-hand text is what Lua's tostring gives, so the number two is "2" and not "2.0".
    // Only an expression fits inside tostring(...), which is why cases of several statements are
    // wrapped in a function that is called on the spot.
    expectResults({
        {"Plane(v3f(0, 1, 0), v3f(0, 5, 0)):getDistance(v3f(0, 7, 0))", "2"},
        {"Plane(v3f(0, 2, 0), v3f(0, 5, 0)):getDistance(v3f(0, 7, 0))", "4"},  // the normal is kept as given
        {"(function() local p = Plane(v3f(0, 2, 0), v3f(0, 5, 0)) p:normalize() return p:getDistance(v3f(0, "
         "7, 0)) end)()",
         "2"},
        {"Ray(v3f(0, 0, 0), v3f(0, 0, 10)).direction", "v3f(0, 0, 1)"},
        {"Ray(v3f(0, 0, 0), v3f(0, 0, 0)).direction", "v3f(0, 0, 0)"},
        {"Ray(v3f(1, 2, 3), v3f(0, 0, 10)).origin", "v3f(1, 2, 3)"},
        {"Ray(v3f(0, 0, 0), v3f(0, 0, 10)):getPoint(3)", "v3f(0, 0, 3)"},
        {"(function() local r = Ray(v3f(), v3f(0, 0, 1)) r.direction = v3f(2, 0, 0) return r.direction "
         "end)()",
         "v3f(1, 0, 0)"},
        {"(function() local r = Ray(v3f(), v3f(0, 0, 1)) r.origin = v3f(4, 5, 6) return r:getPoint(1) end)()",
         "v3f(4, 5, 7)"},
        {"(function() local h = Ray(v3f(0, 10, 0), v3f(0, -1, 0)):intersects(Plane(v3f(0, 1, 0), v3f(0, 4, "
         "0))) "
         "return tostring(h[1]) .. ' ' .. h[2] end)()",
         "true 6"},
        {"(function() local h = Ray(v3f(0, 10, 0), v3f(1, 0, 0)):intersects(Plane(v3f(0, 1, 0), v3f(0, 4, "
         "0))) "
         "return tostring(h[1]) .. ' ' .. h[2] end)()",
         "false 0"},
        // Members read from a ray are views of it, and keep it alive.
        {"(function() local r = Ray(v3f(1, 2, 3), v3f(0, 0, 1)) local o = r.origin r.origin = v3f(9, 9, 9) "
         "return o end)()",
         "v3f(9, 9, 9)"},
        {"Ray(v3f(), v3f(0, 0, 1)).origin:_isConst()", "true"},
        {"(function() local o = Ray(v3f(1, 2, 3), v3f(0, 0, 1)).origin collectgarbage() collectgarbage() "
         "return o end)()",
         "v3f(1, 2, 3)"},
    });
}

// Box takes its size first and its centre second: size (4, 2) around (0, 0) spans -2 to 2 across
// and -1 to 1 upwards, with top the larger y. The two overlap tests treat edges differently:
// hitTest counts the corner (1, 1) as inside, while boxes that only share the edge x = 1 do not
// collide. Assigning the size keeps the centre, so size (2, 8) moved to (-1, 0) ends at left -2,
// right 0, bottom -4 and top 4.
TEST_F(GeometryBindingsTest, Boxes) {
    expectResults({
        {"(function() local b = Box(v2f(4, 2), v2f(0, 0)) return b.left .. ' ' .. b.right .. ' ' .. b.top .. "
         "' ' .. "
         "b.bottom .. ' ' .. b.width .. ' ' .. b.height end)()",
         "-2 2 1 -1 4 2"},
        {"Box(v2f(4, 2), v2f(0, 0))",
         "Box{ l=-2.000000, b=-1.000000, r=2.000000, t=1.000000, w=4.000000, h=2.000000 }"},
        {"(function() local t = Box(v2f(4, 2), v2f(0, 0)):toLua() return table.concat({t.x, t.y, t.x2, t.y2, "
         "t.center_x, t.center_y, t.w, t.h}, ' ') end)()",
         "-2 -1 2 1 0 0 4 2"},
        {"(function() local t = Box(v2f(2, 2), v2f(5, 6)):toLua() return t.center_x .. ' ' .. t.center_y "
         "end)()",
         "5 6"},
        // A negative size reports positive extents, but left lies right of right.
        {"(function() local b = Box(v2f(-4, -2), v2f(0, 0)) return b.width .. ' ' .. b.height .. ' ' .. "
         "b.left .. "
         "' ' .. b.right end)()",
         "4 2 2 -2"},
        {"Box(v2f(2, 2), v2f(0, 0)):collides(Box(v2f(2, 2), v2f(1.5, 0)))", "true"},
        {"Box(v2f(2, 2), v2f(0, 0)):collides(Box(v2f(2, 2), v2f(2, 0)))", "false"},  // touching edges
        {"Box(v2f(2, 2), v2f(0, 0)):hitTest(v2f(1, 1))", "true"},
        {"Box(v2f(2, 2), v2f(0, 0)):hitTest(v2f(1.01, 0))", "false"},
        {"Box(v2f(4, 2), v2f(1, 1)).size", "v2f(4, 2)"},
        {"Box(v2f(4, 2), v2f(1, 1)).center", "v2f(1, 1)"},
        {"(function() local b = Box(v2f(4, 2), v2f(1, 1)) b.size = v2f(2, 8) b.center = v2f(-1, 0) return b "
         "end)()",
         "Box{ l=-2.000000, b=-4.000000, r=0.000000, t=4.000000, w=2.000000, h=8.000000 }"},
        // The size and centre read from a box are copies.
        {"(function() local b = Box(v2f(4, 2), v2f(1, 1)) local s = b.size s.x = 100 return b.width end)()",
         "4"},
    });
}

// The constructor takes size and centre as Box does, and tostring prints the same "Box{ ... }"
// text for both classes. collides accepts an AABB or a Box as its argument, so both overloads get
// a hit and a miss. In the misses the gap lies along one axis only: centres 3 apart with half
// widths of 1 each leave a gap of 1 although the heights overlap fully.
TEST_F(GeometryBindingsTest, AxisAlignedBoxes) {
    expectResults({
        {"AABB(v2f(4, 2), v2f(1, 1)).bl", "v2f(-1, 0)"},
        {"AABB(v2f(4, 2), v2f(1, 1)).tr", "v2f(3, 2)"},
        {"AABB(v2f(4, 2), v2f(1, 1)).size", "v2f(4, 2)"},
        {"AABB(v2f(4, 2), v2f(1, 1)).center", "v2f(1, 1)"},
        {"AABB(v2f(4, 2), v2f(1, 1)).bl:_isConst()", "true"},
        {"(function() local a = AABB(v2f(4, 2), v2f(1, 1)) return a.left .. ' ' .. a.right .. ' ' .. a.top "
         ".. ' ' .. "
         "a.bottom .. ' ' .. a.width .. ' ' .. a.height end)()",
         "-1 3 2 0 4 2"},
        {"AABB(v2f(4, 2), v2f(1, 1))",
         "Box{ l=-1.000000, b=0.000000, r=3.000000, t=2.000000, w=4.000000, h=2.000000 }"},
        {"(function() local t = AABB(v2f(4, 2), v2f(1, 1)):toLua() return table.concat({t.x, t.y, t.x2, "
         "t.y2, "
         "t.center_x, t.center_y, t.w, t.h}, ' ') end)()",
         "-1 0 3 2 1 1 4 2"},
        {"AABB(v2f(2, 2), v2f(0, 0)):collides(AABB(v2f(2, 2), v2f(1, 1)))", "true"},
        {"AABB(v2f(2, 2), v2f(0, 0)):collides(AABB(v2f(2, 2), v2f(3, 0)))", "false"},
        {"AABB(v2f(2, 2), v2f(0, 0)):collides(Box(v2f(2, 2), v2f(1, 1)))", "true"},
        {"AABB(v2f(2, 2), v2f(0, 0)):collides(Box(v2f(2, 2), v2f(0, 5)))", "false"},
        {"AABB(v2f(2, 2), v2f(0, 0)):hitTest(v2f(-1, -1))", "true"},
        {"AABB(v2f(2, 2), v2f(0, 0)):hitTest(v2f(0, 1.5))", "false"},
        {"OBB2D(v2f(4, 2), v2f(0, 0), 0):getAABB()",
         "Box{ l=-2.000000, b=-1.000000, r=2.000000, t=1.000000, w=4.000000, h=2.000000 }"},
    });
}

// The angle is in degrees. A square of side 2 turned by 45 reaches 1.4142 along the x axis, half
// its diagonal, so (1.3, 0) is inside it but outside the unturned square, which ends at 1. Two
// such squares meet up to 2.8284 apart: centres 2.6 apart collide, centres 3 apart do not. The
// width is formatted to four digits because the exact value is irrational.
TEST_F(GeometryBindingsTest, RotatedBoxes) {
    expectResults({
        {"OBB2D(v2f(2, 2), v2f(0, 0), 45):hitTest(v2f(1.3, 0))", "true"},
        {"OBB2D(v2f(2, 2), v2f(0, 0), 0):hitTest(v2f(1.3, 0))", "false"},
        {"OBB2D(v2f(2, 2), v2f(0, 0), 45):collides(OBB2D(v2f(2, 2), v2f(2.6, 0), 45))", "true"},
        {"OBB2D(v2f(2, 2), v2f(0, 0), 45):collides(OBB2D(v2f(2, 2), v2f(3, 0), 45))", "false"},
        {"string.format('%.4f', OBB2D(v2f(2, 2), v2f(0, 0), 45):getAABB().width)", "2.8284"},
    });
}

// The object itself counts as argument 1 of a method, so the first value written in the call is
// reported as number 2. Constructors count the same way: Box with its second vector left out
// complains about argument 3. A snippet that runs without an error yields an empty text and so
// fails its case too.
TEST_F(GeometryBindingsTest, MisuseRaisesScriptErrors) {
    expectErrors({
        {"local r = AABB(v2f(1, 1), v2f()):collides(5)",
         "bad argument 2.000000 to 'AABB::collides' (engine::AABB expected, got number)"},
        {"local collides = AABB(v2f(1, 1), v2f()).collides local r = collides(Box(v2f(1, 1), v2f()), 1)",
         "bad argument 1.000000 to 'AABB::collides' (engine::AABB const* expected, got Box)"},
        {"local b = Box(v2f(1, 1), v2f()) b.left = 3",
         "attempted to modify non-writable property 'Box.left'"},
        {"local a = AABB(v2f(1, 1), v2f()) a.bl = v2f()",
         "attempted to modify non-writable property 'AABB.bl'"},
        {"local a = AABB(v2f(1, 1), v2f()) a.bl.x = 3",
         "bad argument 1.000000 to 'v2f.x' (v2f expected, got const v2f)"},
        {"local b = Box(v2f(1, 1))", "bad argument 3.000000 to 'Box' (v2f expected, got no value)"},
        {"local p = Plane(v3f(), v2f())", "bad argument 3.000000 to 'Plane' (v3f expected, got v2f)"},
        {"local r = Ray(v3f(), v3f()):intersects(Box(v2f(), v2f()))",
         "bad argument 2.000000 to 'Ray::intersects' (Plane expected, got Box)"},
    });
}

// The hostile-value table over the geometry classes.
TEST_F(GeometryBindingsTest, EveryMemberRefusesHostileValues) {
    // Each row pairs a class name with Lua source for a function that builds a valid instance.
    const kr::test::HostileReport report = kr::test::runHostileTable(
        L, {
               {"Plane", "function() return Plane(v3f(0, 1, 0), v3f(0, 0, 0)) end", ""},
               {"Ray", "function() return Ray(v3f(0, 0, 0), v3f(0, 1, 0)) end", ""},
               {"Box", "function() return Box(v2f(1, 1), v2f(0, 0)) end", ""},
               {"AABB", "function() return AABB(v2f(1, 1), v2f(0, 0)) end", ""},
               {"OBB2D", "function() return OBB2D(v2f(1, 1), v2f(0, 0), 0) end", ""},
           });
    // Comparing with an empty list, instead of asking whether it is empty, makes a failing run
    // print the entries.
    EXPECT_EQ(report.failures, std::vector<std::string>{});
    // A run that tried nothing would also report no failures, so the count has to show that the
    // table was really worked through.
    EXPECT_GT(report.mustRaise, 1000);
}

}  // namespace
