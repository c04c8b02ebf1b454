#pragma once
// A window game with a scene root actor, made before the window.

#include "engine/scene/WindowGame.h"

namespace engine {

class BasicGame : public WindowGame {
    KR_CLASS(BasicGame, WindowGame)

    BasicGame();
    ~BasicGame() override;

    void created() override;

    // Null before `created` and once the scene root has been deleted.
    [[nodiscard]] ActorBase* getScene() const { return m_scene.get(); }

private:
    ActorLink m_scene;
};

}  // namespace engine
