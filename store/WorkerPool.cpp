#include "WorkerPool.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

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

void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& work)
{
    if (count == 0)
        return;
    // Shared with the helpers, which may start only after the caller has returned: such a
    // helper finds every index taken and leaves without touching `work`.
    struct Shared {
        std::size_t count;
        const std::function<void(std::size_t)>* work;
        std::atomic<std::size_t> next { 0 };
        std::mutex mutex;
        std::condition_variable allDone;
        std::size_t done = 0;

        void Run()
        {
            for (std::size_t i = next++; i < count; i = next++) {
                (*work)(i);
                const std::lock_guard lock(mutex);
                if (++done == count)
                    allDone.notify_all();
            }
        }
    };
    const auto shared = std::make_shared<Shared>();
    shared->count = count;
    shared->work = &work;
    QThreadPool& pool = WorkerPool();
    for (std::size_t helper = 1; helper < count && helper < static_cast<std::size_t>(pool.maxThreadCount()); ++helper)
        if (!pool.tryStart([shared] { shared->Run(); }))
            break; // the pool is busy: the calls run here
    shared->Run();
    std::unique_lock lock(shared->mutex);
    shared->allDone.wait(lock, [&] { return shared->done == count; });
}

} // namespace gd::store
