#include "ThumbnailFill.h"

#include "Picture.h"
#include "ScreenCapture.h"
#include "WorkerPool.h"

#include <QMetaObject>

#include <atomic>
#include <condition_variable>
#include <mutex>

struct CThumbnailFill::Batch {
    std::vector<Job> jobs;
    Draw draw;
    std::atomic<std::size_t> next { 0 };
    std::size_t delivered = 0; // the receiver's thread only

    std::mutex mutex; // guards what follows
    bool stopped = false;
    bool drainPosted = false;
    int running = 0;
    std::condition_variable idle;
    std::vector<std::pair<int, QImage>> done;
};

CThumbnailFill::CThumbnailFill(QObject* receiver, Deliver deliver)
    : m_pReceiver(receiver)
    , m_deliver(std::move(deliver))
{
}

CThumbnailFill::~CThumbnailFill()
{
    Stop();
}

void CThumbnailFill::Start(std::vector<Job> jobs, Draw draw)
{
    Stop();
    if (jobs.empty())
        return;
    auto batch = std::make_shared<Batch>();
    batch->jobs = std::move(jobs);
    batch->draw = std::move(draw);
    m_pBatch = batch;
    QObject* receiver = m_pReceiver;
    const auto work = [this, batch, receiver] {
        {
            const std::lock_guard lock(batch->mutex);
            if (batch->stopped)
                return;
            ++batch->running;
        }
        for (std::size_t i = batch->next++; i < batch->jobs.size(); i = batch->next++) {
            const Job& job = batch->jobs[i];
            QImage thumbnail = Run(job, batch->draw);
            const std::lock_guard lock(batch->mutex);
            if (batch->stopped)
                break;
            batch->done.emplace_back(job.position, std::move(thumbnail));
            // One queued call takes every thumbnail drawn by the time it runs.
            if (!batch->drainPosted) {
                batch->drainPosted = true;
                QMetaObject::invokeMethod(receiver, [this, batch] { Drain(batch); }, Qt::QueuedConnection);
            }
        }
        const std::lock_guard lock(batch->mutex);
        if (--batch->running == 0)
            batch->idle.notify_all();
    };
    // The workers start once the receiver's thread is back in its event loop: a start that
    // another one replaces before then (the list is built, then sized for its window) does no
    // work for nothing.
    QMetaObject::invokeMethod(
        receiver,
        [this, batch, work] {
            if (batch != m_pBatch)
                return;
            QThreadPool& pool = gd::store::WorkerPool();
            const std::size_t workers
                = std::min<std::size_t>(batch->jobs.size(), static_cast<std::size_t>(pool.maxThreadCount()));
            for (std::size_t i = 0; i < workers; ++i)
                pool.start(work);
        },
        Qt::QueuedConnection);
}

QImage CThumbnailFill::Run(const Job& job, const Draw& draw)
{
    if (job.picture)
        return draw(*job.picture);
    // The picture lives only while its thumbnail is drawn: the next one on this thread decodes
    // into the same memory, unless it is large enough to be let go.
    constexpr qsizetype kScratchBytes = 4 * 1024 * 1024;
    thread_local QImage scratch;
    QImage thumbnail = draw(CScreenCapture::DecodeFile(job.path, &scratch));
    if (scratch.sizeInBytes() > kScratchBytes)
        scratch = QImage();
    return thumbnail;
}

void CThumbnailFill::Stop()
{
    const std::shared_ptr<Batch> batch = std::exchange(m_pBatch, nullptr);
    if (!batch)
        return;
    std::unique_lock lock(batch->mutex);
    batch->stopped = true;
    // Each running job ends with its current picture.
    batch->idle.wait(lock, [&] { return batch->running == 0; });
}

bool CThumbnailFill::IsRunning() const
{
    return m_pBatch && m_pBatch->delivered < m_pBatch->jobs.size();
}

void CThumbnailFill::Drain(const std::shared_ptr<Batch>& batch)
{
    // A queued call of a fill stopped since finds another batch (or none) and delivers nothing.
    if (batch != m_pBatch)
        return;
    std::vector<std::pair<int, QImage>> done;
    {
        const std::lock_guard lock(batch->mutex);
        done.swap(batch->done);
        batch->drainPosted = false;
    }
    batch->delivered += done.size();
    for (auto& [position, thumbnail] : done)
        m_deliver(position, std::move(thumbnail));
}
