/*
 * Drives the input dispatch of the engine and compares what recording games under the root were
 * shown. The fixture queues an event, advances the clock and steps a frame; the engine hands its
 * events to the games, which add notes to one shared vector, and then moves touches on or deletes
 * events that are over. Event pointers kept by the tests are owned by the engine, so after a frame
 * some serve only as addresses to look up. The last two tests use the event set and the events
 * alone, without an engine.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/scene/Game.h"
#include "engine/scene/OrthographicCamera.h"
#include "engine/scene/input/FrameEvent.h"
#include "engine/scene/input/InputEvent.h"
#include "engine/scene/input/InputEventSet.h"
#include "engine/scene/input/KeyEvent.h"
#include "engine/scene/input/MouseEvent.h"
#include "engine/scene/input/MouseHoverEvent.h"
#include "engine/scene/input/ScrollWheelEvent.h"
#include "engine/scene/input/TouchEvent.h"
#include "tests/engine/scene/SceneFixture.h"

namespace {

using engine::input::InputEvent;
using engine::input::InputEventSet;
using engine::input::TouchEvent;

// Notes every event it is handed as "label:id:type:duration"; may consume the touches it sees.
class RecordingGame : public engine::Game {
public:
    // The set is shared by the games of a frame, so what one game erases the games after it do not
    // see. An event is noted before it is erased, so the consuming game still reports it.
    void handleInputEvents(InputEventSet& events, float /*dt*/) override {
        // Touches to erase are gathered first, because erasing from the set inside the loop would
        // disturb the iteration over it.
        std::vector<InputEvent*> taken;
        for (InputEvent* event : events) {
            std::string note = getLabel() + ":" + std::to_string(event->getId());
            // The cast gives null for an event that is not a touch; its note then ends after the
            // id, as in "a:7".
            if (const auto* touch = TouchEvent::fast_cast(event)) {
                note += ":" + std::to_string(touch->getType()) + ":" + std::to_string(touch->getDuration());
                if (consume) {
                    taken.push_back(event);
                }
            }
            seen->push_back(note);
        }
        for (InputEvent* event : taken) {
            events.erase(event);
        }
    }
    // Points to the vector of the fixture, so the notes of several games end up in one list in the
    // order of the calls. It must be set before the first event arrives.
    std::vector<std::string>* seen = nullptr;
    bool consume = false;
};

class InputDispatch : public kr::test::SceneFixture {
protected:
    // The order of the calls matters: the game added last is handed the events first.
    RecordingGame* addGame(const char* label, bool consume = false) {
        engine::ActorDescription description;
        description.label = label;
        auto* game = spawn<RecordingGame>(root(), description);
        // Set after the spawn and before any frame, so the game has a place for its notes when it
        // is first called.
        game->seen = &seen;
        game->consume = consume;
        return game;
    }

    // Steps a frame and returns what the games saw in it.
    std::vector<std::string> frame(double seconds) {
        // Dropping the notes of the previous frame first means an empty result proves that no game
        // was shown an event in this one.
        seen.clear();
        // The clock has to move before the frame, which measures its dt from it; 0.03 here becomes
        // a touch duration of 0.03.
        clock.advance(seconds);
        engine.frame();
        return seen;
    }

    // Both locations start out equal, so the touch begins without any movement. The returned
    // pointer belongs to the engine and is valid until a purge deletes the touch.
    TouchEvent* queueTouch(const Vector2<float>& location) {
        auto touch = std::make_unique<TouchEvent>();
        touch->setType(TouchEvent::TouchStart);
        touch->setLocation(location);
        touch->setLastLocation(location);
        return engine.addInputEvent(std::move(touch));
    }

    std::vector<std::string> seen;
};

// Has to format exactly as the recording game does, down to the six decimals of std::to_string: a
// duration of 0.03 reads "0.030000" on both sides.
std::string note(const char* game, const InputEvent* event, int type, float duration) {
    return std::string(game) + ":" + std::to_string(event->getId()) + ":" + std::to_string(type) + ":" +
           std::to_string(duration);
}

// A touch's whole life: every game sees it once starting and once ending (the most recently
// registered game first), its duration grows only while it moves, and the purge deletes it.
TEST_F(InputDispatch, TouchIsSeenOnceStartingAndOnceEndingThenPurged) {
    addGame("a");
    addGame("b");
    TouchEvent* touch = queueTouch({0.1F, 0.2F});

    // The type is still 0, the start, while the games look at it, and the duration is 0 although
    // 0.02 seconds have passed. The change to Touching comes after the dispatch.
    EXPECT_EQ(frame(0.02), (std::vector<std::string>{note("b", touch, 0, 0), note("a", touch, 0, 0)}));
    EXPECT_EQ(touch->getType(), TouchEvent::Touching);
    EXPECT_EQ(touch->getLastLocation(), Vector2<float>(0.1F, 0.2F));

    // Now the touch is moving, so the 0.03 seconds of the next frame count and are already in the
    // duration that the games see.
    touch->setLocation({0.3F, 0.2F});
    EXPECT_EQ(frame(0.03),
              (std::vector<std::string>{note("b", touch, 1, 0.03F), note("a", touch, 1, 0.03F)}));
    EXPECT_EQ(touch->getLastLocation(), Vector2<float>(0.3F, 0.2F));  // where it was at the end of the frame

    // From here the duration stands still: the last frame takes 0.02 seconds, but the games still
    // see 0.03.
    touch->setType(TouchEvent::TouchEnd);
    EXPECT_EQ(frame(0.02),
              (std::vector<std::string>{note("b", touch, 2, 0.03F), note("a", touch, 2, 0.03F)}));
    // The pointer is only compared here, not followed.
    EXPECT_FALSE(engine.hasInputEvent(touch));  // deleted by the purge
    EXPECT_TRUE(frame(0.02).empty());
}

// Scripts are handed copies of the engine; a copy holds the queued events of the engine it was
// copied from but never moves them on or deletes them, so two engines dispatching the same frame, in
// either order, show the events to the tree and delete each of them once.
TEST_F(InputDispatch, EngineCopiesDispatchingTheSameFrameDeleteNothingTwice) {
    addGame("a");
    TouchEvent* touch = queueTouch({0, 0});
    auto* once = engine.addInputEvent(std::make_unique<engine::input::FrameEvent>());
    // Built now because the frame of the engine deletes the event, and its id with it.
    const std::string onceSeen = "a:" + std::to_string(once->getId());
    // The copy takes over the pointers of both queued events but not their ownership, and it shows
    // them to the same tree of games.
    engine::Engine copy = engine;
    EXPECT_EQ(copy.getInputEvents().size(), 2U);

    seen.clear();
    copy.frame();
    EXPECT_EQ(seen, (std::vector<std::string>{note("a", touch, 0, 0), onceSeen}));
    EXPECT_EQ(touch->getType(), TouchEvent::TouchStart);  // still its engine's to move on
    EXPECT_TRUE(engine.hasInputEvent(once));
    // The copy has dropped the one-shot event from its own queue after showing it, while the
    // engine that owns it has yet to dispatch it.
    EXPECT_FALSE(copy.hasInputEvent(once));
    // The engine shows the same two events as if the frame of the copy had not happened: the touch
    // is still starting, with duration 0.
    EXPECT_EQ(frame(0.02), (std::vector<std::string>{note("a", touch, 0, 0), onceSeen}));
    EXPECT_EQ(touch->getType(), TouchEvent::Touching);
    EXPECT_FALSE(engine.hasInputEvent(once));

    touch->setType(TouchEvent::TouchEnd);
    EXPECT_EQ(frame(0.02), (std::vector<std::string>{note("a", touch, 2, 0)}));
    // The copy still held the touch its engine has deleted: it drops it unread.
    seen.clear();
    // The queue of the copy holds an address whose object is gone, so it has to find that out
    // without reading the event.
    copy.frame();
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(copy.getInputEvents().empty());

    // What is queued through the copy is the copy's own, dispatched and deleted by it.
    auto* own = copy.addInputEvent(std::make_unique<engine::input::FrameEvent>());
    const std::string ownSeen = "a:" + std::to_string(own->getId());
    copy.frame();
    EXPECT_EQ(seen, std::vector<std::string>{ownSeen});
    EXPECT_FALSE(copy.hasInputEvent(own));
    // Ownership works in the other direction too: an event queued through the copy does not turn
    // up in the engine it was copied from.
    EXPECT_TRUE(frame(0.02).empty());
}

TEST_F(InputDispatch, ConsumingHidesTheEventFromLaterGamesButNotFromThePurge) {
    addGame("a");
    addGame("b", true);  // handled first
    TouchEvent* touch = queueTouch({0, 0});
    // The game b erases the touch from the set that a would have been handed, so only one note
    // appears. The step to Touching still happens, so it does not depend on what the games leave
    // in that set.
    EXPECT_EQ(frame(0.02), (std::vector<std::string>{note("b", touch, 0, 0)}));
    EXPECT_EQ(touch->getType(), TouchEvent::Touching);
    touch->setType(TouchEvent::TouchCancelled);
    // A cancelled touch is shown once more, as type 3, and then deleted just as an ended one is.
    EXPECT_EQ(frame(0.02), (std::vector<std::string>{note("b", touch, 3, 0)}));
    EXPECT_FALSE(engine.hasInputEvent(touch));
}

TEST_F(InputDispatch, AnEmptyQueueCallsNoGame) {
    addGame("a");
    EXPECT_TRUE(frame(0.02).empty());
    // Shows that the frame did run, so the empty list above means no game was called and not that
    // the frame was skipped.
    EXPECT_EQ(engine.getFrameCount(), 1U);
}

TEST_F(InputDispatch, EventsArriveInTheOrderOfTheirIds) {
    addGame("a");
    // An id is given when an event is constructed, not when it is queued. This one is made first
    // and queued second, and still has to arrive first.
    auto made = std::make_unique<engine::input::FrameEvent>();
    auto* first = made.get();
    auto* second = engine.addInputEvent(std::make_unique<engine::input::FrameEvent>());
    engine.addInputEvent(std::move(made));
    // Already queued: nothing happens (and the event is not deleted twice).
    engine.addInputEvent(std::unique_ptr<engine::input::FrameEvent>(second));
    EXPECT_EQ(engine.getInputEvents().size(), 2U);
    EXPECT_EQ(frame(0.02), (std::vector<std::string>{"a:" + std::to_string(first->getId()),
                                                     "a:" + std::to_string(second->getId())}));
    EXPECT_TRUE(engine.getInputEvents().empty());
}

TEST_F(InputDispatch, ThePurgeDeletesOneShotEventsAndKeepsTheOthers) {
    struct Case {
        const char* name;
        InputEvent* event;
        bool kept;
    };
    // The state is left at its default, which the purge treats as a key still held.
    auto* pressed = engine.addInputEvent(std::make_unique<engine::input::KeyEvent>());
    auto* released = engine.addInputEvent(std::make_unique<engine::input::KeyEvent>());
    released->m_state = engine::input::KeyEvent::kReleased;
    auto* mouse = engine.addInputEvent(std::make_unique<engine::input::MouseEvent>());
    mouse->setType(TouchEvent::TouchStart);
    // Never started: kept, and its last location follows.
    auto* unknown = engine.addInputEvent(std::make_unique<TouchEvent>());
    // Moves the location away from the last location, so that the check after the frame can tell
    // whether the purge copied it over.
    unknown->setLocation({0.4F, 0.4F});
    // The rows that call addInputEvent queue their event while the table is being built, so the
    // whole table is in the queue before the single frame below.
    const std::vector<Case> cases = {
        {"frame event", engine.addInputEvent(std::make_unique<engine::input::FrameEvent>()), false},
        {"scroll wheel", engine.addInputEvent(std::make_unique<engine::input::ScrollWheelEvent>()), false},
        {"key held", pressed, true},
        {"key released", released, false},
        {"mouse hover", engine.addInputEvent(std::make_unique<engine::input::MouseHoverEvent>()), true},
        {"mouse press", mouse, true},
        {"touch of no state", unknown, true},
        {"plain event", engine.addInputEvent(std::make_unique<InputEvent>()), true},
    };
    frame(0.02);
    for (const auto& c : cases) {
        // Looks up by address alone, so it also works for the events that the purge has deleted.
        EXPECT_EQ(engine.hasInputEvent(c.event), c.kept) << c.name;
    }
    EXPECT_EQ(mouse->getType(), TouchEvent::Touching);
    EXPECT_EQ(unknown->getLastLocation(), Vector2<float>(0.4F, 0.4F));
    // The kept ones go with the engine.
}

TEST_F(InputDispatch, QueuingNotesTheLocationAndCamerasConvertIt) {
    TouchEvent* touch = queueTouch({0.5F, 0.5F});
    // Moves the touch after it was queued; the queued location must keep the 0.5 it had then.
    touch->setLocation({0.0F, 0.0F});
    EXPECT_EQ(touch->getQueuedLocation(), Vector2<float>(0.5F, 0.5F));
    // Without a camera the location comes back unconverted, with 0 as its z.
    EXPECT_EQ(touch->getLocation(nullptr), Vector3<float>(0, 0, 0));

    auto* camera = spawn<engine::OrthographicCamera>(root());
    camera->setWorldSize({320, 480});
    camera->setClippingPlanes({-1, 1});
    camera->setLocation({100, 50, 0});
    touch->setLocation({0.5F, 0.5F});
    // The touch location is a fraction of the world size, counted from the location of the camera:
    // 100 + 0.5 * 320 = 260 and 50 + 0.5 * 480 = 290. The z of -1 matches the first clipping
    // plane, as the camera is at z 0.
    EXPECT_EQ(touch->getLocation(camera), Vector3<float>(260, 290, -1));
    touch->setType(TouchEvent::TouchEnd);
    frame(0.02);
}

TEST(InputEventSet, OrderedByIdAndSearchedByAddress) {
    // Constructed in this order, the three get rising ids. They are locals and the set keeps only
    // their addresses, so it must not delete them.
    InputEvent a;
    InputEvent b;
    InputEvent c;
    InputEventSet set;
    // Inserted as c, a, b to show that the order comes from the ids. A repeated or null pointer is
    // refused with false and leaves the size at 3.
    EXPECT_TRUE(set.insert(&c));
    EXPECT_TRUE(set.insert(&a));
    EXPECT_FALSE(set.insert(&a));
    EXPECT_TRUE(set.insert(&b));
    EXPECT_FALSE(set.insert(nullptr));
    ASSERT_EQ(set.size(), 3U);
    EXPECT_EQ(set[0], &a);
    EXPECT_EQ(set[1], &b);
    EXPECT_EQ(set[2], &c);
    EXPECT_TRUE(set.erase(&b));
    EXPECT_FALSE(set.erase(&b));
    EXPECT_FALSE(set.contains(&b));
    EXPECT_TRUE(set.contains(&c));
    EXPECT_LT(a.getId(), b.getId());
}

TEST(InputEvent, DurationGrowsOnUpdateAndForTouchesOnlyWhileMoving) {
    InputEvent plain;
    plain.update(0.5F);
    EXPECT_FLOAT_EQ(plain.getDuration(), 0.5F);
    TouchEvent touch;
    EXPECT_EQ(touch.getType(), TouchEvent::TouchUnknown);
    EXPECT_EQ(touch.getTaps(), 0);
    // Four updates of a whole second, one per type that is not moving, must add nothing at all;
    // the 0.25 that follows is then the entire duration.
    for (const int type : {TouchEvent::TouchStart, TouchEvent::TouchEnd, TouchEvent::TouchCancelled,
                           TouchEvent::TouchUnknown}) {
        touch.setType(type);
        touch.update(1.0F);
    }
    EXPECT_EQ(touch.getDuration(), 0.0F);
    touch.setType(TouchEvent::Touching);
    touch.update(0.25F);
    EXPECT_EQ(touch.getDuration(), 0.25F);
}

}  // namespace
