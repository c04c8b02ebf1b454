#pragma once
// Callback queues of asynchronous services: callbacks that wait for the results of shared futures and
// run, in the order they were added, when a dispatch pass finds their results ready.
//
// Callbacks are added on any thread; dispatch passes run on the main thread, which is the only thread
// the callbacks ever run on. A result that is already ready when its callback is added is delivered
// at the next pass, never inside addCallback.

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <utility>

namespace platform::thread {

class AsyncCallbackCollection;

class BaseAsyncCallbackDispatch {
public:
    // Joins `collection` when it is not null.
    explicit BaseAsyncCallbackDispatch(AsyncCallbackCollection* collection = nullptr);
    BaseAsyncCallbackDispatch(const BaseAsyncCallbackDispatch&) = delete;
    BaseAsyncCallbackDispatch& operator=(const BaseAsyncCallbackDispatch&) = delete;
    virtual ~BaseAsyncCallbackDispatch();

    // Runs the callbacks whose results are ready.
    virtual void dispatch() = 0;

    // Leaves the current collection, if any, and joins `target`, if not null.
    void setRegistry(AsyncCallbackCollection* target);
    [[nodiscard]] AsyncCallbackCollection* getRegistry() const { return m_collection; }

private:
    AsyncCallbackCollection* m_collection = nullptr;
};

template <class V>
class AsyncCallbackDispatch final : public BaseAsyncCallbackDispatch {
public:
    using Result = std::pair<int, V>;
    using Future = std::shared_future<Result>;
    using Callback = std::function<void(unsigned, const Result&)>;

    explicit AsyncCallbackDispatch(AsyncCallbackCollection* collection = nullptr)
        : BaseAsyncCallbackDispatch(collection) {}
    // Leaves the collection while still whole; pending callbacks are dropped uncalled.
    ~AsyncCallbackDispatch() override { setRegistry(nullptr); }

    // The callback id, the first being 1; 0 for an empty future, whose callback is never kept.
    [[nodiscard]] unsigned addCallback(const Future& future, const Callback& callback) {
        const std::lock_guard lock(m_mutex);
        if (!future.valid()) {
            return 0;
        }
        // After a wrap of the counter an id may still be pending; it is skipped, as is 0.
        do {
            ++m_next_callback_id;
        } while (m_next_callback_id == 0 || m_pending.contains(m_next_callback_id));
        m_pending.emplace(m_next_callback_id, Entry(future, callback));
        return m_next_callback_id;
    }

    // Moves the ready entries out under the lock and calls them after it, in ascending callback id, so
    // a callback may add callbacks to this queue.
    void dispatch() override {
        std::map<unsigned, Entry> ready;
        {
            const std::lock_guard lock(m_mutex);
            for (auto entry = m_pending.begin(); entry != m_pending.end();) {
                if (entry->second.first.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
                    ready.insert(m_pending.extract(entry++));
                } else {
                    ++entry;
                }
            }
        }
        for (auto& [id, entry] : ready) {
            entry.second(id, entry.first.get());
        }
    }

    [[nodiscard]] std::size_t getPendingCount() const {
        const std::lock_guard lock(m_mutex);
        return m_pending.size();
    }

private:
    using Entry = std::pair<Future, Callback>;

    std::uint32_t m_next_callback_id = 0;
    std::map<unsigned, Entry> m_pending;
    mutable std::mutex m_mutex;
};

}  // namespace platform::thread
