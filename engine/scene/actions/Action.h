#pragma once
// The abstract action: a small object that changes one actor, its target, over time.
//
// Life of every action: constructed inactive and without target; given a target by the actor's
// addAction or by the container that holds it; started by its container right before its first
// update (so start values are captured when the action really begins); updated until it reports
// finished; stopped by its container. `stop` keeps the action's state, `start` resets it. An action
// never owns its target and deleting it never touches the target.
//
// Whoever holds an action without owning it (a script value) learns through its life when the
// owner (an actor, a container) has deleted it.

#include "engine/core/LifeTracked.h"
#include "engine/core/casting/ClassInfo.h"

namespace engine {
class ActorBase;
}

namespace engine::actions {

class Action : public class_base, public LifeTracked {
    KR_CLASS(Action, class_base)

    Action() = default;
    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;
    ~Action() override;

    virtual void setTarget(ActorBase* target);
    // An action that changes nothing has nothing left to do.
    [[nodiscard]] virtual bool isFinished() const;
    virtual void start();
    virtual void update(float dt);
    virtual void stop();

    [[nodiscard]] ActorBase* getTarget() const { return m_target; }
    [[nodiscard]] bool isActive() const { return m_active; }

protected:
    ActorBase* m_target = nullptr;
    bool m_active = false;
};

}  // namespace engine::actions
