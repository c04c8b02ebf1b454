/*
 * Repeats a child sequence by counting down m_loops_left, using up at most one pass in an update.
 */
#include "engine/actions/FiniteLoopAction.h"

KR_CLASS_IMPL(engine::actions::FiniteLoopAction, engine::actions::ContainerAction,
              "engine::actions::FiniteLoopAction")

namespace engine::actions {

FiniteLoopAction::FiniteLoopAction(int count) : m_loop_count(count), m_loops_left(count) {}

FiniteLoopAction::~FiniteLoopAction() = default;

bool FiniteLoopAction::isFinished() const {
    return m_loops_left <= 0;
}

void FiniteLoopAction::start() {
    ContainerAction::start();
    m_loops_left = m_loop_count;
}

void FiniteLoopAction::update(float dt) {
    if (isFinished()) {
        return;
    }
    const Walk walk(*this);
    walkInSequence(dt);
    // A cancelled walk does not count as a finished pass.
    if (!isWalkCancelled() && m_index == m_actions.size()) {
        // Not start, which would restore the count.
        stop();
        // Active flag and index are set by hand for the next pass; a count of 3 goes to 2, 1, then
        // 0, where isFinished turns true.
        m_active = true;
        m_index = 0;
        --m_loops_left;
    }
}

}  // namespace engine::actions
