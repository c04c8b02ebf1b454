/*
 * Follows fingers by their platform touch id and rewrites the engine-owned event of each one as
 * reports arrive. A map leads from the id to an event pointer the mapper does not own, so moves,
 * ends and cancels ask the engine whether it still holds the event before writing to it. An end
 * that comes before its start was dispatched is parked in a set, and a callback after the engine's
 * input step completes it.
 */
#include "shell/EngineTouchMapper.h"

#include <algorithm>
#include <memory>

#include "engine/core/dbg/Print.h"
#include "engine/scene/Engine.h"
#include "engine/scene/input/TouchEvent.h"
#include "shell/KRGLView2.h"

namespace shell {

namespace {

using engine::input::TouchEvent;

constexpr std::int32_t kTransientPriority = 500;

}  // namespace

EngineTouchMapper::EngineTouchMapper(engine::Engine& engine, const KRGLView2& view)
    : m_engine(engine), m_view(view) {
    // Registered under this object as the key, which is what the destructor uses to take the
    // callback away again; it captures this and must not outlive the mapper.
    m_engine.addPostInputCallback(
        this, [this](engine::Engine&, float) { updateTransientEvents(); }, kTransientPriority);
}

EngineTouchMapper::~EngineTouchMapper() {
    m_engine.removeCallbacks(this);
}

Vector2<float> EngineTouchMapper::transformedTouchPoint(const os::display::Touch& touch) const {
    // A view without size has no inside: every touch is at its centre.
    const float w = static_cast<float>(m_view.pointWidth());
    const float h = static_cast<float>(m_view.pointHeight());
    // In a view 400 by 800 points, a touch at (100, 200) gives x = 100 / 400 - 0.5 = -0.25 and y =
    // 0.5 - 200 / 800 = 0.25.
    const float x = w > 0.0F ? touch.x / w - 0.5F : 0.0F;
    const float y = h > 0.0F ? 0.5F - touch.y / h : 0.0F;
    return {std::clamp(x, -0.5F, 0.5F), std::clamp(y, -0.5F, 0.5F)};
}

void EngineTouchMapper::untracked() const {
    // With a limit set, later reports for fingers turned away at their start are expected and stay
    // silent; without one, an unknown id is worth a message.
    if (m_max_touches < 0) {
        dbg::print("not tracking?");
    }
}

void EngineTouchMapper::touchesBegan(const std::vector<os::display::Touch>& touches) {
    for (const os::display::Touch& touch : touches) {
        // At the limit the rest of the batch is dropped as well, and those fingers get no entry in
        // the map. A negative limit switches the check off.
        if (m_max_touches >= 0 && static_cast<int>(m_input_events.size()) >= m_max_touches) {
            return;
        }
        if (m_input_events.count(touch.id) != 0) {
            // A start for a touch already held: the platform lost its end; the old one is cancelled.
            touchesCancelled({touch});
        }
        auto created = std::make_unique<TouchEvent>();
        const Vector2<float> location = transformedTouchPoint(touch);
        created->setType(TouchEvent::TouchStart);
        created->setLocation(location);
        // Both locations are equal at the start, so the event begins without any movement.
        created->setLastLocation(location);
        // The engine owns the event from now on; the mapper updates it while the engine holds it.
        m_input_events[touch.id] = m_engine.addInputEvent(std::move(created));
    }
}

void EngineTouchMapper::touchesMoved(const std::vector<os::display::Touch>& touches) {
    for (const os::display::Touch& touch : touches) {
        const auto found = m_input_events.find(touch.id);
        if (found == m_input_events.end()) {
            untracked();
            continue;
        }
        TouchEvent* const event = found->second;
        // Until its start is dispatched, a touch keeps the location it started at.
        if (m_engine.hasInputEvent(event) && event->getType() != TouchEvent::TouchStart) {
            event->setType(TouchEvent::Touching);
            event->setLocation(transformedTouchPoint(touch));
        }
    }
}

void EngineTouchMapper::touchesEnded(const std::vector<os::display::Touch>& touches) {
    for (const os::display::Touch& touch : touches) {
        const auto found = m_input_events.find(touch.id);
        if (found == m_input_events.end()) {
            untracked();
            continue;
        }
        TouchEvent* const event = found->second;
        if (!m_engine.hasInputEvent(event)) {
            continue;
        }
        // The engine has not delivered the start yet, and changing the type now would lose it. The
        // event stays a start and waits in the set for updateTransientEvents.
        if (event->getType() == TouchEvent::TouchStart) {
            m_transient_touches.insert(event);
        } else {
            event->setType(TouchEvent::TouchEnd);
        }
        event->setLocation(transformedTouchPoint(touch));
        event->setTaps(touch.taps);
        // The id is free for a new finger from here on; a parked event is still reachable through
        // the set.
        m_input_events.erase(found);
    }
}

void EngineTouchMapper::touchesCancelled(const std::vector<os::display::Touch>& touches) {
    for (const os::display::Touch& touch : touches) {
        const auto found = m_input_events.find(touch.id);
        if (found == m_input_events.end()) {
            untracked();
            continue;
        }
        TouchEvent* const event = found->second;
        m_transient_touches.erase(event);
        if (m_engine.hasInputEvent(event)) {
            event->setType(TouchEvent::TouchCancelled);
            event->setLocation(transformedTouchPoint(touch));
        }
        // An event the engine no longer holds is gone; the touch is not followed further either way.
        m_input_events.erase(found);
    }
}

void EngineTouchMapper::updateTransientEvents() {
    // A tap that lands and lifts before frame N is dispatched as a start in frame N, becomes an
    // end here, and goes out as an end in frame N + 1.
    for (TouchEvent* event : m_transient_touches) {
        if (m_engine.hasInputEvent(event)) {
            event->setType(TouchEvent::TouchEnd);
        }
    }
    // The pointers are dropped now because the engine deletes an event once its end is dispatched.
    m_transient_touches.clear();
}

}  // namespace shell
