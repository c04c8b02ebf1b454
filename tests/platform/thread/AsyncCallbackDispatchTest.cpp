/*
 * Covers the path of an asynchronous result from the thread that produces it to a callback on the
 * thread that wants it. One object hands out numbered futures and fulfils them by number from
 * whichever thread has the result; a second holds callbacks on those futures and runs the ready
 * ones when its dispatch method is called. Callbacks therefore run on the dispatching thread, and
 * a result that is ready early still waits for a pass. The last test covers the collection that
 * forwards one call to the dispatchers enrolled in it.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/services/core/AsyncFutureDispatch.h"
#include "platform/thread/AsyncCallbackCollection.h"
#include "platform/thread/AsyncCallbackDispatch.h"

namespace {

using platform::services::AsyncFutureDispatch;
using platform::thread::AsyncCallbackCollection;
using platform::thread::AsyncCallbackDispatch;
using platform::thread::BaseAsyncCallbackDispatch;
using namespace std::chrono_literals;

using Payload = std::variant<std::string, int>;
using Promises = AsyncFutureDispatch<Payload>;
using Queue = AsyncCallbackDispatch<Payload>;
using Result = Queue::Result;

// One delivery as the callback saw it, with the thread it ran on, so that tests can check where
// callbacks run as well as what they receive.
struct Call {
    unsigned callbackId;
    int code;
    Payload payload;
    std::thread::id thread;
};

// The callbacks keep a pointer to the recorder, so it must stay in place as long as a dispatch may
// run them. The list has no lock and relies on callbacks running only on the thread that
// dispatches and reads it.
class Recorder {
public:
    [[nodiscard]] Queue::Callback callback() {
        return [this](unsigned id, const Result& result) {
            m_calls.push_back({id, result.first, result.second, std::this_thread::get_id()});
        };
    }
    [[nodiscard]] std::vector<unsigned> ids() const {
        std::vector<unsigned> out;
        for (const Call& call : m_calls) {
            out.push_back(call.callbackId);
        }
        return out;
    }
    [[nodiscard]] const std::vector<Call>& calls() const { return m_calls; }

private:
    std::vector<Call> m_calls;
};

TEST(AsyncCallbackDispatchTest, IdsAndSingleCompletion) {
    Promises promises;
    Queue queue;
    Recorder recorder;
    const auto [first, firstFuture] = promises.createFuture();
    const auto [second, secondFuture] = promises.createFuture();
    const auto [third, thirdFuture] = promises.createFuture();
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    EXPECT_EQ(third, 3u);
    // Callback ids count on their own.
    EXPECT_EQ(queue.addCallback(thirdFuture, recorder.callback()), 1u);
    // A future without a shared state is refused with 0 and uses up no id: the next callback gets
    // 2.
    EXPECT_EQ(queue.addCallback(Queue::Future(), recorder.callback()), 0u);
    EXPECT_EQ(queue.addCallback(firstFuture, recorder.callback()), 2u);
    EXPECT_EQ(queue.getPendingCount(), 2u);

    EXPECT_TRUE(promises.setResult(third, 7, Payload(std::string("seven"))));
    // A result can be set once. The second attempt and the unknown id 99 are both turned down, so
    // the count of open promises drops by one only, from 3 to 2.
    EXPECT_FALSE(promises.setResult(third, 8, Payload(8)));
    EXPECT_FALSE(promises.setResult(99, 0, Payload(0)));
    EXPECT_EQ(promises.getPendingCount(), 2u);
    // Reading the result here does not take it from the queue, whose copy of the future delivers
    // the same value below.
    EXPECT_EQ(thirdFuture.get().first, 7);

    queue.dispatch();
    ASSERT_EQ(recorder.calls().size(), 1u);
    EXPECT_EQ(recorder.calls()[0].callbackId, 1u);
    EXPECT_EQ(recorder.calls()[0].code, 7);
    EXPECT_EQ(std::get<std::string>(recorder.calls()[0].payload), "seven");
    // A delivered callback is removed, so another pass does not repeat it; the one still pending
    // waits for the first future, which has no result yet.
    queue.dispatch();
    EXPECT_EQ(recorder.calls().size(), 1u);
    EXPECT_EQ(queue.getPendingCount(), 1u);
}

TEST(AsyncCallbackDispatchTest, ReadyResultsRunInCallbackIdOrderOnTheDispatchingThread) {
    Promises promises;
    Queue queue;
    Recorder recorder;
    std::vector<unsigned> requests;
    std::vector<Queue::Future> futures;
    for (int i = 0; i < 5; ++i) {
        auto [id, future] = promises.createFuture();
        requests.push_back(id);
        EXPECT_EQ(queue.addCallback(future, recorder.callback()), static_cast<unsigned>(i + 1));
        futures.push_back(future);
    }
    // Results arrive from another thread, in reverse, and one never.
    std::thread worker([&] {
        for (int i = 4; i >= 1; --i) {
            EXPECT_TRUE(promises.setResult(requests[i], i, Payload(i * 10)));
        }
    });
    // Joining first makes all four results ready before the single pass, so the order seen comes
    // from the queue and not from the timing of the worker.
    worker.join();
    EXPECT_TRUE(recorder.calls().empty());
    queue.dispatch();
    // Results were set for indexes 4 down to 1, which belong to callback ids 5 down to 2, yet they
    // are delivered by ascending id. Index 0 has no result, and its callback with id 1 does not
    // hold up the others.
    EXPECT_EQ(recorder.ids(), (std::vector<unsigned>{2, 3, 4, 5}));
    for (const Call& call : recorder.calls()) {
        EXPECT_EQ(call.thread, std::this_thread::get_id());
        EXPECT_EQ(std::get<int>(call.payload), call.code * 10);
    }
    EXPECT_TRUE(promises.setResult(requests[0], 0, Payload(0)));
    queue.dispatch();
    EXPECT_EQ(recorder.ids(), (std::vector<unsigned>{2, 3, 4, 5, 1}));
}

TEST(AsyncCallbackDispatchTest, AReadyResultWaitsForThePass) {
    Promises promises;
    Queue queue;
    Recorder recorder;
    auto [id, future] = promises.createFuture();
    ASSERT_TRUE(promises.setResult(id, 1, Payload(1)));
    EXPECT_EQ(queue.addCallback(future, recorder.callback()), 1u);
    EXPECT_TRUE(recorder.calls().empty());
    queue.dispatch();
    EXPECT_EQ(recorder.ids(), (std::vector<unsigned>{1}));
}

TEST(AsyncCallbackDispatchTest, CallbacksMayStartMoreWorkOnTheirOwnQueue) {
    Promises promises;
    Queue queue;
    std::vector<std::string> order;
    auto [id, future] = promises.createFuture();
    // The callback adds to the queue that is running it, which must neither deadlock nor disturb
    // the pass. The inner result is ready before it is added, yet it is left for the second
    // dispatch, so a callback that keeps adding work cannot trap the caller in one pass.
    static_cast<void>(queue.addCallback(future, [&](unsigned, const Result&) {
        order.push_back("first");
        auto [next, nextFuture] = promises.createFuture();
        EXPECT_TRUE(promises.setResult(next, 2, Payload(2)));
        static_cast<void>(queue.addCallback(nextFuture, [&](unsigned, const Result& result) {
            order.push_back("second " + std::to_string(result.first));
        }));
    }));
    ASSERT_TRUE(promises.setResult(id, 1, Payload(1)));
    queue.dispatch();
    EXPECT_EQ(order, (std::vector<std::string>{"first"}));
    queue.dispatch();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second 2"}));
}

TEST(AsyncCallbackDispatchTest, DestructionDropsCallbacksAndBreaksPromises) {
    auto promises = std::make_unique<Promises>();
    auto queue = std::make_unique<Queue>();
    Recorder recorder;
    auto [id, future] = promises->createFuture();
    static_cast<void>(queue->addCallback(future, recorder.callback()));
    std::promise<std::string> outcome;
    // The thread takes its own copy of the future, which keeps the shared state alive after the
    // queue and the promises are gone.
    std::thread waiter([&, waited = future] {
        try {
            static_cast<void>(waited.get());
            outcome.set_value("result");
        } catch (const std::future_error& error) {
            outcome.set_value(error.code() == std::future_errc::broken_promise ? "broken" : "other");
        }
    });
    queue.reset();
    // Destroying an unfulfilled promise stores a broken_promise error in the future. This has to
    // come before the join, since nothing else would wake the waiter.
    promises.reset();
    waiter.join();
    EXPECT_EQ(outcome.get_future().get(), "broken");
    EXPECT_TRUE(recorder.calls().empty());
}

TEST(AsyncCallbackDispatchTest, ManyThreadsOneDeliverer) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 200;
    Promises promises;
    Queue queue;
    Recorder recorder;
    std::vector<std::pair<unsigned, Queue::Future>> work;
    // All futures are created before the threads start, so the workers only read this vector.
    // Index i belongs to callback id i + 1, since callbacks are added in the same order.
    for (int i = 0; i < kThreads * kPerThread; ++i) {
        work.push_back(promises.createFuture());
    }
    std::atomic<int> done{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            // Each worker steps by the number of threads from its own start, so worker 1 takes 1,
            // 5, 9 and so on, and no two share an index.
            for (int i = t; i < kThreads * kPerThread; i += kThreads) {
                EXPECT_TRUE(promises.setResult(work[i].first, i, Payload(i)));
            }
            ++done;
        });
    }
    // Callbacks are added while results arrive; the main thread delivers.
    for (const auto& [id, future] : work) {
        static_cast<void>(queue.addCallback(future, recorder.callback()));
        queue.dispatch();
    }
    for (auto& worker : workers) {
        worker.join();
    }
    // Collects what became ready after its last pass in the loop. With the workers joined, every
    // result is set, so one pass is enough.
    queue.dispatch();
    ASSERT_EQ(recorder.calls().size(), work.size());
    std::vector<bool> seen(work.size(), false);
    for (const Call& call : recorder.calls()) {
        EXPECT_EQ(call.thread, std::this_thread::get_id());
        // Result i was delivered to the callback for future i: callback id 5 must carry payload 4.
        EXPECT_EQ(std::get<int>(call.payload), static_cast<int>(call.callbackId) - 1);
        seen[call.callbackId - 1] = true;
    }
    // The size check alone would accept one callback run twice and another lost; marking each id
    // rules that out.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), static_cast<long>(work.size()));
    EXPECT_EQ(done.load(), kThreads);
}

// Counts passes instead of delivering anything, and inherits the constructors so that it can be
// made with or without a collection.
class CountingDispatch final : public BaseAsyncCallbackDispatch {
public:
    using BaseAsyncCallbackDispatch::BaseAsyncCallbackDispatch;
    void dispatch() override { ++passes; }
    int passes = 0;
};

TEST(AsyncCallbackCollectionTest, MembershipFollowsTheDispatchers) {
    AsyncCallbackCollection one;
    AsyncCallbackCollection two;
    CountingDispatch a(&one);
    {
        CountingDispatch b(&one);
        EXPECT_EQ(one.size(), 2u);
        // Construction has already enrolled it, and adding it again does not create a second
        // entry, so the pass below reaches it once.
        one.add(&b);
        EXPECT_EQ(one.size(), 2u);
        one.dispatchAll();
        EXPECT_EQ(b.passes, 1);
    }
    // Leaving the scope destroyed the second dispatcher, which took itself out; otherwise the
    // collection would keep a dangling pointer.
    EXPECT_EQ(one.size(), 1u);
    CountingDispatch loose;
    // Removing a dispatcher that was never a member changes nothing.
    one.remove(&loose);
    EXPECT_EQ(one.size(), 1u);

    a.setRegistry(&two);
    EXPECT_EQ(a.getRegistry(), &two);
    EXPECT_EQ(one.size(), 0u);
    EXPECT_EQ(two.size(), 1u);
    one.dispatchAll();
    two.dispatchAll();
    // The first pass came from the old collection before the move and the second from the new one.
    // The old collection's later dispatchAll no longer reaches it.
    EXPECT_EQ(a.passes, 2);
    a.setRegistry(nullptr);
    EXPECT_EQ(two.size(), 0u);
    {
        Queue queue(&two);
        EXPECT_EQ(two.size(), 1u);
    }
    EXPECT_EQ(two.size(), 0u);
}

}  // namespace
