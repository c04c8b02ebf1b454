/*
 * Runs child tasks in order and keeps the task tree consistent while callbacks change it. start
 * goes back to the first child and walk advances from there, past finished children up to an
 * unfinished one; stop leaves the position alone. Children enter through add, which bounds the
 * depth, and leave through clear, which holds them back in m_cleared while an update is running.
 */
#include "engine/hydra/ContainerTask.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/core/dbg/Print.h"

KR_CLASS_IMPL(engine::hydra::ContainerTask, engine::hydra::Task, "engine::hydra::ContainerTask")

namespace engine::hydra {

ContainerTask::~ContainerTask() {
    leavePackedStep();
}

void ContainerTask::start(GameObject* /*object*/) {
    leavePackedStep();
    m_active = true;
    m_index = 0;
}

// Does nothing by itself; a derived class decides when to call walk.
void ContainerTask::update(GameObject* /*object*/, TaskComponent* /*component*/, float /*dt*/) {}

void ContainerTask::stop() {
    leavePackedStep();
    m_active = false;
    for (const std::unique_ptr<Task>& child : m_children) {
        child->stop();
    }
}

void ContainerTask::clear() {
    leavePackedStep();
    if (m_updating > 0) {
        // Stopped, so that containers among them end their running walks at the next boundary.
        for (std::unique_ptr<Task>& child : m_children) {
            child->stop();
            // Cut off from the tree, since the child outlives its place in the list and levelsDown
            // follows this link upward.
            child->m_container = nullptr;
            m_cleared.push_back(std::move(child));
        }
    }
    m_children.clear();
    stop();
}

// Keeps its own stack instead of recursing. A container holding a container that holds one plain
// task reaches levels 1, 2 and 3, so the answer is 3.
std::size_t ContainerTask::levelsOf(const Task& task) {
    std::size_t most = 1;
    std::vector<std::pair<const ContainerTask*, std::size_t>> open;
    if (const auto* const container = ContainerTask::fast_cast(&task)) {
        open.emplace_back(container, 1);
    }
    while (!open.empty()) {
        const auto [container, level] = open.back();
        open.pop_back();
        for (const std::unique_ptr<Task>& child : container->m_children) {
            most = std::max(most, level + 1);
            if (const auto* const inner = ContainerTask::fast_cast(child.get())) {
                open.emplace_back(inner, level + 1);
            }
        }
    }
    return most;
}

std::size_t ContainerTask::levelsDown() const {
    std::size_t levels = 1;
    for (const ContainerTask* above = m_container; above != nullptr; above = above->m_container) {
        ++levels;
    }
    return levels;
}

// A container at level 2 offered a task of 3 levels makes 5; at the top of a tree, a task of up to
// 255 levels fits.
bool ContainerTask::canHold(const Task& task) const {
    return levelsDown() + levelsOf(task) <= kMostLevels;
}

void ContainerTask::add(std::unique_ptr<Task> task) {
    if (!task) {
        return;
    }
    leavePackedStep();
    const bool present = std::any_of(m_children.begin(), m_children.end(),
                                     [&task](const std::unique_ptr<Task>& child) { return child == task; });
    if (present) {
        // Already ours: the caller's pointer must not delete it.
        static_cast<void>(task.release());
        return;
    }
    // On refusal the by-value unique_ptr deletes the task as the function returns.
    if (!canHold(*task)) {
        dbg::print(
            "ContainerTask::add - WARNING - the task tree would nest deeper than %zu levels; the task is "
            "deleted",
            kMostLevels);
        return;
    }
    task->m_container = this;
    m_children.push_back(std::move(task));
}

bool ContainerTask::walk(GameObject* object, TaskComponent* component, float dt) {
    leavePackedStep();
    const UpdateScope scope(*this);
    // By index and size at every turn: a callback may add children, or clear the list.
    while (m_index < m_children.size()) {
        if (!m_active || stopRequested(component)) {
            return false;
        }
        // The raw pointer survives a clear from a callback, since the cleared children are kept
        // while the scope above lives.
        Task* const child = m_children[m_index].get();
        if (!child->isActive()) {
            child->start(object);
        }
        child->update(object, component, dt);
        if (!child->isFinished()) {
            return false;
        }
        ++m_index;
    }
    return true;
}

}  // namespace engine::hydra
