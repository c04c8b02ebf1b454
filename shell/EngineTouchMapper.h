#pragma once
// Turns the view's touches into the engine's touch events. Each finger that lands gets one
// engine::input::TouchEvent, queued in the engine, which the mapper then updates in place as the
// finger moves, lifts or is cancelled; the engine deletes it after dispatching its end. Locations are
// normalised to the view's current size: the centre is (0, 0), the edges are at -0.5 and +0.5, y grows
// upwards, and points outside the view are held at the edges. A touch that begins and ends between two
// frames is still delivered as a start in one frame and as an end in the next.

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "engine/math/Vector2.h"
#include "engine/scene/input/InputEventSet.h"
#include "os/display/WindowEvent.h"

namespace engine {
class Engine;
namespace input {
class TouchEvent;
}  // namespace input
}  // namespace engine

namespace shell {

class KRGLView2;

class EngineTouchMapper {
public:
    // Measures touches in `view`'s point size at the time of each touch; both outlive the mapper.
    EngineTouchMapper(engine::Engine& engine, const KRGLView2& view);
    EngineTouchMapper(const EngineTouchMapper&) = delete;
    EngineTouchMapper& operator=(const EngineTouchMapper&) = delete;
    ~EngineTouchMapper();

    [[nodiscard]] Vector2<float> transformedTouchPoint(const os::display::Touch& touch) const;

    void touchesBegan(const std::vector<os::display::Touch>& touches);
    void touchesMoved(const std::vector<os::display::Touch>& touches);
    void touchesEnded(const std::vector<os::display::Touch>& touches);
    void touchesCancelled(const std::vector<os::display::Touch>& touches);

    // Once a frame after the input dispatch: the touches that lifted before their start was
    // dispatched end now.
    void updateTransientEvents();

    // -1 tracks any number of touches.
    [[nodiscard]] int maxTouches() const { return m_max_touches; }
    void setMaxTouches(int count) { m_max_touches = count; }
    [[nodiscard]] std::size_t trackedTouches() const { return m_input_events.size(); }

private:
    void untracked() const;

    engine::Engine& m_engine;
    const KRGLView2& m_view;
    std::map<std::uint64_t, engine::input::TouchEvent*> m_input_events;
    std::set<engine::input::TouchEvent*, engine::input::SortInputEventSetById> m_transient_touches;
    int m_max_touches = -1;
};

}  // namespace shell
