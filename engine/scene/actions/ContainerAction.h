#pragma once
// An action that owns and runs other actions: the base of sequences, loops and parallel splits.
//
// A container passes its target to the children it holds and to those added later. Before it runs
// a child it reads its target's actions-cleared flag and returns at once while a clear of the
// actor's actions is pending, so that the actor can delete its old root actions once the walk is
// over.
//
// A clear of a container that comes from inside the update of one of its own children (a script
// callback) cannot delete that child under its feet: the children are taken out at once, the walk
// ends as soon as the running child returns, and they are deleted then.

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/scene/actions/Action.h"

namespace engine::actions {

class ContainerAction : public Action {
    KR_CLASS(ContainerAction, Action)

    ContainerAction() = default;
    ~ContainerAction() override;

    // Stores the target and hands it to every child.
    void setTarget(ActorBase* target) override;
    [[nodiscard]] bool isFinished() const override;
    // Active, index 0. The children are started by the walk, one by one.
    void start() override;
    void update(float dt) override;
    // Inactive; stops every child.
    void stop() override;
    // Deletes every child, then stops. The index stays; the next start resets it.
    virtual void clearActions();

    // Takes ownership of `action` (null is ignored) and hands it the container's target when the
    // container has one. Returns the action. An action that is already a child stays one, once.
    Action* addAction(std::unique_ptr<Action> action);
    template <class A>
    A* addAction(std::unique_ptr<A> action) {
        A* const raw = action.get();
        (void)addAction(std::unique_ptr<Action>(std::move(action)));
        return raw;
    }
    [[nodiscard]] std::size_t getNumActions() const { return m_actions.size(); }
    // Null for an index out of range.
    [[nodiscard]] Action* getAction(std::size_t index) const;
    [[nodiscard]] unsigned getIndex() const { return m_index; }

protected:
    // Held for the length of an update that runs children.
    class Walk {
    public:
        explicit Walk(ContainerAction& container);
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;
        ~Walk();

    private:
        ContainerAction& m_container;
    };

    // Whether a clear of the target's actions is pending; never for a container without target.
    [[nodiscard]] bool isTargetClearing() const;
    // Whether this container was cleared, or taken out of a cleared container, during the walk:
    // the walk must return without touching its children.
    [[nodiscard]] bool isWalkCancelled() const { return m_walk_cancelled; }
    // Runs the children from the index on, each started when it is not active, for as long as
    // they finish in this update. Every child reached gets the whole dt.
    void walkInSequence(float dt);

    std::vector<std::unique_ptr<Action>> m_actions;
    unsigned m_index = 0;

private:
    void cancelWalk();

    std::vector<std::unique_ptr<Action>> m_cleared;  // taken out during a walk, deleted when it ends
    int m_walking = 0;
    bool m_walk_cancelled = false;
};

}  // namespace engine::actions
