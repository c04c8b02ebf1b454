#pragma once
// Runs callbacks at given times of its world's simulated clock (game_time), one component per game
// object. Triggers ride on the world's processing queue: the timer asks to be processed when its
// earliest trigger comes due, so triggers fire only inside fixed steps, at the first step whose
// time has reached them, and never while the world is paused. Destroying the timer or its object
// drops every pending trigger.

#include <cstdint>
#include <vector>

#include "engine/hydra/Component.h"
#include "engine/scene/TypedCallbackSignal.h"

namespace engine::hydra {

class TimerComponent : public Component {
    KR_CLASS(TimerComponent, Component)

    using Callback = TypedCallbackSignal<void()>;

    TimerComponent() = default;
    ~TimerComponent() override = default;

    // A trigger `delay` seconds of game time from now; its id (1, 2, 3 ... per timer, never reused).
    std::int32_t addTrigger(float delay, const Callback& callback);
    // A trigger that destroys the timer's game object.
    std::int32_t addDestroyTrigger(float delay);
    // Removes the first trigger with that id; nothing for 0 or an id no trigger has. During
    // processing it sees only the triggers that the callbacks have added.
    void cancelTrigger(std::int32_t id);

    // Fires the due triggers in order of addition and asks to be processed again when the
    // earliest remaining one comes due. A callback that destroys the timer (or its object) ends the
    // walk at once.
    void process(float dt) override;

    [[nodiscard]] std::size_t getTriggerCount() const { return m_triggers.size(); }

private:
    struct Trigger {
        Callback callback;
        float due;
        std::int32_t id;
    };

    std::int32_t m_last_trigger_id = 0;
    std::vector<Trigger> m_triggers;
    // The triggers being walked; callbacks add theirs to m_triggers meanwhile.
    std::vector<Trigger> m_scratch;
};

}  // namespace engine::hydra
