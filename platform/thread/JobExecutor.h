#pragma once
// The platform layer's pool of worker threads. Services post blocking work as jobs with a priority;
// the job with the smallest priority value runs first, and among equal priorities the one posted
// first. A worker stops only between jobs, so a job that has started always completes.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace platform::thread {

class JobExecutor {
public:
    virtual ~JobExecutor() = default;

    virtual void setThreadCount(unsigned n) = 0;
    [[nodiscard]] virtual int getThreadCount() const = 0;
    // Returns the job's id: ids come from one process-wide counter, the first is 1, and 0 names no
    // job (an empty function is refused with 0).
    virtual unsigned post(const std::function<void()>& job, int priority) = 0;
    // Keeps a queued job from running; a running or finished job is not affected.
    virtual void cancel(unsigned id) = 0;
};

class JobExecutorImpl;

class JobThread {
public:
    explicit JobThread(JobExecutorImpl& owner) : m_owner(owner) {}
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;
    ~JobThread();

    void start();

private:
    friend class JobExecutorImpl;
    void run();

    bool m_running = false;  // guarded by the owner's queue lock
    std::thread m_thread;
    JobExecutorImpl& m_owner;
};

class JobExecutorImpl final : public JobExecutor {
public:
    explicit JobExecutorImpl(int threadCount);
    JobExecutorImpl(const JobExecutorImpl&) = delete;
    JobExecutorImpl& operator=(const JobExecutorImpl&) = delete;
    // Lets running jobs finish; queued jobs never run.
    ~JobExecutorImpl() override;

    void setThreadCount(unsigned n) override;
    [[nodiscard]] int getThreadCount() const override { return m_thread_count.load(); }
    unsigned post(const std::function<void()>& job, int priority) override;
    void cancel(unsigned id) override;

    // Cancelled ids still waiting for their job to reach the top of the queue.
    [[nodiscard]] std::size_t getPendingCancellations() const;

private:
    friend class JobThread;

    struct Job {
        unsigned id = 0;
        std::function<void()> function;
        int priority = 0;
    };

    // Caller holds m_queue_mutex.
    [[nodiscard]] std::optional<Job> takeNextJob();
    // Clears the running flags under the queue lock, then wakes everyone: a worker checks its flag
    // under the same lock before it waits, so the stop cannot fall between the check and the wait.
    void stopWorkers(const std::vector<std::unique_ptr<JobThread>>& workers);

    std::condition_variable m_work_signal;
    std::atomic<int> m_thread_count{0};
    mutable std::mutex m_queue_mutex;
    std::mutex m_pool_mutex;
    std::vector<Job> m_queue;  // a heap whose top is the next job to run
    std::set<unsigned> m_cancelled;
    std::vector<std::unique_ptr<JobThread>> m_workers;
};

}  // namespace platform::thread
