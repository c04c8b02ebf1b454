#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/scene/RootWindow.h"
#include "engine/scene/input/MouseEvent.h"
#include "tests/engine/scene/WindowFixture.h"

namespace {

using engine::input::TouchEvent;
using kr::test::WindowLog;

using Screen = kr::test::WindowScreen;

// Windows of the same world z keep the order of the walk (the first child first); a window deeper
// in the tree is in front when its world z is higher, whatever its depth or its own z.
TEST_F(Screen, CandidatesGoByWorldZThenByTheOrderOfTheWalk) {
    auto* const first = addWindow(window(), "first", {100, 100}, {0, 0, 2});
    auto* const second = addWindow(window(), "second", {100, 100}, {0, 0, 2});
    (void)second;
    auto* const back = addWindow(window(), "back", {100, 100}, {100, 0, 1});
    (void)addWindow(back, "nested", {40, 40}, {0, 0, 0.5F});  // world z 2.5 + the root's 1
    auto* const front = addWindow(window(), "front", {100, 100}, {100, 0, 3});
    TouchEvent* const a = touchStart(10, 10);
    EXPECT_EQ(frameLog(), WindowLog{"first enter"});
    TouchEvent* const b = touchStart(100, 0);
    EXPECT_EQ(frameLog(), (WindowLog{"front enter", "first hover"})) << "the higher window goes first";
    front->setLocation({100, 0, 1.2F});  // now behind the nested window (1 + 1 + 0.5)
    endTouch(a, 10, 10);
    endTouch(b, 100, 0);
    frame();
    log.clear();
    (void)touchStart(100, 0);
    EXPECT_EQ(frameLog(), WindowLog{"nested enter"});
    EXPECT_EQ(first->getWorldLocation().z, 3.0F);
}

TEST_F(Screen, MouseEventsWithAButtonStayForTheGameUnlessAllMouseEventsAreRouted) {
    (void)addWindow(window(), "w", {100, 100}, {0, 0, 2});
    EXPECT_TRUE(window()->getAllowsAllMouseEvents());
    for (const bool allows : {false, true}) {
        SCOPED_TRACE(allows);
        window()->setAllowsAllMouseEvents(allows);
        auto made = std::make_unique<engine::input::MouseEvent>();
        made->m_button = 2;
        made->setType(TouchEvent::TouchStart);
        made->setLocation(screen(10, 10));
        engine::input::MouseEvent* const mouse = engine.addInputEvent(std::move(made));
        game->seen.clear();
        log.clear();
        frame();
        if (allows) {
            EXPECT_EQ(log, WindowLog{"w enter"});
            EXPECT_TRUE(game->seen.empty());
        } else {
            EXPECT_TRUE(log.empty());
            EXPECT_EQ(game->seen, (std::vector<const engine::input::InputEvent*>{mouse}));
        }
        endTouch(mouse, 10, 10);
        frame();
    }
}

TEST_F(Screen, HiddenWindowsAndThoseUnderAHiddenRecursiveOwnerTakeNoNewTouches) {
    auto* const hidden = addWindow(window(), "hidden", {100, 100}, {0, 0, 4});
    hidden->setHidden(true);
    auto* const parent = addWindow(window(), "parent", {100, 100}, {0, 0, 3});
    parent->setHiddenRecursive(true);
    (void)addWindow(parent, "child", {100, 100}, {0, 0, 1});
    (void)addWindow(window(), "shown", {100, 100}, {0, 0, 2});
    (void)touchStart(10, 10);
    EXPECT_EQ(frameLog(), WindowLog{"shown enter"});
}

// The root window is a candidate of its own walk: with a size it takes touches as any window,
// behind the windows in front of it.
TEST_F(Screen, TheRootWindowIsACandidateToo) {
    window()->setSize({320, 480});
    (void)addWindow(window(), "w", {50, 50}, {0, 0, 1});
    TouchEvent* const outside = touchStart(100, 100);
    frame();
    EXPECT_EQ(window()->getTouches().size(), 1U);
    EXPECT_TRUE(game->seen.empty());
    endTouch(outside, 100, 100);
    frame();
    EXPECT_TRUE(window()->getTouches().empty());
}

}  // namespace
