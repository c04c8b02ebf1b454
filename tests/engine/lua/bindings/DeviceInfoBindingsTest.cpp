/*
 * Stores device settings of several C++ types and reads them back through DeviceInfo in Lua, then
 * puts the same object through the hostile-value table. The settings are scoped locals, made
 * before the first chunk runs and held until the test body ends.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/math/Vector2.h"
#include "tests/engine/lua/bindings/BindingsFixture.h"
#include "tests/krlb/hostile/HostileValues.h"
#include "tests/support/ScopedDeviceSetting.h"

namespace kr::test {
namespace {

using DeviceInfoBindingsTest = BindingsTest;

// query() gives nil both for a key that is not set and for a stored type with no Lua form. is()
// does not follow Lua's truth rule: the count 7 would pass an if, yet is() answers false.
TEST_F(DeviceInfoBindingsTest, QueryConvertsByTheStoredTypeAndIsReadsOnlyTrueBooleans) {
    // Declared before the settings, because a getter below captures it by reference and locals are
    // destroyed in reverse order.
    int calls = 0;
    const ScopedDeviceSetting flag("test.flag", true);
    const ScopedDeviceSetting off("test.off", false);
    const ScopedDeviceSetting count("test.count", 7);
    const ScopedDeviceSetting scale("test.scale", 2.5F);
    const ScopedDeviceSetting name("test.name", std::string("pad"));
    const ScopedDeviceSetting size("test.size", Vector2<int>(640, 960));
    const ScopedDeviceSetting computed("test.computed", std::function<int()>([&calls] { return ++calls; }));
    const ScopedDeviceSetting computedFlag("test.computed_flag", std::function<bool()>([] { return true; }));
    const ScopedDeviceSetting other("test.other", 3.0);  // a double: no script form
    expectResults({
        {"return DeviceInfo.get():query('test.flag')", "true"},
        {"return DeviceInfo.get():query('test.off')", "false"},
        {"return DeviceInfo.get():query('test.count')", "7"},
        {"return DeviceInfo.get():query('test.scale')", "2.5"},
        {"return DeviceInfo.get():query('test.name')", "pad"},
        {"local v = DeviceInfo.get():query('test.size') return v.x .. 'x' .. v.y", "640x960"},
        {"return DeviceInfo.get():query('test.other')", "nil"},
        {"return DeviceInfo.get():query('test.absent')", "nil"},
        {"return DeviceInfo.get():is('test.flag')", "true"},
        {"return DeviceInfo.get():is('test.off')", "false"},
        {"return DeviceInfo.get():is('test.count')", "false"},
        {"return DeviceInfo.get():is('test.computed_flag')", "true"},
        {"return DeviceInfo.get():is('platform.suspend.nukes_opengl_context')", "false"},
        {"return DeviceInfo.get() == DeviceInfo.get()", "true"},
    });
    // Computed on demand: each query calls the getter again.
    EXPECT_EQ(eval("return DeviceInfo.get():query('test.computed')"), "1");
    // Nothing was stored between the two queries, so an answer kept from the first would read 1
    // again.
    EXPECT_EQ(eval("return DeviceInfo.get():query('test.computed')"), "2");
}

TEST_F(DeviceInfoBindingsTest, EveryMemberRefusesHostileValuesAndNoneCrashes) {
    const HostileReport report =
        runHostileTable(L, {{"DeviceInfo", "function() return DeviceInfo.get() end", ""}});
    EXPECT_EQ(report.failures, std::vector<std::string>{});
    // Lower bounds on the work done: a run that found no members would report no failures either.
    EXPECT_GE(report.members, 3);
    EXPECT_GT(report.mustRaise, 0);
}

}  // namespace
}  // namespace kr::test
