#pragma once
// The root of a widget tree: a window game brings one to life under itself and lets it route each
// frame's input before the game's own handling. Widgets consume the events they handle by erasing
// them from the set; a tree without widgets consumes nothing.

#include "engine/scene/ActorBase.h"

namespace engine {

class Camera;

namespace input {
class InputEventSet;
}

class RootWindow : public ActorBase {
    KR_CLASS(RootWindow, ActorBase)

    RootWindow();
    ~RootWindow() override;

    // `dt` is the owning game's frame time times its delta_time_factor.
    virtual void routeInput(input::InputEventSet& events, float dt);

    // The camera the widgets are seen through; not owned.
    void setCamera(Camera* camera) { m_camera = camera; }
    [[nodiscard]] Camera* getCamera() const { return m_camera; }

private:
    Camera* m_camera = nullptr;
};

}  // namespace engine
