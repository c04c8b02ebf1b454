#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Timer.h"
#include "engine/scene/Engine.h"
#include "os/display/HeadlessGLContext.h"
#include "shell/GLView2Statistics.h"
#include "shell/GameViewController.h"
#include "shell/KRGLView2.h"
#include "tests/support/TempDir.h"

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every finished frame gets a row; the columns follow the gather flags when the file is written; the
// files are numbered past those already there; nothing is written without frames.
TEST(GLView2Statistics, WritesARowAFrameUnderTheFlagsColumnsIntoNumberedFiles) {
    std::string error;
    const auto context = os::display::HeadlessGLContext::create({}, error);
    ASSERT_TRUE(context) << error;
    shell::KRGLView2 view(*context, 320, 480);
    shell::GLView2Statistics stats(nullptr);
    const kr::test::TempDir dir;
    EXPECT_EQ(stats.saveCSV(dir.path()), "");
    timer::ManualClock clock(2.0);
    stats.start();
    for (int i = 0; i < 3; ++i) {
        stats.glViewPreDraw(view);
        clock.advance(0.25);
        stats.glViewPostDraw(view);
        clock.advance(0.75);
    }
    stats.glViewPreDraw(view);
    stats.setGatherLuaMemory(false);
    stats.setGatherTextureMemory(false);
    stats.setGatherActorCounts(false);
    EXPECT_EQ(stats.csv(),
              "Frame Number, Start, End, Duration, Stats Cost \n"
              "0, 2, 2.25, 0.25, 0\n1, 3, 3.25, 0.25, 0\n2, 4, 4.25, 0.25, 0\n");
    stats.setGatherActorCounts(true);
    EXPECT_EQ(stats.csv().substr(0, stats.csv().find('\n')),
              "Frame Number, Start, End, Duration, Stats Cost , Scene Actors, Window Actors");
    std::ofstream(dir.file("stats_1.csv")) << "old";
    EXPECT_EQ(stats.saveCSV(dir.path()), dir.file("stats_2.csv"));
    EXPECT_EQ(readAll(dir.file("stats_2.csv")), stats.csv());
    EXPECT_EQ(readAll(dir.file("stats_1.csv")), "old");
    // Ending keeps every record, the open frame's start included; the file still has no row for it,
    // and nothing is recorded until gathering starts again.
    const std::string rows = stats.csv();
    stats.end();
    ASSERT_EQ(stats.frames().size(), 4U);
    EXPECT_EQ(stats.frames().back().start, 5.0);
    EXPECT_EQ(stats.frames().back().end, 0.0);
    EXPECT_EQ(stats.csv(), rows);
    stats.glViewPostDraw(view);
    stats.glViewPreDraw(view);
    EXPECT_EQ(stats.frames().size(), 4U);
    EXPECT_EQ(stats.frames().back().end, 0.0);
    stats.start();
    EXPECT_TRUE(stats.frames().empty());
}

// The readout is the reciprocal of the mean drawing time of the last 30 frames.
TEST(GameViewController, TheFramesPerSecondReadoutAveragesTheLastThirtyFrames) {
    std::string error;
    const auto context = os::display::HeadlessGLContext::create({}, error);
    ASSERT_TRUE(context) << error;
    ASSERT_TRUE(context->makeCurrent());
    engine::Engine engine;
    shell::KRGLView2 view(*context, 320, 480);
    shell::GameViewController controller(engine, view);
    EXPECT_EQ(controller.updateFPS(), "0.00");
    controller.setShowFPS(true);
    timer::ManualClock clock(1.0);
    controller.glViewPreDraw(view);
    clock.advance(1.0);
    controller.glViewPostDraw(view);
    for (int i = 0; i < 30; ++i) {
        controller.glViewPreDraw(view);
        clock.advance(0.02);
        controller.glViewPostDraw(view);
    }
    EXPECT_EQ(controller.frameTimes().size(), 30U);
    EXPECT_EQ(controller.updateFPS(), "50.00");
}

}  // namespace
