#pragma once
// The process-wide resource manager as far as the engine's frame needs it: the queue of tasks that
// must run on the main thread inside a frame, suspension and resumption, and the periodic pruning.

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace engine {

// Work put off by loaders and other threads until it may touch the graphics context.
class ResourceTaskQueue {
public:
    using Task = std::function<void()>;

    void queueTask(Task task);
    // Runs every queued task in the order queued, then empties the queue. Tasks queued while
    // flushing run in the next flush.
    void flush();
    [[nodiscard]] std::size_t pendingTasks() const;

private:
    mutable std::mutex m_mutex;
    std::vector<Task> m_tasks;
};

class Resources : public ResourceTaskQueue {
public:
    [[nodiscard]] static Resources& instance();

    void suspend();
    void resume();
    // Drops entries of resources that no longer exist.
    void pruneExpired();

    [[nodiscard]] bool isSuspended() const;
    [[nodiscard]] std::uint64_t pruneRuns() const;

private:
    Resources() = default;

    mutable std::mutex m_state_mutex;
    bool m_suspended = false;
    std::uint64_t m_prune_runs = 0;
};

}  // namespace engine
