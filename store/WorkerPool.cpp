#include "WorkerPool.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace gd::store {

QThreadPool& WorkerPool()
{
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        return true;
    }();
    Q_UNUSED(sized);
    return pool;
}

namespace {

// What one ParallelFor shares with its helpers.
struct Shared {
    std::size_t count = 0;
    const std::function<void(std::size_t)>* work = nullptr;
    std::atomic<std::size_t> next { 0 };
    std::atomic<std::size_t> done { 0 };
    std::mutex mutex; // only for the wait for the last index: threads taking indexes never wait
    std::condition_variable allDone;

    void Run()
    {
        for (std::size_t i = next++; i < count; i = next++) {
            (*work)(i);
            if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
                const std::lock_guard lock(mutex);
                allDone.notify_all();
            }
        }
    }

    void WaitUntilAllDone()
    {
        std::unique_lock lock(mutex);
        allDone.wait(lock, [this] { return done.load(std::memory_order_acquire) == count; });
    }
};

// A thread that helps one ParallelFor at a time. It is a thread of its own, not one of the
// shared pool's, because the caller sends it to another core before waking it: a scheduler
// that packs woken threads onto busy cores (as the kernels of some virtual machines do, to leave
// idle virtual cores halted) otherwise queues the helper behind the caller on the caller's core
// while another core stays idle, and the work runs on one core after all.
class Helper {
public:
    Helper()
    {
        std::thread([this] { Loop(); }).detach();
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_tid != 0; });
    }

    // Claims the helper for one job; false when it is busy with another caller's.
    bool TryClaim()
    {
        bool idle = false;
        return m_busy.compare_exchange_strong(idle, true, std::memory_order_acquire);
    }

    // Runs `job` on the helper, which must have been claimed, on one of `cores` (where the
    // system lets it: a refused change leaves it where it may run).
    void Start(std::shared_ptr<Shared> job, const cpu_set_t& cores)
    {
        ::sched_setaffinity(m_tid, sizeof cores, &cores);
        {
            const std::lock_guard lock(m_mutex);
            m_job = std::move(job);
        }
        m_wake.notify_one();
    }

    // Called by the caller once every index of its job is done: takes the job back if the
    // helper has not woken up for it yet, else waits for the helper to leave it (there is no
    // index left for it to run). Either way the helper is free for the next caller.
    void Release()
    {
        std::unique_lock lock(m_mutex);
        if (m_job) {
            m_job.reset();
            m_busy.store(false, std::memory_order_release);
            return;
        }
        m_idle.wait(lock, [this] { return !m_running; });
    }

private:
    void Loop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_tid = static_cast<pid_t>(::syscall(SYS_gettid));
        }
        m_idle.notify_all();
        for (;;) {
            std::shared_ptr<Shared> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_job != nullptr; });
                job = std::move(m_job);
                m_running = true;
            }
            job->Run();
            job.reset();
            {
                const std::lock_guard lock(m_mutex);
                m_running = false;
                m_busy.store(false, std::memory_order_release);
            }
            m_idle.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake; // the helper waits for a job
    std::condition_variable m_idle; // callers wait for it to start or to leave a job
    pid_t m_tid = 0;
    std::shared_ptr<Shared> m_job; // given, not yet picked up
    bool m_running = false; // running a job it picked up
    std::atomic<bool> m_busy { false }; // claimed by a caller
};

// One helper for every core the process may use but one (the caller's). Made on first use and
// kept for the life of the process; the threads wait for work without a bound and end with it.
class Helpers {
public:
    static Helpers& Instance()
    {
        static Helpers* const helpers = new Helpers; // never destroyed: its threads outlive main
        return *helpers;
    }

    // Claims and starts up to `wanted` idle helpers on `job`, each allowed every core of the
    // process but the caller's where there is another; returns those started, for Release.
    std::vector<Helper*> Start(const std::shared_ptr<Shared>& job, std::size_t wanted)
    {
        cpu_set_t cores = m_cores;
        const int here = ::sched_getcpu();
        if (here >= 0 && here < CPU_SETSIZE && CPU_ISSET(here, &cores) && CPU_COUNT(&cores) > 1)
            CPU_CLR(here, &cores);
        std::vector<Helper*> started;
        for (auto& helper : m_helpers) {
            if (started.size() == wanted)
                break;
            if (!helper->TryClaim())
                continue;
            helper->Start(job, cores);
            started.push_back(helper.get());
        }
        return started;
    }

private:
    // The cores are the process's (its first thread's), not those of the thread that happens to
    // call first, which may have been bound to one.
    Helpers()
    {
        CPU_ZERO(&m_cores);
        if (::sched_getaffinity(::getpid(), sizeof m_cores, &m_cores) != 0 || CPU_COUNT(&m_cores) == 0)
            for (int i = 0; i < QThread::idealThreadCount() && i < CPU_SETSIZE; ++i)
                CPU_SET(i, &m_cores);
        for (int i = 1; i < CPU_COUNT(&m_cores); ++i)
            m_helpers.push_back(std::make_unique<Helper>());
    }

    cpu_set_t m_cores;
    std::vector<std::unique_ptr<Helper>> m_helpers;
};

} // namespace

void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& work)
{
    if (count == 0)
        return;
    const auto shared = std::make_shared<Shared>();
    shared->count = count;
    shared->work = &work;
    std::vector<Helper*> helpers;
    if (count > 1)
        helpers = Helpers::Instance().Start(shared, count - 1);
    shared->Run();
    shared->WaitUntilAllDone();
    for (Helper* helper : helpers)
        helper->Release();
}

} // namespace gd::store
