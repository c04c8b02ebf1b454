#include "shell/Runner.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(RunnerOptions, ParsesTheCommandLine) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        std::uint32_t frames;
        bool verbose;
    };
    const std::vector<Case> cases = {
        {{}, true, 60, false},
        {{"--frames", "5"}, true, 5, false},
        {{"--headless", "--frames", "0", "--verbose"}, true, 0, true},
        {{"--frames"}, false, 0, false},
        {{"--frames", "-1"}, false, 0, false},
        {{"--frames", "12x"}, false, 0, false},
        {{"--frames", "99999999999"}, false, 0, false},
        {{"--bogus"}, false, 0, false},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto options = shell::parseRunnerOptions(c.args, error);
        ASSERT_EQ(options.has_value(), c.ok) << testing::PrintToString(c.args);
        if (c.ok) {
            EXPECT_EQ(options->frames, c.frames);
            EXPECT_EQ(options->verbose, c.verbose);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(Runner, StepsTheRequestedFramesAndExitsCleanly) {
    std::ostringstream out;
    shell::RunnerOptions options;
    options.frames = 3;
    EXPECT_EQ(shell::Runner(options).run(out), 0);
    EXPECT_NE(out.str().find("stepped 3 frames"), std::string::npos);
}

}  // namespace
