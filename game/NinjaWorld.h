#pragma once
// The world a run is played in. On creation it registers the game's native behaviours with its
// default component system, so that scripts can attach them to game objects; every frame it hands
// the touches to the player's script. It knows its player only through its script table, whose
// field "m_ninja" holds the player's GameObjectHandle.
//
// Touches reach the player's first script behaviour as "processInput" with (table, "TouchStart",
// whether the touch is in the left half of the screen) or (table, "TouchEnd"). A frame delivers at
// most one start and one end, each the first of its kind in event-id order: a second finger that
// starts in the same frame waits, but an end is never lost behind a start (nor a start behind an
// end), so the player's held state cannot stick. A start is not delivered while the world is
// paused; an end always is. Every other event (and a cancelled or unknown touch) met before the
// first delivery goes to the world script's "unknownInputEvents" with (table, world, a copy of the
// whole set that the script owns).

#include "engine/hydra/BasicWorld.h"

namespace engine::hydra {
class DefaultComponentSystem;
}

namespace game {

class NinjaWorld : public engine::hydra::BasicWorld {
    KR_CLASS(NinjaWorld, engine::hydra::BasicWorld)

    NinjaWorld();
    ~NinjaWorld() override;

    // Registers the native behaviours (with the default system the scripts added, or a new one),
    // then creates the basic world.
    void created() override;
    void handleInputEvents(engine::input::InputEventSet& events, float dt) override;

    // The classes the world registers, in order, with `system`.
    static void registerNativeBehaviors(engine::hydra::DefaultComponentSystem& system);

private:
    // The player's first script behaviour's table, or an empty reference when the world's table
    // names no live player.
    [[nodiscard]] krlb::Ref playerTable() const;
};

}  // namespace game
