#include "engine/scene/actions/ContainerAction.h"

#include <algorithm>

#include "engine/scene/ActorBase.h"

KR_CLASS_IMPL(engine::actions::ContainerAction, engine::actions::Action, "engine::actions::ContainerAction")

namespace engine::actions {

ContainerAction::Walk::Walk(ContainerAction& container) : m_container(container) {
    if (m_container.m_walking++ == 0) {
        m_container.m_walk_cancelled = false;
    }
}

ContainerAction::Walk::~Walk() {
    if (--m_container.m_walking == 0 && !m_container.m_cleared.empty()) {
        std::vector<Action*> cleared;
        cleared.swap(m_container.m_cleared);
        m_container.deleteChildren(cleared);
    }
}

ContainerAction::~ContainerAction() {
    deleteChildren(m_actions);
    deleteChildren(m_cleared);
}

void ContainerAction::deleteChildren(std::vector<Action*>& children) {
    for (Action* const child : children) {
        delete child;
    }
    children.clear();
}

void ContainerAction::setTarget(ActorBase* target) {
    Action::setTarget(target);
    for (Action* const child : m_actions) {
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
    for (Action* const child : m_actions) {
        child->stop();
    }
}

void ContainerAction::clearActions() {
    if (m_walking > 0) {
        // A child of ours is running and will return into our walk.
        for (Action* const child : m_actions) {
            m_cleared.push_back(child);
            if (ContainerAction* const container = ContainerAction::fast_cast(child)) {
                container->cancelWalk();
            }
        }
        m_actions.clear();
        m_walk_cancelled = true;
    } else {
        deleteChildren(m_actions);
    }
    stop();
}

void ContainerAction::cancelWalk() {
    m_walk_cancelled = true;
    for (Action* const child : m_actions) {
        if (ContainerAction* const container = ContainerAction::fast_cast(child)) {
            container->cancelWalk();
        }
    }
}

void ContainerAction::addAction(Action* action) {
    if (action == nullptr || std::find(m_actions.begin(), m_actions.end(), action) != m_actions.end()) {
        return;
    }
    m_actions.push_back(action);
    if (m_target != nullptr) {
        action->setTarget(m_target);
    }
}

Action* ContainerAction::getAction(std::size_t index) const {
    return index < m_actions.size() ? m_actions[index] : nullptr;
}

bool ContainerAction::isTargetClearing() const {
    return m_target != nullptr && m_target->areActionsCleared();
}

void ContainerAction::walkInSequence(float dt) {
    // The count is read afresh at every test: a child appended by the running child is reached
    // in the same update.
    while (m_index < m_actions.size()) {
        if (isTargetClearing()) {
            return;
        }
        Action* const child = m_actions[m_index];
        if (!child->isActive()) {
            child->start();
            if (m_walk_cancelled) {
                return;
            }
        }
        child->update(dt);
        if (m_walk_cancelled || !child->isFinished()) {
            return;
        }
        ++m_index;
    }
}

}  // namespace engine::actions
