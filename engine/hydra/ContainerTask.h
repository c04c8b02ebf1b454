#pragma once
// A task that owns an ordered list of child tasks and a position in it. Stopping it stops every
// child; clearing it deletes them. A clear that arrives while the container itself is being updated
// (from a callback of one of its children) empties the list and stops the children at once but
// deletes them only when that update has returned, so that no running task is deleted under its own
// feet. A running walk ends at the next task boundary once its container is stopped.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/hydra/Task.h"
#include "engine/hydra/TaskChildList.h"
#include "engine/hydra/TaskComponent.h"

namespace engine::hydra {

class ContainerTask : public Task {
    KR_CLASS(ContainerTask, Task)

    // Updates, stops and deletion go down a task tree by recursion, so no tree nests deeper than
    // this many levels of tasks.
    static constexpr std::size_t kMostLevels = 256;

    ContainerTask() { m_is_container = true; }
    ~ContainerTask() override;

    [[nodiscard]] bool isFinished() const override { return true; }
    // Active, at the first child.
    void start(GameObject* object) override;
    void update(GameObject* object, TaskComponent* component, float dt) override;
    // Inactive; every child stopped.
    void stop() override;
    // Deletes every child, empties the list, then stops.
    virtual void clear();

    // Appends the task and takes it over; a null task, or one that is a child already, changes
    // nothing. A task that would make the tree nest deeper than kMostLevels is deleted, with a
    // diagnostic (canHold tells beforehand).
    void add(std::unique_ptr<Task> task);
    [[nodiscard]] bool canHold(const Task& task) const;
    // The levels of the task and of its descendants: 1 for a task without children.
    [[nodiscard]] static std::size_t levelsOf(const Task& task);
    // The levels of this container and of the containers above it: 1 for the top of a tree.
    [[nodiscard]] std::size_t levelsDown() const;

    [[nodiscard]] std::size_t getTaskCount() const { return m_children.size(); }
    [[nodiscard]] Task* getTask(std::size_t index) const {
        return index < m_children.size() ? m_children[index].get() : nullptr;
    }
    [[nodiscard]] std::uint32_t getIndex() const { return m_index; }

    // The container's slot of the child its next walk starts at, and that child; null when the
    // walk has passed the last one or the task holds no children. Cheap enough to look ahead with.
    [[nodiscard]] static const void* runningSlot(const Task* task) {
        const ContainerTask* const container = asContainer(task);
        return container != nullptr && container->m_index < container->m_children.size()
                   ? &container->m_children[container->m_index]
                   : nullptr;
    }
    [[nodiscard]] static const Task* runningChild(const Task* task) {
        const ContainerTask* const container = asContainer(task);
        return container != nullptr && container->m_index < container->m_children.size()
                   ? container->m_children[container->m_index].get()
                   : nullptr;
    }

protected:
    // Held by every update of the container for its whole run.
    class UpdateScope {
    public:
        explicit UpdateScope(ContainerTask& container) : m_container(container) { ++m_container.m_updating; }
        UpdateScope(const UpdateScope&) = delete;
        UpdateScope& operator=(const UpdateScope&) = delete;
        ~UpdateScope() {
            if (--m_container.m_updating == 0 && !m_container.m_cleared.empty()) {
                m_container.m_cleared.clear();
            }
        }

    private:
        ContainerTask& m_container;
    };

    // Walks the children from the current one: starts a child that is not active, updates it and
    // goes on to the next while it finishes, so several children can finish in one step. True when
    // the walk has passed the last child; false when it stopped at an unfinished child, because the
    // container was stopped or because the component was cleared or destroyed.
    bool walk(GameObject* object, TaskComponent* component, float dt);
    // Whether the running walk must stop at this task boundary: the component was cleared or
    // destroyed meanwhile.
    [[nodiscard]] static bool stopRequested(const TaskComponent* component) {
        return component != nullptr && (component->isCleared() || component->isDestroyed());
    }

    TaskChildList m_children;
    std::uint32_t m_index = 0;

private:
    friend class TaskComponentSystem;

    [[nodiscard]] static const ContainerTask* asContainer(const Task* task) {
        return task != nullptr && task->m_is_container ? static_cast<const ContainerTask*>(task) : nullptr;
    }

    std::uint32_t m_updating = 0;
    // Children cleared during an update, deleted once it returns.
    std::vector<std::unique_ptr<Task>> m_cleared;
};

}  // namespace engine::hydra
