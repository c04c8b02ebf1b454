/*
 * Steps its unfinished children once per update, starting those not yet active, and reports
 * finished when each child does.
 */
#include "engine/actions/SplitAction.h"

#include <algorithm>

KR_CLASS_IMPL(engine::actions::SplitAction, engine::actions::ContainerAction, "engine::actions::SplitAction")

namespace engine::actions {

SplitAction::~SplitAction() = default;

bool SplitAction::isFinished() const {
    return std::all_of(m_actions.begin(), m_actions.end(),
                       [](const std::unique_ptr<Action>& child) { return child->isFinished(); });
}

void SplitAction::update(float dt) {
    const Walk walk(*this);
    // Children appended during this update wait for the next one.
    const std::size_t count = m_actions.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Running a child can end the walk, so this is asked again before the next child is
        // fetched.
        if (isTargetClearing() || isWalkCancelled()) {
            return;
        }
        Action* const child = m_actions[i].get();
        if (!child->isActive()) {
            child->start();
            if (isWalkCancelled()) {
                return;
            }
            // A child just started gets the whole dt in the same update, keeping pace with its
            // siblings.
            child->update(dt);
        } else if (!child->isFinished()) {
            child->update(dt);
        }
    }
}

}  // namespace engine::actions
