#pragma once
// The promise side of an asynchronous service: numbered promises that any thread may fulfil.
//
// A request id names one pending result. setResult fulfils it once; the promise is then forgotten
// and the result lives on in the shared state of the futures handed out. Promises still pending when
// the dispatch goes are broken, so that threads waiting on their futures wake with an error.

#include <cstdint>
#include <future>
#include <map>
#include <mutex>
#include <utility>

namespace platform::services {

template <class V>
class AsyncFutureDispatch {
public:
    using Result = std::pair<int, V>;
    using Future = std::shared_future<Result>;

    AsyncFutureDispatch() = default;
    AsyncFutureDispatch(const AsyncFutureDispatch&) = delete;
    AsyncFutureDispatch& operator=(const AsyncFutureDispatch&) = delete;

    // A new request id, the first being 1, and the future of its result.
    [[nodiscard]] std::pair<unsigned, Future> createFuture() {
        std::promise<Result> promise;
        Future future = promise.get_future().share();
        const std::lock_guard lock(m_mutex);
        // After a wrap of the counter an id may still be pending; it is skipped, as is 0.
        do {
            ++m_next_request_id;
        } while (m_next_request_id == 0 || m_promises.contains(m_next_request_id));
        const unsigned id = m_next_request_id;
        m_promises.emplace(id, std::move(promise));
        return {id, std::move(future)};
    }

    // True when a promise with that id was pending and now holds the result; a second completion of
    // the same id is ignored.
    [[nodiscard]] bool setResult(unsigned id, int code, const V& payload) {
        const std::lock_guard lock(m_mutex);
        const auto found = m_promises.find(id);
        if (found == m_promises.end()) {
            return false;
        }
        found->second.set_value(Result(code, payload));
        m_promises.erase(found);
        return true;
    }

    [[nodiscard]] std::size_t getPendingCount() const {
        const std::lock_guard lock(m_mutex);
        return m_promises.size();
    }

private:
    std::uint32_t m_next_request_id = 0;
    std::map<unsigned, std::promise<Result>> m_promises;
    mutable std::mutex m_mutex;
};

}  // namespace platform::services
