#pragma once
// Hangs timed behaviour on a game object: a list of root sequences of tasks (engine/hydra/Task.h),
// of which only the last one runs, ticked by the world's TaskComponentSystem once per fixed step.
// One per object.
//
// Tasks may add to and clear their own component while it is being ticked: a clear stops the running
// containers at their next task boundary and the old sequences are deleted once the tick is over.

#include <memory>
#include <vector>

#include "engine/hydra/Component.h"

namespace engine::hydra {

class SequenceTask;
class Task;

class TaskComponent : public Component {
    KR_CLASS(TaskComponent, Component)

    TaskComponent();
    // Deletes every root sequence, the last first, and with them their tasks.
    ~TaskComponent() override;

    // From now on the system passes the component over.
    void detached() override;

    // Appends the task to the last root sequence (made, already running, when there is none) and
    // takes it over; a null task or one that sequence holds already changes nothing.
    void add(std::unique_ptr<Task> task);
    // When the last root sequence holds a task: starts a fresh one and marks the component cleared,
    // so that the old ones stop and are deleted after the current or next tick. Otherwise nothing.
    void clear();

    [[nodiscard]] bool isCleared() const { return m_cleared; }
    [[nodiscard]] const std::vector<std::unique_ptr<SequenceTask>>& getRootSequences() const {
        return m_roots;
    }

private:
    friend class TaskComponentSystem;

    void appendRootSequence();

    bool m_cleared = false;
    std::vector<std::unique_ptr<SequenceTask>> m_roots;
    // The last root sequence, the one that runs; null while there is none.
    SequenceTask* m_running = nullptr;
};

}  // namespace engine::hydra
