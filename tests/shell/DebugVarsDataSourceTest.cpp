#include <string>

#include <gtest/gtest.h>

#include "engine/resources/DeviceInfo.h"
#include "shell/DebugVarsDataSource.h"

namespace {

using shell::DebugValue;

// Rows show the variable's value by its kind, and an edit ends showing what the variable took: text
// that is not a number writes 0, a variable that refuses keeps its value, one that changed kind shows 0.
TEST(DebugVars, RowsShowAndWriteBackTheValues) {
    DebugValue stored = 7;
    bool refuses = false;
    const shell::ValueVar var{"lives", [&] { return stored; },
                              [&](const DebugValue& v) {
                                  if (!refuses) {
                                      stored = v;
                                  }
                              }};
    shell::ValueVarRow row(var);
    EXPECT_EQ(row.cellIdentifier(), "ValueVarRow-i32");
    EXPECT_EQ(row.text(), "7");
    EXPECT_EQ(row.intEditingFinished("12"), "12");
    EXPECT_EQ(row.intEditingFinished("many"), "0");
    refuses = true;
    EXPECT_EQ(row.intEditingFinished("5"), "0");
    refuses = false;
    EXPECT_EQ(row.floatEditingFinished("0.5"), "0.500000");
    EXPECT_EQ(row.cellIdentifier(), "ValueVarRow-f32");
    EXPECT_EQ(row.intEditingFinished("3"), "3");
    EXPECT_TRUE(row.switchChanged(true));
    EXPECT_EQ(row.cellIdentifier(), "ValueVarRow-bool");
    EXPECT_EQ(row.text(), "1");
    EXPECT_EQ(row.floatEditingFinished("x"), "0.000000");
}

// Choosing an action runs it once and closes the screen; a value row or a missing row does neither.
TEST(DebugVars, AnActionRowRunsOnceAndClosesTheScreen) {
    shell::DebugVarsDataSource source;
    source.refresh(0);
    EXPECT_EQ(source.numberOfSections(), 0U);
    source.refresh(2);
    ASSERT_EQ(source.numberOfSections(), 2U);
    EXPECT_EQ(source.sections()[1].title, "DebugVarsProvider");
    int runs = 0;
    shell::DebugVarsSection& section = source.addSection();
    section.rows.push_back(std::make_unique<shell::ActionVarRow>(shell::ActionVar{"reset", [&] { ++runs; }}));
    section.rows.push_back(std::make_unique<shell::ValueVarRow>(
        shell::ValueVar{"flag", [] { return DebugValue(true); }, [](const DebugValue&) {}}));
    EXPECT_TRUE(source.selectRow(2, 0));
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(source.selectRow(2, 1));
    EXPECT_FALSE(source.selectRow(2, 5));
    EXPECT_FALSE(source.selectRow(9, 0));
    EXPECT_EQ(source.numberOfRows(9), 0U);
}

// The footer leaves out the version texts the device does not know; an interface without an IPv4
// address is unknown, and the loopback's address is its own.
TEST(DebugVars, TheFooterHasTheVersionsTheDeviceKnowsAndTheAddress) {
    engine::DeviceInfo device;
    // The build's own version texts are there from the start.
    device.erase("application.full_version");
    device.erase("application.detailed_version_info");
    EXPECT_EQ(shell::debugVarsFooter(device, shell::getIPAddress("no-such-interface")),
              "IP Address: <unknown IP address>\n");
    device.set("application.full_version", std::string("1.2 (34)"));
    EXPECT_EQ(shell::debugVarsFooter(device, "10.0.0.2"), "Version: 1.2 (34)\n\nIP Address: 10.0.0.2\n");
    device.set("application.detailed_version_info", std::string("built today"));
    EXPECT_EQ(shell::debugVarsFooter(device, "10.0.0.2"),
              "Version: 1.2 (34)\n\nbuilt today\nIP Address: 10.0.0.2\n");
    EXPECT_EQ(shell::getIPAddress("lo"), "127.0.0.1");
}

}  // namespace
