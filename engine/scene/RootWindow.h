#pragma once
// The window at the top of a widget tree. It holds the UI camera its widgets are seen through and,
// once per frame, hands the frame's touches to the windows of its tree, the highest world z first:
// each window takes the touches it consumes (the starts that hit it and the events of the touches
// it holds), so a window behind sees only what the ones in front left. A window game brings one to
// life under itself and lets it route before the game's own handling, which then sees only the
// touches that no window wanted.

#include <cstddef>
#include <vector>

#include "engine/scene/CandidateVisitor.h"
#include "engine/scene/Window.h"

namespace engine {

class Camera;

class RootWindow : public Window {
    KR_CLASS(RootWindow, Window)

    RootWindow();
    ~RootWindow() override;

    void initialize() override;

    // Takes the touches out of `events`, hands them to the candidate windows in order of world z,
    // highest first, and puts back the ones that no window consumed (the same event objects). Without
    // a camera nothing is routed. `dt` is the owning game's frame time times its delta_time_factor.
    virtual void routeInput(input::InputEventSet& events, float dt);

    // The camera the widgets are seen through; not owned, and read as null once it is gone.
    void setCamera(Camera* camera);
    [[nodiscard]] Camera* getCamera() const;

    // Whether mouse events with a non-zero button field are routed too (else they stay for the game).
    [[nodiscard]] bool getAllowsAllMouseEvents() const { return m_allows_all_mouse_events; }
    void setAllowsAllMouseEvents(bool allows) { m_allows_all_mouse_events = allows; }

private:
    bool m_allows_all_mouse_events = true;
    ActorLink m_camera;
    // Kept from one frame to the next, so that routing does not allocate.
    input::InputEventSet m_routed;
    std::vector<ActorLink> m_candidates;
    std::vector<std::pair<float, std::size_t>> m_order;
    CandidateVisitor m_visitor{m_candidates};
};

}  // namespace engine
