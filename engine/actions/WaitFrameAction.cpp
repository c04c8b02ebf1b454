/*
 * Waits by comparing the engine's frame count with an end frame fixed in start, or by counting
 * updates when there is no engine.
 */
#include "engine/actions/WaitFrameAction.h"

#include <algorithm>

#include "engine/scene/ActorBase.h"
#include "engine/scene/Engine.h"

KR_CLASS_IMPL(engine::actions::WaitFrameAction, engine::actions::Action, "engine::actions::WaitFrameAction")

namespace engine::actions {

WaitFrameAction::WaitFrameAction() : WaitFrameAction(1) {}

WaitFrameAction::WaitFrameAction(int frames) : m_frames(std::max(frames, 1)) {}

WaitFrameAction::~WaitFrameAction() = default;

void WaitFrameAction::setTarget(ActorBase* target) {
    Action::setTarget(target);
    m_engine = target != nullptr ? target->getEngine() : nullptr;
}

bool WaitFrameAction::isFinished() const {
    if (m_engine == nullptr) {
        // Strictly above, since the first update belongs to the starting frame: a wait of 1
        // finishes at the second update.
        return m_updates > m_frames;
    }
    return m_engine->getFrameCount() >= m_end_frame;
}

void WaitFrameAction::start() {
    Action::start();
    // The target may have gained an engine since setTarget looked, so this comes before the end
    // frame is computed.
    if (m_engine == nullptr && m_target != nullptr) {
        m_engine = m_target->getEngine();
    }
    m_updates = 0;
    m_end_frame = m_engine != nullptr ? m_engine->getFrameCount() + static_cast<std::uint32_t>(m_frames) : 0U;
}

void WaitFrameAction::update(float /*dt*/) {
    if (m_engine == nullptr) {
        ++m_updates;
    }
}

}  // namespace engine::actions
