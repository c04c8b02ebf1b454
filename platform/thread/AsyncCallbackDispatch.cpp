/*
 * Ties a queue's membership in a collection to its lifetime: the constructor joins, the destructor
 * leaves, and both go through setRegistry.
 */
#include "platform/thread/AsyncCallbackDispatch.h"

#include "platform/thread/AsyncCallbackCollection.h"

namespace platform::thread {

BaseAsyncCallbackDispatch::BaseAsyncCallbackDispatch(AsyncCallbackCollection* collection) {
    setRegistry(collection);
}

BaseAsyncCallbackDispatch::~BaseAsyncCallbackDispatch() {
    setRegistry(nullptr);
}

void BaseAsyncCallbackDispatch::setRegistry(AsyncCallbackCollection* target) {
    // Leaves the old collection before joining the new one, so the two collection locks are never
    // held together.
    if (m_collection != nullptr) {
        m_collection->remove(this);
    }
    m_collection = target;
    if (m_collection != nullptr) {
        m_collection->add(this);
    }
}

}  // namespace platform::thread
