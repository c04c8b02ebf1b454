// A progress bar's fill: its width, its place against the bar's left edge and when it shows.

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ui/ProgressBar.h"
#include "tests/engine/scene/WindowFixture.h"

namespace {

using engine::ProgressBar;

using Screen = kr::test::WindowScreen;

// One bar and one fill serve the whole table, so the rows also test the way back: the fill hidden
// by -0.2 and 0 has to show again at 0.5 before NaN hides it once more.
TEST_F(Screen, TheFillGrowsFromTheLeftEdgeByTheProgress) {
    struct Case {
        float set;
        float stored;
        bool hidden;
    };
    const std::vector<Case> cases = {
        {0.25F, 0.25F, false}, {1.7F, 1.0F, false}, {-0.2F, 0.0F, true},
        {0.0F, 0.0F, true},    {0.5F, 0.5F, false}, {std::numeric_limits<float>::quiet_NaN(), 0.0F, true},
    };
    auto* const bar = spawn<ProgressBar>(window());
    bar->setSize({200, 20});
    engine::Window* const fill = bar->getProgressWindow();
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->getOwner(), bar);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        bar->setProgress(c.set);
        EXPECT_EQ(bar->getProgress(), c.stored);
        EXPECT_EQ(fill->isHidden(), c.hidden);
        // The size is read before any frame runs, so setProgress itself must set it. At 0.25 the
        // fill is 50 x 20; at zero it is hidden with no width but keeps its height.
        EXPECT_EQ(fill->getSize(), Vector2<float>(200 * c.stored, 20));
        // The place is read only after a frame. A location is the window's centre, hence half the
        // fill's width is added: at 0.25 the fill is 50 wide and its centre is at -75.
        frame();
        // Its left edge on the bar's (x -100), vertically centred, one unit in front.
        EXPECT_EQ(fill->getLocation(), Vector3<float>(-100 + 100 * c.stored, 0, 1));
    }
}

TEST_F(Screen, ANewBarIsFullAtTheSizeItHadAndKeepsTheFillUntilTheNextProgress) {
    auto* const bar = spawn<ProgressBar>(window());
    EXPECT_EQ(bar->getProgress(), 1.0F);
    engine::Window* const fill = bar->getProgressWindow();
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->getSize(), Vector2<float>(0, 0)) << "the bar had no size yet";
    EXPECT_FALSE(fill->isHidden());
    EXPECT_EQ(fill->getAnchor(), (engine::WindowAnchor{engine::Anchor_L, engine::Anchor_L, {0, 0, 1}}));
    EXPECT_TRUE(bar->isEnabled());
    EXPECT_TRUE(bar->getReceiveInput());
    bar->setSize({100, 10});
    bar->setProgress(0.5F);
    // The resize leaves the fill at half of the old 100 x 10, while its anchor moves it to the new
    // left edge at -150.
    bar->setSize({300, 30});
    frame();
    EXPECT_EQ(fill->getSize(), Vector2<float>(50, 10));
    EXPECT_EQ(fill->getLocation(), Vector3<float>(-150 + 25, 0, 1)) << "still held to the left edge";
    bar->destroy();
    frame();
}

}  // namespace
