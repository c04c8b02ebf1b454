/*
 * Keeps a locked set of borrowed queue pointers and dispatches them all in one pass; the queues
 * remove themselves before they die.
 */
#include "platform/thread/AsyncCallbackCollection.h"

#include "platform/thread/AsyncCallbackDispatch.h"

namespace platform::thread {

void AsyncCallbackCollection::add(BaseAsyncCallbackDispatch* dispatch) {
    const std::lock_guard lock(m_mutex);
    m_members.insert(dispatch);
}

void AsyncCallbackCollection::remove(BaseAsyncCallbackDispatch* dispatch) {
    const std::lock_guard lock(m_mutex);
    m_members.erase(dispatch);
}

void AsyncCallbackCollection::dispatchAll() {
    // Held throughout, so a remove() on another thread waits for the pass to end and no queue is
    // destroyed while it is being dispatched.
    const std::lock_guard lock(m_mutex);
    for (BaseAsyncCallbackDispatch* const member : m_members) {
        member->dispatch();
    }
}

std::size_t AsyncCallbackCollection::size() const {
    const std::lock_guard lock(m_mutex);
    return m_members.size();
}

}  // namespace platform::thread
