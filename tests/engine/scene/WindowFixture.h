#pragma once
// A screen of windows: a window game under the engine's root game, seen through an orthographic UI
// camera of 320 x 480 world units centred on the game's origin (one unit a point of the 320 x 480
// view), and touches queued in the engine as the touch mapper queues them. Points are given in the
// game's units (y upwards, (0, 0) the centre of the screen); frames last 1/64 s, exactly.

#include <cstdio>
#include <string>
#include <vector>

#include "engine/math/Vector2.h"
#include "engine/scene/OrthographicCamera.h"
#include "engine/scene/RootWindow.h"
#include "engine/scene/Window.h"
#include "engine/scene/WindowGame.h"
#include "engine/scene/input/InputEventSet.h"
#include "engine/scene/input/TouchEvent.h"
#include "tests/engine/scene/SceneFixture.h"

namespace kr::test {

using WindowLog = std::vector<std::string>;

// Notes each event operation of a window as "<label> <event>" (a drag with its delta) before it
// runs the class's own.
template <class Base>
class Recording : public Base {
public:
    using Set = engine::input::InputEventSet;

    void onEnter(const Set& touches, float dt) override {
        note("enter", touches);
        Base::onEnter(touches, dt);
    }
    void onHover(const Set& touches, float dt) override {
        note("hover", touches);
        Base::onHover(touches, dt);
    }
    void onExit(const Set& touches, float dt) override {
        note("exit", touches);
        Base::onExit(touches, dt);
    }
    void onRelease(const Set& touches, float dt) override {
        note("release", touches);
        Base::onRelease(touches, dt);
    }
    void onDrag(const Set& touches, const Vector2<float>& delta, float dt) override {
        char text[64];
        std::snprintf(text, sizeof text, "drag(%.2f,%.2f)", static_cast<double>(delta.x),
                      static_cast<double>(delta.y));
        note(text, touches);
        Base::onDrag(touches, delta, dt);
    }
    void onDragEnd(const Set& touches, float dt) override {
        note("dragend", touches);
        Base::onDragEnd(touches, dt);
    }

    WindowLog* log = nullptr;
    // The size of the touch set of every noted event, in order.
    std::vector<std::size_t> set_sizes;

private:
    void note(const std::string& what, const Set& touches) {
        set_sizes.push_back(touches.size());
        if (log != nullptr) {
            log->push_back(this->getLabel() + " " + what);
        }
    }
};

// A window game that notes the touches its own handling sees (those no window consumed).
class TouchNotingGame : public engine::WindowGame {
public:
    void handleInputEvents(engine::input::InputEventSet& events, float dt) override {
        for (engine::input::InputEvent* const event : events) {
            if (engine::input::TouchEvent::fast_cast(event) != nullptr) {
                seen.push_back(event);
            }
        }
        engine::WindowGame::handleInputEvents(events, dt);
    }
    std::vector<const engine::input::InputEvent*> seen;
};

template <class Base>
class BasicWindowScreen : public BasicSceneFixture<Base> {
protected:
    static constexpr float kWidth = 320.0F;
    static constexpr float kHeight = 480.0F;
    static constexpr double kFrame = 1.0 / 64.0;

    void SetUp() override {
        BasicSceneFixture<Base>::SetUp();
        game = this->template spawn<TouchNotingGame>(this->root());
        camera = this->template spawn<engine::OrthographicCamera>(game);
        camera->setWorldSize({kWidth, kHeight});
        camera->setScreenSize({kWidth, kHeight});
        camera->setViewportSize({kWidth, kHeight});
        camera->setClippingPlanes({-100.0F, 100.0F});
        camera->setScene(game->getWindow());
        window()->setCamera(camera);
    }

    [[nodiscard]] engine::RootWindow* window() const { return game->getWindow(); }

    // A window of `size` at `location` of its owner (unanchored), noting into `log`.
    template <class W = Recording<engine::Window>>
    W* addWindow(engine::ActorBase* owner, const char* label, const Vector2<float>& size,
                 const Vector3<float>& location) {
        engine::ActorDescription description;
        description.label = label;
        W* const made = this->template spawn<W>(owner, description);
        made->setSize(size);
        made->setLocation(location);
        if constexpr (requires { made->log; }) {
            made->log = &log;
        }
        return made;
    }

    [[nodiscard]] static Vector2<float> screen(float x, float y) { return {x / kWidth, y / kHeight}; }

    engine::input::TouchEvent* touchStart(float x, float y) {
        auto touch = std::make_unique<engine::input::TouchEvent>();
        touch->setType(engine::input::TouchEvent::TouchStart);
        touch->setLocation(screen(x, y));
        touch->setLastLocation(screen(x, y));
        return this->engine.addInputEvent(std::move(touch));
    }
    // As the touch mapper moves a touch whose start was dispatched.
    static void moveTouch(engine::input::TouchEvent* touch, float x, float y) {
        touch->setType(engine::input::TouchEvent::Touching);
        touch->setLocation(screen(x, y));
    }
    static void endTouch(engine::input::TouchEvent* touch, float x, float y, bool cancelled = false) {
        touch->setType(cancelled ? engine::input::TouchEvent::TouchCancelled
                                 : engine::input::TouchEvent::TouchEnd);
        touch->setLocation(screen(x, y));
    }

    void frame() { this->step(kFrame); }
    // The notes of one frame.
    WindowLog frameLog() {
        log.clear();
        frame();
        return log;
    }

    TouchNotingGame* game = nullptr;
    engine::OrthographicCamera* camera = nullptr;
    WindowLog log;
};

class WindowScreen : public BasicWindowScreen<NoScripts> {};

}  // namespace kr::test
