#pragma once
// The base of every platform service whose operations finish later.
//
// An operation comes in two forms. The future form starts the work and returns at once a shared future
// of the result, a pair of an int code (whose meaning is the service's) and a payload variant V. The
// callback form hands that future and the caller's callback to the service's callback queue and
// returns the callback id. The work runs elsewhere (job executor, HTTP thread, operating-system
// callbacks) and ends with setResult on the promise side; the result pump calls tick once per frame on
// the main thread, and at most once every 300 ms tick runs a dispatch pass, calling every callback
// whose result is ready, in callback-id order.
//
// Destruction drops the pending callbacks uncalled and breaks every promise still pending, so threads
// waiting on those futures wake with a broken-promise error. A service whose work runs on threads of its
// own stops them in its destructor, before this part goes.

#include <functional>
#include <future>
#include <utility>

#include "platform/services/core/AsyncFutureDispatch.h"
#include "platform/services/core/CallbackTickProviderTimeGated.h"
#include "platform/services/core/Service.h"
#include "platform/thread/AsyncCallbackCollection.h"
#include "platform/thread/AsyncCallbackDispatch.h"

namespace platform::services {

template <class V, class F = std::shared_future<std::pair<int, V>>,
          class C = std::function<void(unsigned, const std::pair<int, V>&)>,
          class G = CallbackTickProviderTimeGated<300u>>
class AsyncService : public Service {
public:
    using Payload = V;
    using Result = std::pair<int, V>;
    using Future = F;
    using Callback = C;
    using TimeGate = G;

    AsyncService() { m_callbacks.setRegistry(&m_collection); }

    // Main thread: one dispatch pass when the time gate is open.
    void tick() { m_gate.tick(m_collection); }

    [[nodiscard]] AsyncFutureDispatch<V>& getFutureDispatch() { return m_futures; }
    [[nodiscard]] thread::AsyncCallbackDispatch<V>& getCallbackDispatch() { return m_callbacks; }
    [[nodiscard]] thread::AsyncCallbackCollection& getCallbackCollection() { return m_collection; }
    [[nodiscard]] TimeGate& getTimeGate() { return m_gate; }

private:
    // Destroyed in reverse: the queue leaves the collection before it goes, the promises go last.
    AsyncFutureDispatch<V> m_futures;
    thread::AsyncCallbackCollection m_collection;
    thread::AsyncCallbackDispatch<V> m_callbacks;
    TimeGate m_gate;
};

}  // namespace platform::services
