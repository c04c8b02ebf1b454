#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/scene/SingleTouchWindowGame.h"
#include "engine/scene/input/FrameEvent.h"
#include "engine/scene/input/TouchEvent.h"
#include "tests/engine/scene/SceneFixture.h"

namespace {

using engine::input::InputEvent;
using engine::input::InputEventSet;
using engine::input::TouchEvent;

// Notes the ids it sees; takes every touch that starts when `take` is set.
template <class Base>
class Noting : public Base {
public:
    void handleInputEvents(InputEventSet& events, float /*dt*/) override {
        std::vector<InputEvent*> taken;
        for (InputEvent* event : events) {
            seen.push_back(event->getId());
            const auto* touch = TouchEvent::fast_cast(event);
            if ((take && touch != nullptr && touch->getType() == TouchEvent::TouchStart) || take_everything) {
                taken.push_back(event);
            }
        }
        for (InputEvent* event : taken) {
            events.erase(event);
        }
    }
    std::vector<std::int32_t> seen;
    bool take = false;
    bool take_everything = false;
};

using SingleTouchGame = Noting<engine::SingleTouchWindowGame>;
using PlainGame = Noting<engine::Game>;

// `other` registers first and so is handled after `single`.
class SingleTouch : public kr::test::SceneFixture {
protected:
    void SetUp() override {
        kr::test::SceneFixture::SetUp();
        other = spawn<PlainGame>(root());
        single = spawn<SingleTouchGame>(root());
    }

    void frame() {
        single->seen.clear();
        other->seen.clear();
        step(0.02);
    }

    TouchEvent* queueTouch() {
        auto touch = std::make_unique<TouchEvent>();
        touch->setType(TouchEvent::TouchStart);
        return engine.addInputEvent(std::move(touch));
    }

    PlainGame* other = nullptr;
    SingleTouchGame* single = nullptr;
};

using Ids = std::vector<std::int32_t>;

TEST_F(SingleTouch, ATakenTouchBelongsToTheGameUntilItEnds) {
    single->take = true;
    TouchEvent* first = queueTouch();
    TouchEvent* second = queueTouch();
    const std::int32_t firstId = first->getId();
    frame();
    // The older touch is taken; the walk stops there, so the younger one goes only to the others.
    EXPECT_EQ(single->seen, (Ids{first->getId()}));
    EXPECT_EQ(other->seen, (Ids{second->getId()}));
    EXPECT_EQ(single->getActiveTouch(), first);

    frame();
    EXPECT_EQ(single->seen, (Ids{first->getId()}));
    EXPECT_EQ(other->seen, (Ids{second->getId()}));

    first->setType(TouchEvent::TouchEnd);
    frame();
    EXPECT_EQ(single->seen, (Ids{firstId}));
    EXPECT_EQ(single->getActiveTouch(), nullptr);
    EXPECT_FALSE(engine.hasInputEvent(first));

    // Free again: the other touch, now moving, is not taken, since only starting touches are.
    frame();
    EXPECT_TRUE(single->seen.empty());
    EXPECT_EQ(other->seen, (Ids{second->getId()}));
    second->setType(TouchEvent::TouchEnd);
    frame();
}

TEST_F(SingleTouch, ATouchNobodyTakesStaysForTheOthers) {
    TouchEvent* touch = queueTouch();
    frame();
    EXPECT_EQ(single->seen, (Ids{touch->getId()}));
    EXPECT_EQ(other->seen, (Ids{touch->getId()}));
    EXPECT_EQ(single->getActiveTouch(), nullptr);
    frame();  // moving now, and never captured
    EXPECT_TRUE(single->seen.empty());
    EXPECT_EQ(other->seen, (Ids{touch->getId()}));
    touch->setType(TouchEvent::TouchCancelled);
    frame();
}

// The game never sees its touch end when the game above it empties the set in that frame: the
// engine deletes the touch, and the game lets go of it instead of reading it again.
TEST_F(SingleTouch, ATouchEndedOutOfSightIsLetGo) {
    single->take = true;
    auto* gate = spawn<PlainGame>(root());
    single->setOwner(gate);
    TouchEvent* touch = queueTouch();
    frame();
    ASSERT_EQ(single->getActiveTouch(), touch);
    touch->setType(TouchEvent::TouchEnd);
    gate->take_everything = true;
    frame();
    EXPECT_TRUE(single->seen.empty());
    EXPECT_FALSE(engine.hasInputEvent(touch));
    gate->take_everything = false;
    engine.addInputEvent(std::make_unique<engine::input::FrameEvent>());
    frame();
    EXPECT_EQ(single->getActiveTouch(), nullptr);
    EXPECT_EQ(single->seen.size(), 1U);  // the frame event only

    TouchEvent* next = queueTouch();
    frame();
    EXPECT_EQ(single->getActiveTouch(), next);
    next->setType(TouchEvent::TouchEnd);
    frame();
}

}  // namespace
