#pragma once
// Draws thumbnails on the program's worker threads (WorkerPool.h) and hands each to the thread
// that started them as soon as it is drawn, taking the jobs in the order given: the list shows
// at once, and its thumbnails fill in from the top while the user can already work.
//
// A fill belongs to the thread that creates it (the user interface's) and to its receiver, which
// owns it: queued calls to the receiver reach the fill. Stop, a new Start and the destructor wait
// for the jobs running at that moment (each one decode), so that no job outlives what it draws
// for.

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace gd::codec {
class Picture;
}

class CThumbnailFill {
public:
    struct Job {
        int position; // the caller's key, handed back with the thumbnail
        QString path; // the file to decode, unless the picture is in memory
        std::shared_ptr<const gd::codec::Picture> picture;
    };
    // Draws one thumbnail of a decoded picture; called on worker threads.
    using Draw = std::function<QImage(const gd::codec::Picture&)>;
    using Deliver = std::function<void(int position, QImage thumbnail)>;

    // Thumbnails reach `deliver` through queued calls on `receiver`'s thread.
    CThumbnailFill(QObject* receiver, Deliver deliver);
    ~CThumbnailFill();
    CThumbnailFill(const CThumbnailFill&) = delete;
    CThumbnailFill& operator=(const CThumbnailFill&) = delete;

    // Stops a fill under way, then starts these jobs when the thread is back in its event loop.
    void Start(std::vector<Job> jobs, Draw draw);
    // No job starts any more, the running ones are waited for, and nothing more is delivered.
    void Stop();
    // Whether thumbnails of the last Start are still to be delivered.
    bool IsRunning() const;

    // One job's thumbnail, drawn on the calling thread.
    static QImage Run(const Job& job, const Draw& draw);

private:
    struct Batch;
    void Drain(const std::shared_ptr<Batch>& batch);

    QObject* m_pReceiver;
    Deliver m_deliver;
    std::shared_ptr<Batch> m_pBatch;
};
