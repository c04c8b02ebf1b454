/*
 * Runs posted jobs on a pool of threads that share one heap-ordered queue. post pushes a job and
 * wakes a worker; each worker takes the next job under the queue lock, runs it without the lock
 * and waits when nothing is left. Cancelling only records an id, which takeNextJob checks when
 * that job comes up. The pool lock guards the list of workers and is taken before the queue lock.
 */
#include "platform/thread/JobExecutor.h"

#include <algorithm>
#include <iterator>

#include "engine/core/dbg/Print.h"

namespace platform::thread {

namespace {

// Atomic because executors share it while each locks only its own queue.
std::atomic<unsigned> g_lastJobId{0};

// Heap order: a job sorts below another when it is to run later.
constexpr auto runsLater = [](const auto& a, const auto& b) {
    return a.priority != b.priority ? a.priority > b.priority : a.id > b.id;
};

}  // namespace

// Blocks until the worker ends, so its running flag must have been cleared first.
JobThread::~JobThread() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void JobThread::start() {
    // Assigning over a std::thread that is still joinable would end the process, so a second start
    // does nothing.
    if (m_thread.joinable()) {
        return;
    }
    m_running = true;
    m_thread = std::thread([this] { run(); });
}

void JobThread::run() {
    std::unique_lock lock(m_owner.m_queue_mutex);
    while (m_running) {
        std::optional<JobExecutorImpl::Job> job = m_owner.takeNextJob();
        if (!job) {
            // Releases the lock while waiting. A wakeup promises nothing; the loop checks the flag
            // and the queue again.
            m_owner.m_work_signal.wait(lock);
            continue;
        }
        lock.unlock();
        // Runs unlocked so that a job may itself post or cancel. An exception must not leave the
        // job, as it would end the process.
        job->function();
        // Whatever the job captured is released without the lock, so its destructors may post.
        job.reset();
        lock.lock();
    }
}

JobExecutorImpl::JobExecutorImpl(int threadCount) {
    setThreadCount(static_cast<unsigned>(std::max(threadCount, 0)));
}

JobExecutorImpl::~JobExecutorImpl() {
    const std::lock_guard pool(m_pool_mutex);
    // Stopping comes before the queue is emptied and the joins come last, so each worker finishes
    // at most the job it already has.
    stopWorkers(m_workers);
    // No worker takes a job once it is stopped; what is queued is released here, without the lock.
    std::vector<Job> dropped;
    {
        const std::lock_guard queue(m_queue_mutex);
        dropped.swap(m_queue);
    }
    dropped.clear();
    for (auto& worker : m_workers) {
        worker->m_thread.join();
    }
    m_workers.clear();
    m_thread_count = 0;
}

// Growing starts new workers at the back; shrinking retires the oldest from the front, so going
// from 4 to 1 removes the first three. With 0 workers, queued jobs stay until workers are added. A
// job must not call this, since shrinking joins workers and could make one wait for itself.
void JobExecutorImpl::setThreadCount(unsigned n) {
    const std::lock_guard pool(m_pool_mutex);
    const std::size_t count = m_workers.size();
    if (n > count) {
        for (std::size_t i = count; i < n; ++i) {
            auto worker = std::make_unique<JobThread>(*this);
            worker->start();
            m_workers.push_back(std::move(worker));
            ++m_thread_count;
        }
    } else if (n < count) {
        const auto removedEnd = m_workers.begin() + static_cast<std::ptrdiff_t>(count - n);
        std::vector<std::unique_ptr<JobThread>> removed(std::make_move_iterator(m_workers.begin()),
                                                        std::make_move_iterator(removedEnd));
        m_workers.erase(m_workers.begin(), removedEnd);
        stopWorkers(removed);
        for (auto& worker : removed) {
            // Joined without the queue lock, which the worker needs again after its job. The count
            // drops only once the thread has ended.
            worker->m_thread.join();
            --m_thread_count;
            worker.reset();
        }
    }
}

void JobExecutorImpl::stopWorkers(const std::vector<std::unique_ptr<JobThread>>& workers) {
    {
        const std::lock_guard queue(m_queue_mutex);
        for (const auto& worker : workers) {
            worker->m_running = false;
        }
    }
    m_work_signal.notify_all();
}

unsigned JobExecutorImpl::post(const std::function<void()>& job, int priority) {
    if (!job) {
        dbg::print("JobExecutor::post - WARNING - an empty job was refused");
        return 0;
    }
    unsigned id = 0;
    {
        const std::lock_guard queue(m_queue_mutex);
        // Taken under the queue lock, so ids in one queue rise in the order of posting and can
        // break ties between priorities.
        id = ++g_lastJobId;
        m_queue.push_back(Job{id, job, priority});
        std::push_heap(m_queue.begin(), m_queue.end(), runsLater);
    }
    m_work_signal.notify_one();
    return id;
}

void JobExecutorImpl::cancel(unsigned id) {
    if (id == 0) {
        return;
    }
    const std::lock_guard queue(m_queue_mutex);
    // The id is not looked up in the queue, so one whose job has already run is recorded as well.
    m_cancelled.insert(id);
}

std::size_t JobExecutorImpl::getPendingCancellations() const {
    const std::lock_guard queue(m_queue_mutex);
    return m_cancelled.size();
}

std::optional<JobExecutorImpl::Job> JobExecutorImpl::takeNextJob() {
    while (!m_queue.empty()) {
        std::pop_heap(m_queue.begin(), m_queue.end(), runsLater);
        Job job = std::move(m_queue.back());
        m_queue.pop_back();
        const auto cancelled = m_cancelled.find(job.id);
        if (cancelled == m_cancelled.end()) {
            return job;
        }
        m_cancelled.erase(cancelled);
    }
    // Ids of jobs that ran or finished before their cancel would otherwise stay forever.
    m_cancelled.clear();
    return std::nullopt;
}

}  // namespace platform::thread
