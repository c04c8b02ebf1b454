#pragma once
// The HTTP thread of the HTTP service and the queue through which requests reach it.
//
// Callers hand performed requests over on any thread; each hand-over pushes a work unit into the
// pending queue (greatest priority on top, equal priorities in hand-over order) and posts one
// "request ready" to the HTTP thread. There the bridge takes the top unit and starts its transfer
// when fewer than the limit run, or appends it to its waiting list, which starts in arrival order as
// running transfers end. Every transfer ends by setting the unit's result on the promise side; the
// result code is the HTTP status, a negative URL-loading error code, or 503 for a request that was
// never started.

#include <cstdint>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "platform/http/HttpRequest.h"
#include "platform/http/HttpResponse.h"
#include "platform/services/core/AsyncFutureDispatch.h"

namespace platform::http {

namespace detail {

struct HttpiOSWorkUnit {
    unsigned id = 0;
    std::shared_ptr<HttpRequestImpl> request;
    std::shared_ptr<HttpResponseImpl> response;
    // Taken at hand-over: the HTTP thread reads them while the caller still holds the request.
    int priority = 0;
    unsigned timeout = 0;
    std::uint64_t serial = 0;
};

class __HttpBridge;

}  // namespace detail

class HttpiOSInternal {
public:
    using Results = services::AsyncFutureDispatch<HttpPayload>;
    using Future = Results::Future;

    // Results are set on `results`, which must outlive this object.
    explicit HttpiOSInternal(Results& results);
    HttpiOSInternal(const HttpiOSInternal&) = delete;
    HttpiOSInternal& operator=(const HttpiOSInternal&) = delete;
    // Stops and joins the HTTP thread, then drops every transfer: requests not completed by then are
    // never completed, and their futures break when the promise side goes.
    ~HttpiOSInternal();

    // Starts the HTTP thread; requests handed over before wait for it in the pending queue.
    void start();

    // Hands a request over. An empty future when the request was performed before or is not one
    // that createRequest made.
    [[nodiscard]] Future performAsync(const std::shared_ptr<HttpRequest>& request);
    // Takes effect when the next request arrives or ends; running transfers are never stopped.
    void setMaxRequests(unsigned n);

private:
    friend class detail::__HttpBridge;

    struct Post {
        enum class Kind { RequestReady, SetMaxRequests };
        Kind kind = Kind::RequestReady;
        unsigned value = 0;
    };
    struct LowerPriority {
        bool operator()(const std::shared_ptr<detail::HttpiOSWorkUnit>& a,
                        const std::shared_ptr<detail::HttpiOSWorkUnit>& b) const {
            return a->priority != b->priority ? a->priority < b->priority : a->serial > b->serial;
        }
    };

    // Posted calls run on the HTTP thread in the order posted; posting never waits for them.
    void post(const Post& call);
    // The top of the pending queue, or null.
    [[nodiscard]] std::shared_ptr<detail::HttpiOSWorkUnit> takePending();

    Results& m_results;
    std::unique_ptr<detail::__HttpBridge> m_bridge;
    std::mutex m_mutex;  // guards the pending queue; a post is made while it is held
    std::priority_queue<std::shared_ptr<detail::HttpiOSWorkUnit>,
                        std::vector<std::shared_ptr<detail::HttpiOSWorkUnit>>, LowerPriority>
        m_pending;
    std::uint64_t m_next_serial = 0;
    std::mutex m_post_mutex;  // guards the posted calls and the stop flag; taken after m_mutex
    std::vector<Post> m_posts;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace platform::http
