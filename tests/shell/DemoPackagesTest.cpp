/*
 * Feeds made-up device facts, one table row at a time, to the demo's sub-configuration choice and
 * compares the name it returns.
 */
#include <any>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/resources/DeviceInfo.h"
#include "shell/DemoPackages.h"

namespace {

// The device's model, interface and display scale choose; the build's list is asked only at the end.
TEST(DemoPackages, ChoosesTheSubConfigurationByTheDevice) {
    const std::vector<std::string> all = {"low-quality", "high-quality", "high-quality-4x3"};
    // Without "low-quality" here, ipod4g still gets it, while iphone3 at scale 1 changes from
    // "low-quality" to "high-quality".
    const std::vector<std::string> highOnly = {"high-quality", "high-quality-4x3"};
    const struct {
        const char* name;
        bool tablet;
        float scale;
        std::vector<std::string> supported;
        const char* sub_config;
    } cases[] = {
        {"ipod4g", true, 2.0F, highOnly, "low-quality"},    {"iphone5", true, 1.0F, all, "high-quality-4x3"},
        {"iphone5", false, 2.0F, all, "high-quality"},      {"iphone3", false, 1.0F, all, "low-quality"},
        {"iphone3", false, 1.0F, highOnly, "high-quality"},
    };
    for (const auto& c : cases) {
        // A new device for each row, so no fact set for an earlier row can decide a later one.
        engine::DeviceInfo device;
        device.set("hw.name", std::string(c.name));
        device.set("ios.ipad_ui_idiom", c.tablet);
        device.set("display.scale", c.scale);
        device.set("archon.build.supported_subconfigs", c.supported);
        // Both iphone3 rows print the same label; the expected name tells them apart.
        EXPECT_EQ(shell::DemoPackages::chooseSubConfig(device), c.sub_config) << c.name << " " << c.scale;
    }
}

}  // namespace
