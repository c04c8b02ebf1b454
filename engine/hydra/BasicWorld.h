#pragma once
// A world with a scene camera and a widget root window, which sees the world's input before the
// world itself; the base of the game's own world.

#include "engine/hydra/GameObjectHandle.h"
#include "engine/hydra/World.h"

namespace engine {
class RootWindow;
}

namespace engine::hydra {

class CameraComponent;

class BasicWorld : public World {
    KR_CLASS(BasicWorld, World)

    BasicWorld();
    ~BasicWorld() override;

    // Brings the root window to life under the world, then sets the world up.
    void created() override;
    void onInputEvents(input::InputEventSet& events, float dt) override;

    // The game object whose camera component shows the scene; kept by handle.
    void setSceneCamera(const GameObjectHandle& camera) { m_scene_camera = camera; }
    [[nodiscard]] const GameObjectHandle& getSceneCameraObject() const { return m_scene_camera; }
    // The first live camera component of the scene camera object; null when the handle fails or the
    // object has none.
    [[nodiscard]] CameraComponent* getSceneCamera() const;
    // Null before `created` and once the window has been deleted.
    [[nodiscard]] RootWindow* getWindow() const;

protected:
    // The window `created` brings to life under the world.
    [[nodiscard]] virtual std::unique_ptr<RootWindow> makeRootWindow();

private:
    GameObjectHandle m_scene_camera;
    ActorLink m_root_window;
};

}  // namespace engine::hydra
