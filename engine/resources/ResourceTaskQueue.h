#pragma once
// Work that must not run inside the current call: the deletion of drawing-context objects while
// their owners are being destroyed, work that needs the context. The engine flushes the queue at
// the start of each frame, after suspending and when it is destroyed. Main thread only.

#include <cstddef>
#include <functional>
#include <vector>

namespace engine {

class ResourceTaskQueue {
public:
    using Task = std::function<void()>;

    // Queues the task, or runs it now while the queue runs tasks immediately.
    void runOrQueue(Task task);
    // Runs the queued tasks in posting order, then empties the queue. A task posted by a running task
    // runs in the same flush, after every task posted before it.
    void flush();
    // Drops the queued tasks without running them.
    void discard();

    // Set while the manager is being destroyed: there is no later flush to wait for.
    void setRunImmediately(bool runImmediately) { m_run_immediately = runImmediately; }
    [[nodiscard]] bool getRunImmediately() const { return m_run_immediately; }
    [[nodiscard]] std::size_t pendingTasks() const { return m_tasks.size(); }

private:
    std::vector<Task> m_tasks;
    bool m_run_immediately = false;
};

}  // namespace engine
