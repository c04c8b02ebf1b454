#pragma once
// The callback queues that one dispatch pass of an asynchronous service serves.
//
// Lock order: the collection's mutex, held for the whole pass, then a queue's own. Neither is
// recursive, so a callback must not add a queue to, or remove one from, the collection it runs from.

#include <cstddef>
#include <mutex>
#include <set>

namespace platform::thread {

class BaseAsyncCallbackDispatch;

class AsyncCallbackCollection {
public:
    AsyncCallbackCollection() = default;
    AsyncCallbackCollection(const AsyncCallbackCollection&) = delete;
    AsyncCallbackCollection& operator=(const AsyncCallbackCollection&) = delete;

    // A member is added once; removing a pointer that is not a member changes nothing.
    void add(BaseAsyncCallbackDispatch* dispatch);
    void remove(BaseAsyncCallbackDispatch* dispatch);
    // Dispatches every member, in the order of their addresses.
    void dispatchAll();

    [[nodiscard]] std::size_t size() const;

private:
    std::set<BaseAsyncCallbackDispatch*> m_members;
    mutable std::mutex m_mutex;
};

}  // namespace platform::thread
