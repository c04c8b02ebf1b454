#include <sstream>

#include <gtest/gtest.h>

#include "shell/Runner.h"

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

// The frame count the engine reached and the frame time of the last frame, which the clamp keeps
// within 0..0.04 s.
TEST(Runner, StepsTheRequestedFramesAndReportsTheCountAndTheLastFrameTime) {
    for (const std::uint32_t frames : {0U, 1U, 5U}) {
        std::ostringstream out;
        shell::RunnerOptions options;
        options.frames = frames;
        EXPECT_EQ(shell::Runner(options).run(out), 0);
        const std::string text = out.str();
        EXPECT_NE(text.find("stepped " + std::to_string(frames) + " frames"), std::string::npos) << text;
        const std::string countLabel = "frame count ";
        const auto count = text.find(countLabel);
        ASSERT_NE(count, std::string::npos) << text;
        EXPECT_EQ(std::stoul(text.substr(count + countLabel.size())), frames) << text;
        const std::string timeLabel = "last frame time ";
        const auto time = text.find(timeLabel);
        ASSERT_NE(time, std::string::npos) << text;
        const double seconds = std::stod(text.substr(time + timeLabel.size()));
        EXPECT_GE(seconds, 0.0);
        EXPECT_LE(seconds, 0.04);
        if (frames == 0) {
            EXPECT_EQ(seconds, 0.0);
        }
    }
}

}  // namespace
