/*
 * Owns child actions, passes target and stop on to them, and offers derived containers a
 * sequential walk over them. Since a running child may clear its own container, a Walk object
 * marks the time in which children run: clearActions then parks them in m_cleared instead of
 * deleting them, and the outermost Walk deletes them when it ends. m_walk_cancelled tells the
 * running loops to leave without touching their children again.
 */
#include "engine/scene/actions/ContainerAction.h"

#include <algorithm>

#include "engine/scene/ActorBase.h"

KR_CLASS_IMPL(engine::actions::ContainerAction, engine::actions::Action, "engine::actions::ContainerAction")

namespace engine::actions {

ContainerAction::Walk::Walk(ContainerAction& container) : m_container(container) {
    // Only the outermost walk resets the flag; a nested one must not erase a cancellation that the
    // outer loop has yet to see.
    if (m_container.m_walking++ == 0) {
        m_container.m_walk_cancelled = false;
    }
}

ContainerAction::Walk::~Walk() {
    if (--m_container.m_walking == 0 && !m_container.m_cleared.empty()) {
        // Taken out first: a child's destructor must find the list as it will stay.
        std::vector<std::unique_ptr<Action>> cleared;
        cleared.swap(m_container.m_cleared);
    }
}

ContainerAction::~ContainerAction() = default;

void ContainerAction::setTarget(ActorBase* target) {
    Action::setTarget(target);
    for (const std::unique_ptr<Action>& child : m_actions) {
        child->setTarget(target);
    }
}

bool ContainerAction::isFinished() const {
    return true;
}

void ContainerAction::start() {
    Action::start();
    m_index = 0;
}

void ContainerAction::update(float /*dt*/) {}

void ContainerAction::stop() {
    Action::stop();
    for (const std::unique_ptr<Action>& child : m_actions) {
        child->stop();
    }
}

void ContainerAction::clearActions() {
    if (m_walking > 0) {
        // A child of ours is running and will return into our walk.
        for (std::unique_ptr<Action>& child : m_actions) {
            // A nested container may be the one whose child is running, so its loop must be told
            // to stop too.
            if (ContainerAction* const container = ContainerAction::fast_cast(child.get())) {
                container->cancelWalk();
            }
            m_cleared.push_back(std::move(child));
        }
        m_actions.clear();
        m_walk_cancelled = true;
    } else {
        std::vector<std::unique_ptr<Action>> children;
        // Emptied before the children are destroyed, so a destructor that looks at this container
        // finds no half-deleted list.
        children.swap(m_actions);
    }
    // The list is empty by now, so this deactivates the container alone; the removed children get
    // no stop call.
    stop();
}

// Marks the whole subtree. On a container that is not walking the flag does no harm, as its next
// outermost Walk resets it.
void ContainerAction::cancelWalk() {
    m_walk_cancelled = true;
    for (const std::unique_ptr<Action>& child : m_actions) {
        if (ContainerAction* const container = ContainerAction::fast_cast(child.get())) {
            container->cancelWalk();
        }
    }
}

Action* ContainerAction::addAction(std::unique_ptr<Action> action) {
    Action* const added = action.get();
    if (added == nullptr) {
        return nullptr;
    }
    const auto same = [added](const std::unique_ptr<Action>& child) { return child.get() == added; };
    if (std::any_of(m_actions.begin(), m_actions.end(), same)) {
        // Ours already: this pointer must not delete it a second time.
        (void)action.release();
        return added;
    }
    m_actions.push_back(std::move(action));
    // Without a target yet, the child receives it later through setTarget.
    if (m_target != nullptr) {
        added->setTarget(m_target);
    }
    return added;
}

Action* ContainerAction::getAction(std::size_t index) const {
    return index < m_actions.size() ? m_actions[index].get() : nullptr;
}

bool ContainerAction::isTargetClearing() const {
    return m_target != nullptr && m_target->areActionsCleared();
}

// Must run under a Walk, or a child that clears the container would be deleted while its own
// method is running. m_index persists between updates, so the walk resumes at the unfinished
// child.
void ContainerAction::walkInSequence(float dt) {
    // The count is read afresh at every test: a child appended by the running child is reached
    // in the same update.
    while (m_index < m_actions.size()) {
        if (isTargetClearing()) {
            return;
        }
        Action* const child = m_actions[m_index].get();
        if (!child->isActive()) {
            child->start();
            // start may itself have cleared the container; the child must then not be updated.
            if (m_walk_cancelled) {
                return;
            }
        }
        child->update(dt);
        if (m_walk_cancelled || !child->isFinished()) {
            return;
        }
        // The next child runs in the same update with the full dt: after a child that finishes at
        // once, a dt of 0.1 is given to both.
        ++m_index;
    }
}

}  // namespace engine::actions
