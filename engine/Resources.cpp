/*
 * Keeps a locked list of tasks that other threads may fill and flush empties, and holds a
 * suspended flag and a prune counter under a second mutex, so reading that state never waits on
 * the queue.
 */
#include "engine/Resources.h"

namespace engine {

void ResourceTaskQueue::queueTask(Task task) {
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(std::move(task));
}

void ResourceTaskQueue::flush() {
    std::vector<Task> running;
    {
        std::lock_guard lock(m_mutex);
        if (m_tasks.empty()) {
            return;
        }
        // The swap takes the whole batch in constant time, so callers of queueTask are held up
        // only briefly.
        running.swap(m_tasks);
    }
    // Run outside the lock: a task may queue another.
    for (auto& task : running) {
        // Calling an empty std::function would throw std::bad_function_call and lose the rest of
        // the batch.
        if (task) {
            task();
        }
    }
}

std::size_t ResourceTaskQueue::pendingTasks() const {
    std::lock_guard lock(m_mutex);
    return m_tasks.size();
}

Resources& Resources::instance() {
    static Resources resources;
    return resources;
}

void Resources::suspend() {
    std::lock_guard lock(m_state_mutex);
    m_suspended = true;
}

void Resources::resume() {
    std::lock_guard lock(m_state_mutex);
    m_suspended = false;
}

void Resources::pruneExpired() {
    std::lock_guard lock(m_state_mutex);
    ++m_prune_runs;
}

bool Resources::isSuspended() const {
    std::lock_guard lock(m_state_mutex);
    return m_suspended;
}

std::uint64_t Resources::pruneRuns() const {
    std::lock_guard lock(m_state_mutex);
    return m_prune_runs;
}

}  // namespace engine
