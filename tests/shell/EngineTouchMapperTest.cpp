#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/scene/Engine.h"
#include "engine/scene/input/TouchEvent.h"
#include "os/display/HeadlessGLContext.h"
#include "shell/EngineTouchMapper.h"
#include "shell/KRGLView2.h"
#include "tests/support/ScopedEnvironment.h"

namespace {

using engine::input::TouchEvent;
using os::display::Touch;

struct Seen {
    std::int32_t id;
    std::int32_t type;
    float x;
    float y;
    std::int32_t taps;
};

class RecordingEngine : public engine::Engine {
public:
    void onInputEventsHook(engine::input::InputEventSet& events, float dt) override {
        std::vector<Seen> frame;
        for (engine::input::InputEvent* event : events) {
            if (auto* const touch = TouchEvent::fast_cast(event)) {
                frame.push_back({touch->getId(), touch->getType(), touch->getLocation().x,
                                 touch->getLocation().y, touch->getTaps()});
            }
        }
        frames.push_back(frame);
        Engine::onInputEventsHook(events, dt);
    }
    std::vector<std::vector<Seen>> frames;
};

class EngineTouchMapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        context = os::display::HeadlessGLContext::create({}, error);
        ASSERT_TRUE(context) << error;
        ASSERT_TRUE(context->makeCurrent());
        engine.initialize();
        engine.created();
    }
    void TearDown() override { engine.destroy(); }

    static Touch at(float x, float y, std::uint64_t id = 1, int taps = 1) { return Touch{id, x, y, taps}; }

    // The engine opens the audio system: into the null device, with no sound card and no sound server.
    const kr::test::ScopedEnvironment silent{{{"ALSOFT_DRIVERS", std::string("null")}}};
    std::unique_ptr<os::display::HeadlessGLContext> context;
    RecordingEngine engine;
};

// The view's current size measures the touches: corners, centre, and a drag past the edge held there.
TEST_F(EngineTouchMapperTest, NormalisesToTheCurrentViewSize) {
    shell::KRGLView2 view(*context, 200, 100);
    const shell::EngineTouchMapper mapper(engine, view);
    struct Case {
        float x, y, nx, ny;
    };
    for (const Case& c : std::vector<Case>{{0, 0, -0.5F, 0.5F},
                                           {100, 50, 0.0F, 0.0F},
                                           {200, 100, 0.5F, -0.5F},
                                           {250, -20, 0.5F, 0.5F},
                                           {50, 75, -0.25F, -0.25F}}) {
        const Vector2<float> p = mapper.transformedTouchPoint(at(c.x, c.y));
        EXPECT_FLOAT_EQ(p.x, c.nx) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(p.y, c.ny) << c.x << "," << c.y;
    }
    view.setPointSize(400, 100);
    EXPECT_FLOAT_EQ(mapper.transformedTouchPoint(at(100, 50)).x, -0.25F);
    view.setPointSize(0, 0);
    EXPECT_FLOAT_EQ(mapper.transformedTouchPoint(at(100, 50)).x, 0.0F);
}

// A tap between two frames is a start in one and an end in the next, with the lift's place and tap
// count; a move before the start is dispatched is not taken; a normal drag moves.
TEST_F(EngineTouchMapperTest, ATapBetweenFramesIsAStartThenAnEndAndADragMoves) {
    shell::KRGLView2 view(*context, 100, 100);
    shell::EngineTouchMapper mapper(engine, view);
    mapper.touchesBegan({at(50, 50, 1)});
    mapper.touchesMoved({at(60, 50, 1)});
    mapper.touchesEnded({at(75, 50, 1, 2)});
    mapper.touchesBegan({at(0, 0, 2), at(100, 100, 3)});
    engine.frame();
    mapper.touchesMoved({at(10, 0, 2)});
    engine.frame();
    mapper.touchesEnded({at(20, 0, 2), at(100, 100, 3)});
    engine.frame();
    engine.frame();
    // The fourth frame has nothing left to dispatch.
    ASSERT_EQ(engine.frames.size(), 3U);
    ASSERT_EQ(engine.frames[0].size(), 3U);
    // One event object: the start is seen where the finger lifted, never where it moved meanwhile.
    EXPECT_EQ(engine.frames[0][0].type, TouchEvent::TouchStart);
    EXPECT_FLOAT_EQ(engine.frames[0][0].x, 0.25F);
    EXPECT_NE(engine.frames[0][1].id, engine.frames[0][2].id);
    ASSERT_EQ(engine.frames[1].size(), 3U);
    EXPECT_EQ(engine.frames[1][0].type, TouchEvent::TouchEnd);
    EXPECT_FLOAT_EQ(engine.frames[1][0].x, 0.25F);
    EXPECT_EQ(engine.frames[1][0].taps, 2);
    EXPECT_EQ(engine.frames[1][1].type, TouchEvent::Touching);
    EXPECT_FLOAT_EQ(engine.frames[1][1].x, -0.4F);
    ASSERT_EQ(engine.frames[2].size(), 2U);
    EXPECT_EQ(engine.frames[2][0].type, TouchEvent::TouchEnd);
    EXPECT_FLOAT_EQ(engine.frames[2][0].x, -0.3F);
    EXPECT_EQ(mapper.trackedTouches(), 0U);
}

// A touch cancelled before its start was dispatched is seen once, cancelled; with a limit of one
// touch a second finger makes no event; an end for a touch never started changes nothing.
TEST_F(EngineTouchMapperTest, CancelsLimitsAndIgnoresStrangers) {
    shell::KRGLView2 view(*context, 100, 100);
    shell::EngineTouchMapper mapper(engine, view);
    mapper.touchesBegan({at(10, 10, 1)});
    mapper.touchesEnded({at(10, 10, 1)});
    mapper.touchesCancelled({at(10, 10, 1)});
    mapper.setMaxTouches(1);
    mapper.touchesBegan({at(10, 10, 4), at(20, 20, 5)});
    mapper.touchesEnded({at(20, 20, 9)});
    engine.frame();
    engine.frame();
    ASSERT_EQ(engine.frames[0].size(), 2U);
    EXPECT_EQ(engine.frames[0][0].type, TouchEvent::TouchStart);
    EXPECT_EQ(engine.frames[0][1].type, TouchEvent::TouchStart);
    // Cancelling after the end was recorded finds nothing tracked: the transient end stands.
    ASSERT_EQ(engine.frames[1].size(), 2U);
    EXPECT_EQ(engine.frames[1][0].type, TouchEvent::TouchEnd);
    EXPECT_EQ(engine.frames[1][1].type, TouchEvent::Touching);
    EXPECT_EQ(mapper.trackedTouches(), 1U);

    mapper.touchesCancelled({at(30, 30, 4)});
    mapper.touchesBegan({at(40, 40, 6)});
    mapper.touchesCancelled({at(40, 40, 6)});
    engine.frame();
    ASSERT_EQ(engine.frames[2].size(), 2U);
    EXPECT_EQ(engine.frames[2][0].type, TouchEvent::TouchCancelled);
    EXPECT_FLOAT_EQ(engine.frames[2][0].x, -0.2F);
    EXPECT_EQ(engine.frames[2][1].type, TouchEvent::TouchCancelled);
    EXPECT_EQ(mapper.trackedTouches(), 0U);
}

}  // namespace
