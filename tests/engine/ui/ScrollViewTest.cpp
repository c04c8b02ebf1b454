// The scroll view's drag, fling, bounce and paging against an independent model of its rules
// (tests/engine/ui/scroll_model.py), played one frame at a time, and the way its touches go on to
// the content's widgets.

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ui/Button.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/ScrollbarHandle.h"
#include "tests/engine/scene/WindowFixture.h"
#include "tests/support/Python.h"

namespace {

using engine::ScrollView;
using engine::input::TouchEvent;
using kr::test::WindowLog;

struct Finger {
    const char* kind;  // "start", "move", "end" or "idle"
    float x;
    float y;
};

std::vector<Finger> idle(std::size_t count) {
    return std::vector<Finger>(count, Finger{"idle", 0, 0});
}

std::vector<Finger> operator+(std::vector<Finger> a, const std::vector<Finger>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A finger that lands at (x, y), moves by (dx, dy) `moves` times and lifts where it stands.
std::vector<Finger> stroke(float x, float y, float dx, float dy, int moves) {
    std::vector<Finger> frames{{"start", x, y}};
    for (int i = 1; i <= moves; ++i) {
        frames.push_back({"move", x + dx * static_cast<float>(i), y + dy * static_cast<float>(i)});
    }
    frames.push_back({"end", frames.back().x, frames.back().y});
    return frames;
}

class ScrollScreen : public kr::test::WindowScreen {
protected:
    // A view of `size` at the centre of the screen (in front of the root), showing `content`.
    ScrollView* addView(const Vector2<float>& size, const Vector2<float>& content) {
        ScrollView* const made = spawn<ScrollView>(window());
        made->setLocation({0, 0, 2});
        made->setSize(size);
        made->setContentSize(content);
        return made;
    }

    // Plays `frames` on `view` and gives the content's offset after each.
    std::vector<Vector2<float>> play(ScrollView* view, const std::vector<Finger>& frames) {
        std::vector<Vector2<float>> offsets;
        TouchEvent* touch = nullptr;
        for (const Finger& f : frames) {
            const std::string kind = f.kind;
            if (kind == "start") {
                touch = touchStart(f.x, f.y);
            } else if (kind == "move") {
                moveTouch(touch, f.x, f.y);
            } else if (kind == "end") {
                endTouch(touch, f.x, f.y);
            }
            frame();
            offsets.push_back(view->getOffset());
        }
        return offsets;
    }

    // The model's offsets for the same frames.
    static std::vector<Vector2<float>> model(const std::vector<Finger>& frames, const std::string& options) {
        std::ostringstream script;
        script << "import sys\nsys.path.insert(0, '" << kr::test::sourceDir() << "/tests/engine/ui')\n"
               << "import scroll_model\nscroll_model.printed([";
        for (const Finger& f : frames) {
            script << "('" << f.kind << "', " << f.x << ", " << f.y << "), ";
        }
        script << "], " << options << ")\n";
        std::istringstream out(kr::test::runPython(script.str()));
        std::vector<Vector2<float>> offsets;
        for (float x = 0, y = 0; out >> x >> y;) {
            offsets.push_back({x, y});
        }
        return offsets;
    }
};

// Each case: the view and content, where the content starts, and the finger; the offsets of every
// frame must follow the model's.
TEST_F(ScrollScreen, DragsFlingsAndBouncesFollowTheModelFrameByFrame) {
    struct Case {
        const char* name;
        Vector2<float> content;
        Vector2<float> start;
        std::vector<Finger> frames;
        Vector2<float> rest;  // where the content ends, worked out by hand
    };
    const std::vector<Case> cases = {
        // 1920 px/s for five steps and a still last one: 1600 on average, 1 + 600/720 half views.
        {"a fling upwards within the range",
         {200, 1000},
         {0, 0},
         stroke(0, -50, 0, 30, 5) + idle(60),
         {0, 150 + 100 * (1 + 600.0F / 720)}},
        {"a fling that passes the end overshoots and comes back",
         {200, 1000},
         {0, 560},
         stroke(0, -50, 0, 30, 5) + idle(45),
         {0, 800}},
        {"a fling downwards",
         {200, 1000},
         {0, 700},
         stroke(0, 50, 0, -30, 5) + idle(60),
         {0, 550 - 100 * (1 + 600.0F / 720)}},
        // 640 px/s: the content moves at 35% of the finger past the top, then bounces back.
        {"a slow drag past the top resists and bounces",
         {200, 1000},
         {0, 0},
         stroke(0, 0, 0, -10, 8) + idle(45),
         {0, 0}},
        // 2560 px/s: past the top it follows the finger fully.
        {"a fast drag past the top follows the finger",
         {200, 1000},
         {0, 0},
         stroke(0, 50, 0, -40, 3) + idle(45),
         {0, 0}},
        {"a sideways drag past the left edge resists by 35%",
         {600, 1000},
         {0, 300},
         stroke(-50, 0, 40, 0, 2) + idle(45),
         {0, 300}},
        {"a sideways fling to the left",
         {600, 1000},
         {-100, 300},
         stroke(50, 0, -30, 0, 4) + idle(60),
         {-220 - 100 * (1 + 536.0F / 720), 300}},
        {"a finger that barely moves moves nothing",
         {200, 1000},
         {0, 100},
         stroke(0, 0, 0, 5, 2) + idle(5),
         {0, 100}},
        // The second finger lands during the overshoot: the content snaps into range and stays.
        {"a touch during a fling stops it in range",
         {200, 1000},
         {0, 560},
         stroke(0, -50, 0, 30, 5) + idle(14) + stroke(0, 0, 0, 0, 0) + idle(10),
         {0, 800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollView* const view = addView({200, 200}, c.content);
        if (c.content.x > 200) {
            view->setHorizontalScrollPercent(-c.start.x / (c.content.x - 200), false);
        }
        view->setVerticalScrollPercent(c.start.y / (c.content.y - 200), false);
        std::ostringstream options;
        options << "view=(200, 200), content=(" << c.content.x << ", " << c.content.y << "), offset=("
                << c.start.x << ", " << c.start.y << ")";
        const std::vector<Vector2<float>> expected = model(c.frames, options.str());
        const std::vector<Vector2<float>> got = play(view, c.frames);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, expected[i].x, 2e-3) << "frame " << i;
            EXPECT_NEAR(got[i].y, expected[i].y, 2e-3) << "frame " << i;
        }
        EXPECT_NEAR(got.back().x, c.rest.x, 1e-2);
        EXPECT_NEAR(got.back().y, c.rest.y, 1e-2);
        EXPECT_EQ(view->getHeldTouches().size(), 0U);
        EXPECT_EQ(view->getTrackedTouch(), nullptr);
        view->destroy();
        frame();
    }
}

// A button at the top of the content: a tap reaches it; a drag that starts on it takes the touch
// away with an exit; a tap while the content still moves is the view's.
TEST_F(ScrollScreen, TapsGoOnToTheContentUntilTheFingerDrags) {
    ScrollView* const view = addView({200, 200}, {200, 1000});
    frame();  // the content takes its place under the view's top edge in its tick
    // The content's top edge is the view's (y 100); the button's centre 50 below it.
    (void)addWindow<kr::test::Recording<engine::Button>>(view->getContentView(), "button", {100, 40},
                                                         {0, 450, 1});
    TouchEvent* touch = touchStart(0, 50);
    EXPECT_EQ(frameLog(), WindowLog{"button enter"});
    endTouch(touch, 0, 50);
    EXPECT_EQ(frameLog(), (WindowLog{"button hover", "button exit", "button release"}));
    EXPECT_EQ(game->seen.size(), 0U) << "the view consumes its touches";

    touch = touchStart(0, 50);
    EXPECT_EQ(frameLog(), WindowLog{"button enter"});
    moveTouch(touch, 0, 55);
    EXPECT_EQ(frameLog(), WindowLog{"button hover"});
    moveTouch(touch, 0, 90);
    EXPECT_EQ(frameLog(), WindowLog{"button exit"});
    EXPECT_NE(view->getTrackedTouch(), nullptr);
    EXPECT_NEAR(view->getOffset().y, 35, 1e-3) << "the tracked step moves the content by its own movement";
    endTouch(touch, 0, 90);
    EXPECT_EQ(frameLog(), WindowLog{});
    ASSERT_TRUE(view->getContentView()->hasActions()) << "the release flings";

    touch = touchStart(0, 50);
    EXPECT_EQ(frameLog(), WindowLog{});
    EXPECT_FALSE(view->getContentView()->hasActions());
    endTouch(touch, 0, 50);
    EXPECT_EQ(frameLog(), WindowLog{});
}

TEST_F(ScrollScreen, ScrollPercentsMapToTheOffset) {
    ScrollView* const view = addView({400, 400}, {1000, 1000});
    view->setVerticalScrollPercent(0.5F, true);
    EXPECT_EQ(view->getOffset().y, 300);
    EXPECT_EQ(view->getVerticalScrollPercent(), 0.5F);
    view->setHorizontalScrollPercent(0.25F, true);
    EXPECT_EQ(view->getOffset().x, -150);
    EXPECT_EQ(view->getHorizontalScrollPercent(), 0.25F);
    view->setContentSize({400, 400});
    EXPECT_EQ(view->getVerticalScrollPercent(), 1.0F);
    EXPECT_EQ(view->getHorizontalScrollPercent(), 1.0F);
}

// A vertical bar 200 high with a 40-high handle inset (2, 3): the handle's offset travels from -3 to
// -157; a content no larger than the view shows the handle over the whole track.
TEST_F(ScrollScreen, ScrollbarsShowThePositionAndCoverTheTrackWithNothingToScroll) {
    ScrollView* const view = addView({200, 400}, {200, 1400});
    auto* const bar = spawn<engine::Scrollbar>(window());
    bar->setSize({20, 200});
    bar->setHandleInset({2, 3});
    engine::ScrollbarHandle* const handle = bar->getHandle();
    ASSERT_NE(handle, nullptr);
    handle->setSize({16, 40});
    view->setVerticalScrollbar(bar);
    EXPECT_EQ(bar->getScrollView(), view);
    EXPECT_TRUE(bar->isVertical());
    EXPECT_EQ(handle->getAnchor().offset, Vector3<float>(2, -3, 1));
    view->setVerticalScrollPercent(1, true);
    EXPECT_EQ(handle->getAnchor().offset, Vector3<float>(2, -157, 1));
    view->setVerticalScrollPercent(0.5F, true);
    EXPECT_EQ(handle->getAnchor().offset, Vector3<float>(2, -80, 1));

    view->setContentSize({200, 400});
    view->updateScrollbars();
    EXPECT_EQ(handle->getSize(), Vector2<float>(16, 194));
    EXPECT_EQ(handle->getAnchor().offset, Vector3<float>(2, -3, 1));
    view->setContentSize({200, 1400});
    view->updateScrollbars();
    EXPECT_EQ(handle->getSize(), Vector2<float>(16, 40)) << "the handle takes its own size back";

    bar->destroy();
    EXPECT_EQ(view->getVerticalScrollbar(), nullptr);
}

// Taps on a vertical bar's track page by a view height within the range: above the handle up, below
// it down.
TEST_F(ScrollScreen, TappingTheTrackPagesTheView) {
    ScrollView* const view = addView({100, 200}, {100, 700});
    view->setLocation({-100, 0, 2});
    auto* const bar = spawn<engine::Scrollbar>(window());
    bar->setLocation({100, 0, 2});
    bar->setSize({20, 400});
    bar->getHandle()->setSize({20, 40});
    view->setVerticalScrollbar(bar);
    const auto tap = [&](float y) {
        TouchEvent* const touch = touchStart(100, y);
        frame();
        endTouch(touch, 100, y);
        frame();
        return view->getOffset().y;
    };
    const std::vector<float> expected = {200, 400, 500, 500};
    for (const float oy : expected) {
        EXPECT_EQ(tap(-190), oy);
    }
    EXPECT_EQ(tap(190), 300);
    EXPECT_EQ(tap(190), 100);
    EXPECT_EQ(tap(190), 0);
}

}  // namespace
