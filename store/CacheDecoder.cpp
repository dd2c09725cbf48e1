#include "CacheDecoder.h"

#include "PictureDecoder.h"
#include "ScreenCapture.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

constexpr unsigned kMaxWorkers = 4;
constexpr qsizetype kFilesPerWorker = 8; // fewer files are not worth a thread

} // namespace

std::vector<gd::codec::Picture> DecodeCaptureFiles(const QString& folder, const QStringList& names)
{
    std::vector<gd::codec::Picture> pictures(static_cast<std::size_t>(names.size()));
    gd::codec::SetDecoderLimits();
    std::atomic<qsizetype> next { 0 };
    const auto work = [&] {
        for (qsizetype i = next++; i < names.size(); i = next++)
            pictures[static_cast<std::size_t>(i)] = CScreenCapture::DecodeFile(folder + '/' + names[i]);
    };

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const auto wanted = static_cast<unsigned>(std::min<qsizetype>(names.size() / kFilesPerWorker, kMaxWorkers));
    const unsigned helpers = std::min(cores, wanted) > 1 ? std::min(cores, wanted) - 1 : 0;
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    for (unsigned t = 0; t < helpers; ++t)
        threads.emplace_back(work);
    work(); // this thread decodes too
    // Each worker stops when the list is exhausted; a decode is bounded by the file size limit.
    for (std::thread& thread : threads)
        thread.join();
    return pictures;
}
