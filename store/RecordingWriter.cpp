/*
 * Turns timed screen frames into an animation file through the encoder chosen at Start, writing
 * each frame as soon as its delay is known. AddFrame keeps the newest different picture in
 * m_pending; when a later different one arrives, WritePending stores the pending one against
 * m_shown, which it then replaces. Finish stores the last pending frame, cuts the file back to
 * m_nGoodBytes after a failure, appends the end and the frame count, and closes it; a Place method
 * then names it.
 */
#include "RecordingWriter.h"

#include "AnimatedGifWriter.h"
#include "ApngWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace gd::store {

bool RecordingFormatOfName(const QString& name, RecordingFormat& format)
{
    if (name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        format = RecordingFormat::Apng;
    else if (name.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive))
        format = RecordingFormat::Gif;
    else
        return false;
    return true;
}

// Both pictures must share size and 4-byte pixels. Rows are compared whole from top and bottom,
// then rows between narrow left and right only where not yet known: differences at (5,3) and (2,7)
// give top 3, bottom 7, left 2, right 5, a 4 by 5 rectangle.
QRect ChangedRect(const QImage& a, const QImage& b)
{
    const int width = a.width();
    const auto rowBytes = static_cast<std::size_t>(width) * 4;
    const auto rowDiffers = [&](int y) { return std::memcmp(a.constScanLine(y), b.constScanLine(y), rowBytes) != 0; };
    int top = 0;
    while (top < a.height() && !rowDiffers(top))
        ++top;
    if (top == a.height())
        return {};
    int bottom = a.height() - 1;
    while (bottom > top && !rowDiffers(bottom))
        --bottom;
    int left = width;
    int right = -1;
    for (int y = top; y <= bottom; ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        int x = 0;
        while (x < left && pa[x] == pb[x])
            ++x;
        left = std::min(left, x);
        int r = width - 1;
        while (r > right && pa[r] == pb[r])
            --r;
        right = std::max(right, r);
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

CRecordingWriter::CRecordingWriter() = default;

CRecordingWriter::~CRecordingWriter() = default; // an unplaced PendingFile removes itself

bool CRecordingWriter::Start(const QString& folder, RecordingFormat format)
{
    // A writer whose Start failed may try again, since m_pFile was dropped.
    if (m_pFile || m_bFinished)
        return false; // one recording per writer
    m_pFile = std::make_unique<gd::desktop::PendingFile>(gd::desktop::PendingFile::InFolder(folder, 0644));
    if (m_pFile->Error().Failed()) {
        m_result.error = m_pFile->Error();
        m_pFile.reset();
        return false;
    }
    if (format == RecordingFormat::Gif)
        m_pEncoder = std::make_unique<GifAnimationEncoder>();
    else
        m_pEncoder = std::make_unique<ApngEncoder>();
    return true;
}

void CRecordingWriter::Fail()
{
    m_bFailed = true;
    // Only the first failure is kept; an encoder failure with no file error becomes an I/O error
    // of the write step.
    if (!m_result.error.Failed())
        m_result.error = m_pFile->Error().Failed() ? m_pFile->Error() : gd::desktop::FileError { gd::desktop::FileStep::Write, EIO };
}

bool CRecordingWriter::AddFrame(const QImage& picture, std::int64_t timeMs)
{
    // Set on every call, so Refused() describes the latest one.
    m_refused = !m_pFile || m_bFinished ? FrameRefused::NotStarted : m_bFailed ? FrameRefused::Failed : FrameRefused::None;
    if (m_refused == FrameRefused::None && !m_pending.isNull() && picture.size() != m_pending.size())
        m_refused = FrameRefused::OtherSize;
    if (m_refused != FrameRefused::None || picture.isNull())
        return false;
    const QImage frame = picture.format() == QImage::Format_RGB32 ? picture : picture.convertToFormat(QImage::Format_RGB32);
    // Times never go back, so no delay is negative.
    timeMs = std::max(timeMs, m_nLastMs);
    if (m_pending.isNull()) {
        QByteArray head;
        if (!m_pEncoder->Begin(frame.size(), head) || !m_pFile->Write(head)) {
            Fail();
            m_refused = FrameRefused::Failed;
            return false;
        }
        m_nGoodBytes = m_pFile->Size();
        m_pending = frame;
        m_nStartMs = m_nPendingMs = m_nLastMs = timeMs;
        ++m_result.framesTaken;
        return true;
    }
    // Frames merged or equal to the pending one still count as taken.
    ++m_result.framesTaken;
    m_nLastMs = timeMs;
    if (ChangedRect(frame, m_pending).isEmpty())
        return true; // the pending frame stays on screen longer
    // The pending frame keeps its time: pending at 100 ms and a new picture at 110 ms show the new
    // one from 100 ms.
    if (timeMs - m_nPendingMs < kMinFrameMs) {
        m_pending = frame; // too close to show apart: the later picture in the earlier one's place
        return true;
    }
    if (!WritePending(timeMs)) {
        Fail();
        return true; // taken, but the file ends before it
    }
    m_pending = frame;
    m_nPendingMs = timeMs;
    return true;
}

bool CRecordingWriter::WritePending(std::int64_t endMs)
{
    // The first stored frame is whole; later ones only where they differ from what the file shows.
    QRect changed = m_shown.isNull() ? m_pending.rect() : ChangedRect(m_pending, m_shown);
    // Merged frames may have come back to what is shown; the time still needs a frame.
    if (changed.isEmpty())
        changed = QRect(0, 0, 1, 1);
    QByteArray bytes;
    if (!m_pEncoder->AddFrame(m_pending, m_shown.isNull() ? nullptr : &m_shown, changed, m_nPendingMs - m_nStartMs,
            endMs - m_nStartMs, bytes)
        || !m_pFile->Write(bytes))
        return false;
    // Set only once a frame's bytes are all written, so a rollback keeps whole frames.
    m_nGoodBytes = m_pFile->Size();
    m_shown = m_pending;
    ++m_result.framesStored;
    m_result.durationMs = endMs - m_nStartMs;
    return true;
}

RecordingResult CRecordingWriter::Finish(std::int64_t endMs)
{
    if (!m_pFile || m_bFinished)
        return m_result;
    m_bFinished = true;
    // The last frame stays at least kMinFrameMs: pending at 1000, newest at 1005 and endMs 1010
    // end it at 1020.
    if (!m_bFailed && !m_pending.isNull()
        && !WritePending(std::max({ endMs, m_nLastMs, m_nPendingMs + kMinFrameMs })))
        Fail();
    const auto nothing = [this] {
        m_pFile.reset();
        m_result.end = RecordingEnd::Nothing;
        return m_result;
    };
    if (m_result.framesStored == 0)
        return nothing();
    // After a failure the file ends after the last complete frame; what the failed write left
    // of a frame goes.
    if (m_bFailed && !m_pFile->RollBackTo(m_nGoodBytes))
        return nothing();
    std::int64_t offset = 0;
    // The frame count is final only now; it is written over the header after the end bytes.
    const QByteArray patch = m_pEncoder->CountPatch(m_result.framesStored, offset);
    if (!m_pFile->Write(m_pEncoder->End()) || (!patch.isEmpty() && !m_pFile->WriteAt(offset, patch))
        || !m_pFile->Finish(true)) {
        if (!m_result.error.Failed())
            m_result.error = m_pFile->Error();
        return nothing();
    }
    m_result.end = m_bFailed ? RecordingEnd::Cut : RecordingEnd::Complete;
    return m_result;
}

bool CRecordingWriter::PlaceReplacing(const QString& path)
{
    if (!m_pFile || m_result.end == RecordingEnd::Nothing)
        return false;
    if (m_pFile->ReplaceAt(path))
        return true;
    // A failed replace drops the file, and the recording ends as Nothing.
    m_result.error = m_pFile->Error();
    m_result.end = RecordingEnd::Nothing;
    m_pFile.reset();
    return false;
}

int CRecordingWriter::PlaceAsNew(const QString& path)
{
    if (!m_pFile || m_result.end == RecordingEnd::Nothing)
        return EBADF;
    const int error = m_pFile->PublishAt(path);
    // EEXIST keeps the file for another name; any other error drops it.
    if (error != 0 && error != EEXIST) {
        m_result.error = m_pFile->Error();
        m_result.end = RecordingEnd::Nothing;
        m_pFile.reset();
    }
    return error;
}

} // namespace gd::store

namespace gd::store {

QString CRecordingWriter::PlaceUnderFreeName(const QString& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const qsizetype dot = path.lastIndexOf('.');
    // The number goes before the last dot only when that dot is in the file name: "/a/shot.png"
    // tries "/a/shot_2.png", while "dir.x/shot" gets "_2" at the end.
    const qsizetype cut = dot > slash ? dot : path.size();
    constexpr int kMaxTries = 10000;
    for (int n = 1; n <= kMaxTries; ++n) {
        const QString candidate = n == 1 ? path : path.left(cut) + '_' + QString::number(n) + path.mid(cut);
        const int error = PlaceAsNew(candidate);
        if (error == 0)
            return candidate;
        // Any other error has already dropped the file in PlaceAsNew, so no further name can help.
        if (error != EEXIST)
            return {};
    }
    return {};
}

} // namespace gd::store
