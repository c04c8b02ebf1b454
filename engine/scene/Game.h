#pragma once
// A game: an actor that groups a part of the scene with its own cameras and its own share of input.
// Games form a tree beside the actor tree: each registers with the nearest game among its owners,
// and the engine walks this tree to collect what to draw and to route input. A game neither owns
// nor deletes its child games or cameras; both live in the actor tree.

#include <vector>

#include "engine/scene/ActorBase.h"

namespace engine {

class Camera;

namespace renderer {
class Renderable;
}

namespace input {
class InputEventSet;
}

class Game : public ActorBase {
    KR_CLASS(Game, ActorBase)

    Game();
    ~Game() override;

    void initialize() override;
    void created() override;
    void destroy() override;
    void setOwner(ActorBase* owner) override;

    // Appends the renderable of every camera that is not hidden and has a scene.
    virtual void collectRenderables(std::vector<renderer::Renderable*>& list);
    // Routes the events through this game (its own handling, its script's "onInputEvents") and then
    // its child games, the most recently registered first; stops as soon as the set is empty or the
    // game is destroyed. The time is scaled by the game's delta_time_factor at every level.
    virtual void onInputEvents(input::InputEventSet& events, float dt);
    // The native subclasses' handling; nothing here.
    virtual void handleInputEvents(input::InputEventSet& events, float dt);

    void addChildGame(Game* game);
    void removeChildGame(Game* game);
    void addCamera(Camera* camera);
    void removeCamera(Camera* camera);

    [[nodiscard]] const std::vector<Game*>& getChildGames() const { return m_child_games; }
    [[nodiscard]] const std::vector<Camera*>& getCameras() const { return m_cameras; }
    [[nodiscard]] Game* getParentGame() const { return m_parent_game; }

private:
    friend class Camera;

    std::vector<Game*> m_child_games;
    std::vector<Camera*> m_cameras;
    Game* m_parent_game = nullptr;
};

}  // namespace engine
