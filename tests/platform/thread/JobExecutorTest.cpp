/*
 * Tests a pool of worker threads that runs posted jobs by priority, under cancelling, resizing and
 * destruction. Most tests first occupy the workers with jobs that block on a gate, which freezes
 * the queue while it is filled or changed, and then open the gate and count what ran. Jobs capture
 * locals of the test by reference, so the gates and counters they use are declared ahead of the
 * executor: locals are destroyed in reverse order, and the executor's destructor waits for running
 * jobs.
 */
#include <algorithm>
#include <array>
#include <chrono>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/core/dbg/Print.h"
#include "platform/thread/JobExecutor.h"
#include "tests/support/Python.h"

namespace {

using platform::thread::JobExecutorImpl;
using namespace std::chrono_literals;

// Waits end only when something is broken; a working executor never comes near it.
constexpr auto kPatience = 20s;

// A latch that opens once and stays open, so it does not matter whether the opener or the waiter
// arrives first.
class Gate {
public:
    // Notifies under the lock: a waiter may destroy the gate as soon as it can take the lock.
    void open() {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_signal.notify_all();
    }
    // Gives false only when the time runs out. The predicate is checked before sleeping and after
    // each wake-up, which covers a gate that is already open as well as spurious wake-ups.
    bool wait() {
        std::unique_lock lock(m_mutex);
        return m_signal.wait_for(lock, kPatience, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_signal;
    bool m_open = false;
};

// Counts events across threads and lets a test sleep until enough have happened. It notifies under
// the lock for the same reason as the gate: the waiter may own the counter on its stack and leave
// at once.
class Counter {
public:
    void add() {
        const std::lock_guard lock(m_mutex);
        ++m_value;
        m_signal.notify_all();
    }
    // Waits for at least the value, so it still succeeds when further events arrive before the
    // waiter wakes.
    [[nodiscard]] bool waitFor(int value) {
        std::unique_lock lock(m_mutex);
        return m_signal.wait_for(lock, kPatience, [&] { return m_value >= value; });
    }
    [[nodiscard]] int get() {
        const std::lock_guard lock(m_mutex);
        return m_value;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_signal;
    int m_value = 0;
};

// Polls once per millisecond, for conditions that have no signal to wait on, and gives up after
// the same patience as the other waits.
template <class Condition>
[[nodiscard]] bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// True when n jobs run at the same time: each waits until all n have started.
[[nodiscard]] bool runTogether(JobExecutorImpl& executor, int n) {
    Counter arrived;
    Counter done;
    std::atomic<int> met{0};
    for (int i = 0; i < n; ++i) {
        executor.post(
            [&] {
                // If fewer than n workers were free, the jobs already started would hold them all
                // and the last ones could never arrive; the wait would then time out and leave the
                // total below n.
                arrived.add();
                if (arrived.waitFor(n)) {
                    ++met;
                }
                done.add();
            },
            1);
    }
    // Each job updates the total before it reports done, so once n are done the comparison sees
    // the final value. Waiting for them also keeps the locals alive while jobs refer to them.
    return done.waitFor(n) && met == n;
}

// Counts the threads that took part, which is at most the number of workers but may be less, as
// one fast worker can take several jobs.
[[nodiscard]] std::size_t distinctWorkers(JobExecutorImpl& executor, int jobs) {
    std::mutex mutex;
    std::set<std::thread::id> workers;
    Counter done;
    for (int i = 0; i < jobs; ++i) {
        executor.post(
            [&] {
                {
                    const std::lock_guard lock(mutex);
                    workers.insert(std::this_thread::get_id());
                }
                done.add();
            },
            1);
    }
    EXPECT_TRUE(done.waitFor(jobs));
    const std::lock_guard lock(mutex);
    return workers.size();
}

TEST(JobExecutor, RunsByPriorityThenArrivalWhileWorkersAreBusy) {
    std::array<Gate, 4> gates;
    Counter started;
    std::mutex mutex;
    std::string order;
    Counter ran;
    JobExecutorImpl executor(4);
    // The loop variable is a reference to an array element, so what each job captures is the gate
    // itself, which outlives the loop.
    for (Gate& gate : gates) {
        executor.post(
            [&] {
                started.add();
                gate.wait();
            },
            0);
    }
    // All four workers must have taken their blocking job before more is posted, or one of them
    // could start on the entries while the queue is still being filled.
    ASSERT_TRUE(started.waitFor(4));

    struct Entry {
        char label;
        int priority;
    };
    const std::vector<Entry> entries = {{'A', 1}, {'B', 0}, {'C', 1},  {'D', -3},
                                        {'E', 2}, {'F', 0}, {'G', -3}, {'H', 1}};
    for (const Entry& entry : entries) {
        // The entry is copied into the job because the list is declared after the executor and
        // would be destroyed before it.
        executor.post(
            [&, entry] {
                {
                    const std::lock_guard lock(mutex);
                    order += entry.label;
                }
                ran.add();
            },
            entry.priority);
    }
    // Lower numbers run first and a stable sort keeps equal ones in posting order, which gives D G
    // B F A C H E: -3 twice, 0 twice, 1 three times, then 2.
    std::vector<Entry> expected = entries;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Entry& a, const Entry& b) { return a.priority < b.priority; });
    std::string expectedOrder;
    for (const Entry& entry : expected) {
        expectedOrder += entry.label;
    }

    // One worker comes free and runs the queue alone; the other three stay busy.
    gates[0].open();
    EXPECT_TRUE(ran.waitFor(static_cast<int>(entries.size())));
    {
        const std::lock_guard lock(mutex);
        EXPECT_EQ(order, expectedOrder);
        EXPECT_LT(order.find('B'), order.find('A'));
        EXPECT_LT(order.find('A'), order.find('C'));
    }
    // The executor's destructor waits for running jobs, so the three still blocked have to be let
    // go. Opening the first gate again does no harm.
    for (Gate& gate : gates) {
        gate.open();
    }
}

TEST(JobExecutor, IdsComeFromOneCounterForTheWholeProcess) {
    // With no workers the jobs stay queued, so the test looks at the numbering alone. Posting
    // alternately to two executors still gives consecutive ids, which a counter kept in each
    // object would not.
    JobExecutorImpl first(0);
    JobExecutorImpl second(0);
    const unsigned a = first.post([] {}, 1);
    const unsigned b = second.post([] {}, 1);
    const unsigned c = first.post([] {}, 1);
    EXPECT_NE(a, 0U);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, b + 1);
}

// Run alone in a fresh process by the test below.
TEST(JobExecutorFreshProcess, DISABLED_FirstIdIsOne) {
    JobExecutorImpl executor(0);
    EXPECT_EQ(executor.post([] {}, 1), 1U);
}

TEST(JobExecutor, FirstIdOfAProcessIsOne) {
    std::array<char, 4096> self{};
    // The link target is not NUL-terminated by readlink. The array starts as zeros and one byte is
    // held back, so the path ends correctly at whatever length it has.
    ASSERT_GT(readlink("/proc/self/exe", self.data(), self.size() - 1), 0);
    // Other tests in this process may already have used ids, so the program runs itself again with
    // only that test selected. The DISABLED_ prefix keeps it out of ordinary runs, which is why
    // the extra flag is needed.
    const auto result = kr::test::runCommand(kr::test::shellQuote(self.data()) +
                                             " --gtest_also_run_disabled_tests"
                                             " --gtest_filter=JobExecutorFreshProcess.DISABLED_FirstIdIsOne");
    EXPECT_EQ(result.exit_code, 0) << result.output;
}

TEST(JobExecutor, RefusesAnEmptyJob) {
    dbg::PrintCapture capture;
    Counter ran;
    JobExecutorImpl executor(1);
    // An id of 0 marks a refusal, so it is never handed out for an accepted job. The job posted
    // next shows that the refusal leaves the worker usable.
    EXPECT_EQ(executor.post(std::function<void()>(), 1), 0U);
    EXPECT_TRUE(capture.contains("JobExecutor::post - WARNING - "));
    EXPECT_NE(executor.post([&] { ran.add(); }, 1), 0U);
    EXPECT_TRUE(ran.waitFor(1));
}

TEST(JobExecutor, CancelsQueuedJobsOnly) {
    Gate gate;
    Counter started;
    std::atomic<bool> blockerFinished{false};
    std::atomic<bool> cancelledRan{false};
    Counter ran;
    JobExecutorImpl executor(1);
    const unsigned blocker = executor.post(
        [&] {
            started.add();
            gate.wait();
            blockerFinished = true;
        },
        0);
    ASSERT_TRUE(started.waitFor(1));
    executor.post([&] { ran.add(); }, 1);
    const unsigned doomed = executor.post([&] { cancelledRan = true; }, 1);
    executor.post([&] { ran.add(); }, 1);

    executor.cancel(doomed);
    executor.cancel(blocker);  // already running: it completes
    executor.cancel(0);
    // Cancelling notes the id for the worker to find later. The queued job and the running one are
    // both noted, while 0 is ignored, hence 2.
    EXPECT_EQ(executor.getPendingCancellations(), 2U);
    gate.open();
    executor.post([&] { ran.add(); }, 9);  // runs after everything above
    // The cancelled job has priority 1 and the last one 9, so by the time the third count arrives
    // its turn has passed. Only then does the check that it did not run mean anything.
    ASSERT_TRUE(ran.waitFor(3));
    EXPECT_FALSE(cancelledRan);
    EXPECT_TRUE(blockerFinished);
    // The id of the job that was running is forgotten once the worker finds the queue empty.
    EXPECT_TRUE(eventually([&] { return executor.getPendingCancellations() == 0; }));
}

TEST(JobExecutor, ShrinkingWaitsForRunningJobsAndGrowingAddsWorkers) {
    std::array<Gate, 4> gates;
    Counter started;
    Counter finished;
    JobExecutorImpl executor(4);
    EXPECT_EQ(executor.getThreadCount(), 4);
    for (Gate& gate : gates) {
        executor.post(
            [&] {
                started.add();
                gate.wait();
                finished.add();
            },
            1);
    }
    ASSERT_TRUE(started.waitFor(4));

    std::atomic<bool> resized{false};
    int finishedWhenResized = -1;
    std::thread resizer([&] {
        executor.setThreadCount(2);
        finishedWhenResized = finished.get();
        resized = true;
    });
    // Every worker is inside a job, so the two being removed cannot have stopped yet.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(resized);
    for (Gate& gate : gates) {
        gate.open();
    }
    resizer.join();
    // Plain int written by the other thread, read only after the join, which orders the two. At
    // least two jobs must have finished by then, because each of the two workers removed had to
    // end its own first.
    EXPECT_GE(finishedWhenResized, 2);
    EXPECT_EQ(executor.getThreadCount(), 2);
    EXPECT_TRUE(runTogether(executor, 2));
    // The upper bound is the point here: a removed worker still taking jobs would show up as a
    // third thread id.
    EXPECT_LE(distinctWorkers(executor, 64), 2U);

    executor.setThreadCount(6);
    EXPECT_EQ(executor.getThreadCount(), 6);
    EXPECT_TRUE(runTogether(executor, 6));
    // Asking for the current number again leaves the count unchanged.
    executor.setThreadCount(6);
    EXPECT_EQ(executor.getThreadCount(), 6);
}

TEST(JobExecutor, DestructionFinishesRunningJobsAndDropsQueuedOnes) {
    Gate gate;
    Counter started;
    std::atomic<bool> blockerFinished{false};
    std::atomic<int> queuedRan{0};
    auto executor = std::make_unique<JobExecutorImpl>(1);
    executor->post(
        [&] {
            started.add();
            gate.wait();
            blockerFinished = true;
        },
        0);
    ASSERT_TRUE(started.waitFor(1));
    // Each queued job holds a copy of the token. After the test gives up its own, the weak pointer
    // expires exactly when the last of those jobs has been destroyed.
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> queuedJobsAlive = token;
    for (int i = 0; i < 3; ++i) {
        executor->post([&queuedRan, token] { ++queuedRan; }, 1);
    }
    token.reset();

    // The destructor blocks until the gate opens, so it runs on a second thread while this one
    // watches. The token expires with the gate still closed, which proves that queued jobs go
    // before the running one has ended.
    std::thread destroyer([&] { executor.reset(); });
    // The queued jobs are dropped as soon as the workers are told to stop.
    EXPECT_TRUE(eventually([&] { return queuedJobsAlive.expired(); }));
    gate.open();
    destroyer.join();
    EXPECT_TRUE(blockerFinished);
    EXPECT_EQ(queuedRan, 0);
}

TEST(JobExecutor, ConcurrentPostsCancelsAndResizesLoseNoJob) {
    constexpr int kPosters = 4;
    constexpr int kJobsEach = 250;
    // One count per job, created at full size because atomics cannot be moved by a growing vector.
    // Poster p owns the slots from p * 250, so its job 10 for p = 2 is slot 510.
    std::vector<std::atomic<int>> runs(static_cast<std::size_t>(kPosters) * kJobsEach);
    std::atomic<int> cancelledRuns{0};
    Counter done;
    JobExecutorImpl executor(4);
    std::atomic<bool> stop{false};
    std::thread resizer([&] {
        for (unsigned n = 0; !stop; ++n) {
            // Cycles through 1 to 5 workers and never reaches 0, so the queue keeps moving while
            // the size changes.
            executor.setThreadCount(1 + n % 5);
        }
    });
    std::vector<std::thread> posters;
    posters.reserve(kPosters);
    for (int p = 0; p < kPosters; ++p) {
        posters.emplace_back([&, p] {
            for (int i = 0; i < kJobsEach; ++i) {
                const int index = p * kJobsEach + i;
                executor.post(
                    [&, index] {
                        ++runs[static_cast<std::size_t>(index)];
                        done.add();
                    },
                    i % 3);
                // A worker may take the job before the cancel arrives, so such a job may run or
                // not. That is why the final check sets only an upper limit and these jobs do not
                // count towards the total waited for.
                executor.cancel(executor.post([&] { ++cancelledRuns; }, 0));
            }
        });
    }
    for (std::thread& poster : posters) {
        poster.join();
    }
    EXPECT_TRUE(done.waitFor(kPosters * kJobsEach));
    // The resizer is stopped only after every job has run, so that resizing overlaps the whole
    // load.
    stop = true;
    resizer.join();
    // A total of 1000 could also come from one job run twice and another lost, so each slot must
    // be exactly 1.
    EXPECT_TRUE(std::all_of(runs.begin(), runs.end(), [](const std::atomic<int>& n) { return n == 1; }));
    EXPECT_LE(cancelledRuns, kPosters * kJobsEach);
}

TEST(JobExecutor, IdleWorkersAlwaysHearTheStop) {
    // A stop that falls between a worker's look at the queue and its wait would hang a join here.
    for (int round = 0; round < 100; ++round) {
        JobExecutorImpl executor(4);
        if (round % 2 == 0) {
            executor.setThreadCount(1);
        }
    }
    SUCCEED();
}

}  // namespace
