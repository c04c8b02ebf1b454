/*
 * Covers how windows are anchored to their owners, how touches are routed to them, how they are
 * dragged and how their script slots are called. The touch tests build a small tree under the root
 * window, queue or change a touch, step a frame and compare what the recording windows noted or
 * what the game saw. Touches belong to the engine, which deletes them once their end has been
 * dispatched, so a touch pointer must not be used after that frame. For a touch that still reaches
 * its window, the notes of a frame run in the order hover, drag, drag end, exit, release.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/lua/ValueTypeBindings.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/MeshResource.h"
#include "engine/resources/TextureResource.h"
#include "engine/scene/Window.h"
#include "krlb/ClassBinder.h"
#include "tests/engine/scene/WindowFixture.h"

namespace {

using engine::Window;
using engine::WindowAnchor;
using engine::input::TouchEvent;
using kr::test::WindowLog;

using Screen = kr::test::WindowScreen;

// ---------------------------------------------------------------------------------------------
// Anchors

// Owner 200 x 100, window 20 x 20 (scale 2 where given): the place each anchoring gives, worked out
// from the anchor points (half sizes, y upwards; the window's own scale applies, its owner's not).
TEST(WindowAnchors, PlaceTheWindowAsTheAnchorPointsSay) {
    struct Case {
        std::uint32_t local;
        std::uint32_t owner;
        Vector3<float> offset;
        float scale;
        Vector3<float> expected;
    };
    const Vector3<float> unmoved{3, 4, 5};
    // The expected place is the owner's point plus the offset minus the window's own scaled point,
    // and z is the offset's z alone. In the first row the owner's bottom right is (100, -50) and
    // the window's is (10, -10) times 2, so x is 100 - 10 - 20 = 70 and y is -50 + 10 + 20 = -20.
    const std::vector<Case> cases = {
        {engine::Anchor_BR, engine::Anchor_BR, {-10, 10, 0}, 2.0F, {70, -20, 0}},
        {engine::Anchor_TL, engine::Anchor_TL, {0, 0, 1}, 1.0F, {-90, 40, 1}},
        {engine::Anchor_L, engine::Anchor_L, {0, 0, 1}, 1.0F, {-90, 0, 1}},
        {engine::Anchor_BL, engine::Anchor_TR, {1, 2, 3}, 1.0F, {111, 62, 3}},
        {engine::Anchor_T, engine::Anchor_B, {0, 0, 0}, 2.0F, {0, -70, 0}},
        {engine::Anchor_C, engine::Anchor_C, {5, -5, 2}, 2.0F, {5, -5, 2}},
        {engine::Anchor_B, engine::Anchor_T, {0, 0, 0}, 1.0F, {0, 60, 0}},
        {engine::Anchor_TR, engine::Anchor_BL, {0, 0, 0}, 1.0F, {-110, -60, 0}},
        {engine::Anchor_R, engine::Anchor_C, {0, 0, 0}, 1.0F, {-10, 0, 0}},
        // Values that name no point stand for the centre but still anchor.
        {17, engine::Anchor_TL, {0, 0, 0}, 1.0F, {-100, 50, 0}},
        // Anchor_Unknown at either end leaves the window where it stands.
        {engine::Anchor_Unknown, engine::Anchor_TL, {9, 9, 9}, 1.0F, unmoved},
        {engine::Anchor_TL, engine::Anchor_Unknown, {9, 9, 9}, 1.0F, unmoved},
    };
    Window owner;
    owner.setSize({200, 100});
    owner.setScale({3, 3, 3});  // never applied to the owner's anchor point
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.local << " to " << c.owner);
        auto child = std::make_unique<Window>();
        Window* const window = child.get();
        // The window joins the owner's tree here, so the unique_ptr has to give it up next;
        // otherwise it would delete a window the tree still refers to when the iteration ends.
        window->setOwner(&owner);
        (void)child.release();
        window->setSize({20, 20});
        window->setScale({c.scale, c.scale, 1});
        // Given before the anchor so that the Anchor_Unknown rows can show it is kept. Setting the
        // anchor comes last because it places the window at once, from the size and scale it has
        // by then.
        window->setLocation(unmoved);
        window->setAnchor({c.local, c.owner, c.offset});
        EXPECT_EQ(window->getLocation(), c.expected);
        EXPECT_EQ(window->getAnchor(), (WindowAnchor{c.local, c.owner, c.offset}));
    }
    // An owner that is no window anchors nothing.
    engine::ActorBase plain;
    auto made = std::make_unique<Window>();
    Window* const loose = made.get();
    loose->setOwner(&plain);
    (void)made.release();
    loose->setLocation(unmoved);
    loose->setAnchor({engine::Anchor_TL, engine::Anchor_TL, {1, 1, 1}});
    EXPECT_EQ(loose->getLocation(), unmoved);
    // With no window there is no corner to take, so even the top right point comes back as (0, 0).
    EXPECT_EQ(Window::getAnchorPoint(nullptr, engine::Anchor_TR, true), Vector2<float>(0, 0));
}

TEST_F(Screen, AnAnchoredWindowFollowsItsOwnerEveryTickAndStandsAtZOneWhenMade) {
    engine::ActorDescription description;
    description.location = {7, 8, 9};
    auto* const owner = spawn<Window>(window(), description);
    EXPECT_EQ(owner->getLocation(), Vector3<float>(0, 0, 1))
        << "a spawned window ignores the description's place";
    ASSERT_NE(owner->getMesh(), nullptr);
    EXPECT_EQ(owner->getMesh()->getURI(), engine::URI("builtin", "sprite"));
    // Texture slot 0 is filled by the spawn itself, as the test gives the window none.
    const auto texture = owner->getMaterialBinding()->getTexture(0);
    ASSERT_NE(texture, nullptr);

    owner->setSize({100, 50});
    auto* const child = spawn<Window>(owner);
    child->setSize({10, 10});
    child->setAnchor({engine::Anchor_TR, engine::Anchor_TR, {0, 0, 1}});
    // The owner's top right is (50, 25) and the child's own corner is (5, 5), which leaves (45,
    // 20) without waiting for a frame.
    EXPECT_EQ(child->getLocation(), Vector3<float>(45, 20, 1));
    // The anchor is worked out again during the frame that follows: the owner's corner is now
    // (100, 40), so the child moves to (95, 35).
    owner->setSize({200, 80});
    frame();
    EXPECT_EQ(child->getLocation(), Vector3<float>(95, 35, 1));
    // An unanchored window keeps whatever place it is given.
    owner->setLocation({-3, 4, 2});
    frame();
    EXPECT_EQ(owner->getLocation(), Vector3<float>(-3, 4, 2));
}

TEST_F(Screen, TheRootWindowOfAWindowIsItsNearestRootOwnerNeverItself) {
    EXPECT_EQ(window()->getRootWindow(), nullptr);
    auto* const outer = spawn<Window>(window());
    auto* const plain = spawn<engine::ActorBase>(outer);
    // A plain actor between windows does not end the search. From this window the walk up the
    // owners passes the plain actor and the outer window before it finds the fixture's root, while
    // the window below stops at this nearer one.
    auto* const inner = spawn<engine::RootWindow>(plain);
    auto* const deep = spawn<Window>(inner);
    EXPECT_EQ(outer->getRootWindow(), window());
    EXPECT_EQ(inner->getRootWindow(), window());
    EXPECT_EQ(deep->getRootWindow(), inner);
}

// ---------------------------------------------------------------------------------------------
// Input

// Each case plays touches over two overlapping windows and a third alone: "low" (z 2) at (0, 0),
// "high" (z 3) at (30, 0), both 100 x 100, and "alone" at (0, 150). Frames are noted one by one.
TEST_F(Screen, TouchesRaiseTheirEventsInOrderOnTheTopmostWindow) {
    struct Case {
        const char* name;
        // One step runs before each frame. The steps take the pointer by reference so that the
        // first can store the touch it queues and the later ones can change that same touch.
        std::vector<std::function<void(TouchEvent*&)>> frames;
        // The notes for each frame, indexed with the same counter as the steps, so both lists need
        // the same length.
        std::vector<WindowLog> expected;
    };
    // The low window spans x from -50 to 50 and the high one from -20 to 80. A start at (20, 10)
    // lies in both and goes to the high one; at (-40, 10) the touch has left it and is over the
    // low one, which still gets nothing because the touch did not start there. An end inside gives
    // hover, exit and release in one frame, while an end outside gives no notes, as the exit was
    // raised when the touch left.
    const std::vector<Case> cases = {
        {"a tap inside",
         {[&](TouchEvent*& t) { t = touchStart(-30, 0); }, [&](TouchEvent*& t) { endTouch(t, -30, 0); }},
         {{"low enter"}, {"low hover", "low exit", "low release"}}},
        {"a touch in the overlap goes only to the higher window, its end too",
         {[&](TouchEvent*& t) { t = touchStart(20, 10); }, [&](TouchEvent*& t) { moveTouch(t, -40, 10); },
          [&](TouchEvent*& t) { endTouch(t, -40, 10); }},
         {{"high enter"}, {"high exit"}, {}}},
        {"starting inside and ending outside: no release",
         {[&](TouchEvent*& t) { t = touchStart(0, 150); }, [&](TouchEvent*& t) { moveTouch(t, 10, 160); },
          [&](TouchEvent*& t) { moveTouch(t, 100, 160); }, [&](TouchEvent*& t) { endTouch(t, 100, 160); }},
         {{"alone enter"}, {"alone hover"}, {"alone exit"}, {}}},
        {"leaving and coming back, then ending inside",
         {[&](TouchEvent*& t) { t = touchStart(0, 150); }, [&](TouchEvent*& t) { moveTouch(t, 0, 300); },
          [&](TouchEvent*& t) { moveTouch(t, 0, 160); }, [&](TouchEvent*& t) { endTouch(t, 0, 160); }},
         {{"alone enter"}, {"alone exit"}, {"alone enter"}, {"alone hover", "alone exit", "alone release"}}},
        {"a cancelled touch inside is released like an ended one",
         {[&](TouchEvent*& t) { t = touchStart(0, 150); },
          [&](TouchEvent*& t) { endTouch(t, 0, 150, true); }},
         {{"alone enter"}, {"alone hover", "alone exit", "alone release"}}},
        {"a touch that starts outside every window and moves over one is never taken",
         {[&](TouchEvent*& t) { t = touchStart(0, -200); }, [&](TouchEvent*& t) { moveTouch(t, -30, 0); },
          [&](TouchEvent*& t) { endTouch(t, -30, 0); }},
         {{}, {}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* const low = addWindow(window(), "low", {100, 100}, {0, 0, 2});
        auto* const high = addWindow(window(), "high", {100, 100}, {30, 0, 3});
        auto* const alone = addWindow(window(), "alone", {100, 100}, {0, 150, 2});
        TouchEvent* touch = nullptr;
        for (std::size_t f = 0; f < c.frames.size(); ++f) {
            c.frames[f](touch);
            EXPECT_EQ(frameLog(), c.expected[f]) << "frame " << f;
        }
        for (Window* w :
             {static_cast<Window*>(low), static_cast<Window*>(high), static_cast<Window*>(alone)}) {
            EXPECT_TRUE(w->getTouches().empty());
            EXPECT_FALSE(w->isInside());
            // Windows left in place would take the touches of the next case, because at equal
            // world z the earlier child comes first.
            w->destroy();
        }
        frame();
    }
}

TEST_F(Screen, ConsumedTouchesNeverReachTheGameAndTheRestComeBackAsTheyWere) {
    (void)addWindow(window(), "a", {100, 100}, {0, 0, 2});
    TouchEvent* const taken = touchStart(0, 0);
    // The window reaches only 50 units up from the centre, so a touch at y 200 misses it and is
    // left for the game.
    TouchEvent* const missed = touchStart(0, 200);
    frame();
    EXPECT_EQ(game->seen, (std::vector<const engine::input::InputEvent*>{missed}));
    game->seen.clear();
    // Both touches move, which shows that a held touch stays consumed in later frames and not just
    // in the one where it started.
    moveTouch(taken, 10, 0);
    moveTouch(missed, 10, 200);
    frame();
    EXPECT_EQ(game->seen, (std::vector<const engine::input::InputEvent*>{missed}));
    // Without a camera the root window routes nothing.
    window()->setCamera(nullptr);
    game->seen.clear();
    frame();
    // Both arrive now, including the one the window had been holding.
    EXPECT_EQ(game->seen.size(), 2U);
}

TEST_F(Screen, ATouchHeldByAWindowThatIsHiddenOrDeafStillReachesItUntilItEnds) {
    auto* const button = addWindow(window(), "b", {100, 100}, {0, 0, 2});
    TouchEvent* const touch = touchStart(0, 0);
    frame();
    // Neither switch cuts off a touch that is already held: it still brings hover while it moves,
    // and exit and release when it ends.
    button->setHidden(true);
    button->setReceiveInput(false);
    moveTouch(touch, 5, 0);
    EXPECT_EQ(frameLog(), WindowLog{"b hover"});
    endTouch(touch, 5, 0);
    EXPECT_EQ(frameLog(), (WindowLog{"b hover", "b exit", "b release"}));
    // A new touch finds it neither shown nor listening.
    (void)touchStart(0, 0);
    EXPECT_EQ(frameLog(), WindowLog{});
}

TEST_F(Screen, WindowsBelowAPlainActorOrABlockingWindowNeverReceiveTouches) {
    auto* const plain = spawn<engine::ActorBase>(window());
    // Height cannot be why the window below is missed. Its world z is 7 (the root's 1, this 5 and
    // its own 1), yet the touch at (5, 5) falls through to the game.
    plain->setLocation({0, 0, 5});
    (void)addWindow(plain, "under-plain", {100, 100}, {0, 0, 1});
    auto* const blocker = addWindow(window(), "blocker", {60, 60}, {0, 200, 2});
    // The child lies in front of the blocker and covers the same area, so without this it would
    // take the touch. The blocker itself still receives touches.
    blocker->setBlocksInputToChildren(true);
    (void)addWindow(blocker, "under-blocker", {60, 60}, {0, 0, 1});
    TouchEvent* const a = touchStart(5, 5);
    TouchEvent* const b = touchStart(0, 200);
    EXPECT_EQ(frameLog(), WindowLog{"blocker enter"});
    EXPECT_EQ(game->seen, (std::vector<const engine::input::InputEvent*>{a}));
    endTouch(a, 5, 5);
    endTouch(b, 0, 200);
    EXPECT_EQ(frameLog(), (WindowLog{"blocker hover", "blocker exit", "blocker release"}));
}

// A draggable window follows the finger by its behaviour; on_drag gets the movement applied, (0, 0)
// for a still finger; the drag ends with the touch.
TEST_F(Screen, DragsMoveTheWindowByTheirBehaviour) {
    struct Case {
        std::int32_t behavior;
        Vector2<float> end;  // where the window stands after a move of (+12, +8)
        const char* drag;
    };
    // The finger goes from (10, 10) to (22, 18). On the diagonals the 12 appears on both axes and
    // the 8 of the y movement is dropped. Snapping moves the window from (0, 0) to the finger, so
    // the delta is the whole (22, 18) and not the finger's own (12, 8). With 42, which matches
    // none of the behaviours above, the drag is still raised but moves nothing.
    const std::vector<Case> cases = {
        {Window::DragByOffset, {12, 8}, "w drag(12.00,8.00)"},
        {Window::DragXAxisOnly, {12, 0}, "w drag(12.00,0.00)"},
        {Window::DragYAxisOnly, {0, 8}, "w drag(0.00,8.00)"},
        {Window::DragLeftDiagonalOnly, {12, -12}, "w drag(12.00,-12.00)"},
        {Window::DragRightDiagonalOnly, {12, 12}, "w drag(12.00,12.00)"},
        {Window::DragSnapToLocation, {22, 18}, "w drag(22.00,18.00)"},  // the centre takes the finger's point
        {42, {0, 0}, "w drag(0.00,0.00)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behavior);
        auto* const w = addWindow(window(), "w", {100, 100}, {0, 0, 2});
        w->setDraggable(true);
        w->setDragBehavior(c.behavior);
        TouchEvent* const touch = touchStart(10, 10);
        EXPECT_EQ(frameLog(), WindowLog{"w enter"});
        // The frame that raises enter does not start the drag yet; the next one does, with the
        // touch still down.
        EXPECT_FALSE(w->isDragging());
        moveTouch(touch, 22, 18);
        EXPECT_EQ(frameLog(), (WindowLog{"w hover", c.drag}));
        EXPECT_TRUE(w->isDragging());
        EXPECT_NEAR(w->getLocation().x, c.end.x, 1e-3);
        EXPECT_NEAR(w->getLocation().y, c.end.y, 1e-3);
        // Dragging changes x and y only, so the window keeps its height among the others.
        EXPECT_EQ(w->getLocation().z, 2.0F);
        // The touch is left alone for this frame. The movement of the frame before must not be
        // applied twice, hence the zero delta.
        EXPECT_EQ(frameLog(), (WindowLog{"w hover", "w drag(0.00,0.00)"}));
        endTouch(touch, 22, 18);
        // The last frame still raises hover and drag, and the drag ends before the window is left
        // and released.
        EXPECT_EQ(frameLog(),
                  (WindowLog{"w hover", "w drag(0.00,0.00)", "w dragend", "w exit", "w release"}));
        EXPECT_FALSE(w->isDragging());
        w->destroy();
        frame();
    }
}

TEST_F(Screen, AWindowThatStopsBeingReachedDropsItsTouchesOnceTheyEnd) {
    auto* const holder = addWindow(window(), "holder", {100, 100}, {0, 0, 2});
    auto* const w = addWindow(holder, "w", {40, 40}, {0, 0, 1});
    w->setDraggable(true);
    w->setDragBehavior(Window::DragByOffset);
    TouchEvent* touch = touchStart(0, 0);
    EXPECT_EQ(frameLog(), WindowLog{"w enter"});
    moveTouch(touch, 4, 0);
    EXPECT_EQ(frameLog(), (WindowLog{"w hover", "w drag(4.00,0.00)"}));
    // The walk now stops at the holder, so the end of the touch no longer gets to the inner
    // window. The holder notes nothing for it either, since it did not take the start.
    holder->setBlocksInputToChildren(true);
    // An end that does not reach the window brings no release, and here the exit comes before the
    // drag end, the reverse of an ordinary end.
    endTouch(touch, 4, 0);
    // The engine deletes the touch after this dispatch; the window lets go of it with an exit.
    EXPECT_EQ(frameLog(), (WindowLog{"w exit", "w dragend"}));
    EXPECT_TRUE(w->getTouches().empty());
    EXPECT_FALSE(w->isInside());
    EXPECT_FALSE(w->isDragging());
    // Reached again, it takes new touches as any window.
    holder->setBlocksInputToChildren(false);
    // The drag left the window centred on (4, 0), so the new touch starts at its middle.
    touch = touchStart(4, 0);
    EXPECT_EQ(frameLog(), WindowLog{"w enter"});
    // The touch ends in the frame right after its enter, so no drag begins although the window is
    // draggable.
    endTouch(touch, 4, 0);
    EXPECT_EQ(frameLog(), (WindowLog{"w hover", "w exit", "w release"}));
}

TEST_F(Screen, ResetTouchesLetsGoWithAnExitAndLeavesTheDrag) {
    auto* const w = addWindow(window(), "w", {100, 100}, {0, 0, 2});
    w->setDraggable(true);
    w->resetTouches();
    EXPECT_TRUE(log.empty()) << "nothing held, nothing raised";
    TouchEvent* const touch = touchStart(0, 0);
    frame();
    moveTouch(touch, 3, 0);
    frame();
    ASSERT_TRUE(w->isDragging());
    // The reset raises its event straight away, outside any frame, so the earlier notes are
    // cleared to leave that one alone in the log.
    log.clear();
    w->resetTouches();
    EXPECT_EQ(log, WindowLog{"w exit"});
    EXPECT_EQ(w->set_sizes.back(), 0U) << "with an empty set";
    EXPECT_TRUE(w->getTouches().empty());
    EXPECT_FALSE(w->isInside());
    // The reset neither lowers this flag nor raises a drag end.
    EXPECT_TRUE(w->isDragging());
    // The touch goes on without it: the game sees the rest.
    moveTouch(touch, 6, 0);
    game->seen.clear();
    frame();
    // The touch is still over the window but no longer a starting one, so the window does not take
    // it back.
    EXPECT_EQ(game->seen.size(), 1U);
}

// ---------------------------------------------------------------------------------------------
// Script slots

class ScriptedScreen : public kr::test::BasicWindowScreen<kr::test::ScriptTables> {
protected:
    // The value types are registered so that a drag slot can read delta.x and delta.y. The classes
    // are bound from base to derived, and the label bound on ActorBase is then readable on the
    // Window that a slot receives.
    void SetUp() override {
        BasicWindowScreen::SetUp();
        engine::lua::registerValueTypeBindings(L);
        krlb::ClassBinder<engine::ActorBase>(L, "ActorBase").readOnly<&engine::ActorBase::getLabel>("label");
        krlb::ClassBinder<engine::SpriteActor>(L, "SpriteActor");
        krlb::ClassBinder<Window>(L, "Window");
    }
    // The code may be any expression, so the tests also use this to put nil or a number in a slot.
    krlb::Ref function(const std::string& code) { return table(code); }
};

TEST_F(ScriptedScreen, SlotsAreCalledWithTheWindowTheTouchesAndTheTime) {
    ASSERT_EQ(run("calls = {}"), "");
    engine::ActorDescription description;
    description.label = "w";
    auto* const w = spawn<Window>(window(), description);
    w->setSize({100, 100});
    w->setLocation({0, 0, 2});
    w->setDraggable(true);
    w->setDragBehavior(Window::DragByOffset);
    // Builds a function that notes its name, the window's label, whether it was given touches, and
    // the time. The expected text has false in the third place because these slots receive nil for
    // the touches.
    const auto note = [&](const char* name) {
        return function(std::string("function(window, touches, dt) calls[#calls + 1] = '") + name +
                        " ' .. window.label .. ' ' .. tostring(touches ~= nil) .. ' ' .. dt end");
    };
    w->setOnEnter(note("enter"));
    w->setOnHover(note("hover"));
    w->setOnExit(note("exit"));
    w->setOnRelease(note("release"));
    w->setOnDragEnd(note("dragend"));
    // This slot has a parameter more than the others, the delta before the time, so it needs a
    // function of its own.
    w->setOnDrag(
        function("function(window, touches, delta, dt) calls[#calls + 1] = 'drag ' .. delta.x .. ',' .. "
                 "delta.y .. ' ' .. dt "
                 "end"));
    TouchEvent* const touch = touchStart(0, 0);
    frame();
    moveTouch(touch, 10, 0);
    frame();
    endTouch(touch, 10, 0);
    frame();
    // The three frames give enter, then hover and drag, then the five notes of the end. A frame of
    // 1/64 s is exactly 0.015625, so the time can be compared as text.
    EXPECT_EQ(eval("return table.concat(calls, '; ')"),
              "enter w false 0.015625; hover w false 0.015625; drag 10,0 0.015625; hover w false 0.015625; "
              "drag 0,0 0.015625; dragend w false 0.015625; exit w false 0.015625; release w false 0.015625");
    EXPECT_TRUE(s_scriptErrors.empty());
}

// An error in one slot is reported and the step goes on; a slot holding nil is not called, one
// holding something else that cannot be called reports that.
TEST_F(ScriptedScreen, ErrorsInSlotsAreReportedAndLaterSlotsStillRun) {
    ASSERT_EQ(run("calls = {}"), "");
    auto* const w = spawn<Window>(window());
    w->setSize({100, 100});
    w->setOnHover(function("function() error('hover broke') end"));
    w->setOnExit(function("nil"));
    w->setOnRelease(function("function() calls[#calls + 1] = 'release' end"));
    // The number fails in the first frame, when enter is raised, and the hover function fails in
    // the second. The reports therefore come in that order, although the hover slot was filled
    // first, and the nil exit slot adds none.
    w->setOnEnter(function("42"));
    TouchEvent* const touch = touchStart(0, 0);
    frame();
    endTouch(touch, 0, 0);
    frame();
    EXPECT_EQ(eval("return table.concat(calls, '; ')"), "release");
    ASSERT_EQ(s_scriptErrors.size(), 2U);
    EXPECT_NE(s_scriptErrors[0].find("attempt to call"), std::string::npos) << s_scriptErrors[0];
    EXPECT_NE(s_scriptErrors[1].find("hover broke"), std::string::npos) << s_scriptErrors[1];
}

}  // namespace
