#include <string>

#include <gtest/gtest.h>

#include "shell/DemoPackages.h"

namespace {

TEST(DemoPackages, ChoosesTheSubConfigurationByTheViewSize) {
    const struct {
        int width;
        int height;
        const char* sub_config;
    } cases[] = {
        {320, 480, "low-quality"},       {480, 320, "low-quality"},       {640, 960, "high-quality"},
        {750, 1334, "high-quality"},     {768, 1024, "high-quality-4x3"}, {2048, 1536, "high-quality-4x3"},
        {1024, 770, "high-quality-4x3"}, {1024, 800, "high-quality"},     {0, 0, "low-quality"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell::DemoPackages::chooseSubConfig(c.width, c.height), c.sub_config)
            << c.width << " x " << c.height;
    }
}

}  // namespace
