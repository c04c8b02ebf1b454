#include "engine/hydra/SplitTask.h"

#include <algorithm>

KR_CLASS_IMPL(engine::hydra::SplitTask, engine::hydra::ContainerTask, "engine::hydra::SplitTask")

namespace engine::hydra {

SplitTask::~SplitTask() = default;

bool SplitTask::isFinished() const {
    return std::all_of(m_children.begin(), m_children.end(),
                       [](const std::unique_ptr<Task>& child) { return child->isFinished(); });
}

void SplitTask::update(GameObject* object, TaskComponent* component, float dt) {
    const UpdateScope scope(*this);
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        if (!m_active || stopRequested(component)) {
            return;
        }
        Task* const child = m_children[i].get();
        if (!child->isActive()) {
            child->start(object);
        } else if (child->isFinished()) {
            continue;
        }
        child->update(object, component, dt);
    }
}

}  // namespace engine::hydra
