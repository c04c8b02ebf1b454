/*
 * Keeps a list of root sequences of which the last one runs: added tasks go into it, and a clear
 * puts a fresh one behind it. The older ones stay owned here until the component system's tick
 * erases them.
 */
#include "engine/hydra/TaskComponent.h"

#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/SequenceTask.h"
#include "engine/hydra/TaskComponentSystem.h"

KR_CLASS_IMPL(engine::hydra::TaskComponent, engine::hydra::Component, "engine::hydra::TaskComponent")
KR_CLASS_METADATA(engine::hydra::TaskComponent,
                  engine::hydra::ClassMetadata::forComponent<engine::hydra::TaskComponent>(true))

namespace engine::hydra {

TaskComponent::TaskComponent() = default;

TaskComponent::~TaskComponent() {
    // Nulled first so that it does not point at a deleted sequence while the roots are destroyed.
    m_running = nullptr;
    while (!m_roots.empty()) {
        m_roots.pop_back();
    }
}

void TaskComponent::detached() {
    if (TaskComponentSystem* const system = TaskComponentSystem::fast_cast(getSystem())) {
        system->skip(*this);
    }
    Component::detached();
}

void TaskComponent::appendRootSequence() {
    auto sequence = std::make_unique<SequenceTask>();
    sequence->start(getGameObjectPointer());
    m_roots.push_back(std::move(sequence));
    m_running = m_roots.back().get();
}

void TaskComponent::add(std::unique_ptr<Task> task) {
    if (!task) {
        return;
    }
    if (m_roots.empty()) {
        appendRootSequence();
    }
    m_roots.back()->add(std::move(task));
}

void TaskComponent::clear() {
    // A second clear in a row finds the fresh sequence empty and returns, so empty ones do not
    // pile up.
    if (m_roots.empty() || m_roots.back()->getTaskCount() == 0) {
        return;
    }
    // The running sequence changes under the packed step.
    TaskComponentSystem::leavePackedStep(*this);
    m_cleared = true;
    appendRootSequence();
}

}  // namespace engine::hydra
