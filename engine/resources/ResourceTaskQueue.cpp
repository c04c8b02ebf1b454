#include "engine/resources/ResourceTaskQueue.h"

namespace engine {

void ResourceTaskQueue::runOrQueue(Task task) {
    if (!task) {
        return;
    }
    if (m_run_immediately) {
        task();
        return;
    }
    m_tasks.push_back(std::move(task));
}

void ResourceTaskQueue::flush() {
    // The length is read again before each step, as running tasks may post more. Each task is moved
    // out before it runs, since posting can move the vector's storage.
    for (std::size_t i = 0; i < m_tasks.size(); ++i) {
        const Task task = std::move(m_tasks[i]);
        if (task) {
            task();
        }
    }
    m_tasks.clear();
}

void ResourceTaskQueue::discard() {
    std::vector<Task> dropped;
    dropped.swap(m_tasks);
}

}  // namespace engine
