#pragma once
// A recording of a device's screen: frames with the times they were taken, written as an
// animated PNG (lossless; ApngWriter.h) or an animated GIF (over the fixed palette;
// AnimatedGifWriter.h).
//
// Frames: a frame equal to the one before only lengthens that one's time on screen, so an idle
// screen costs nothing per frame; a frame that differs stores the rectangle in which it
// differs. A frame's delay is the time to the next frame's, so the file plays at the pace of
// the real captures; frames closer together than kMinFrameMs are merged into the later one
// (browsers play shorter delays as a tenth of a second).
//
// The file: written under a temporary name in the folder it is to go to (PendingFile, see
// FileWrites.h), every write checked; nothing has a recording's name before it is complete,
// synced and closed. When a write fails (a full disk), the recording takes no more frames and
// Finish ends the file after the last complete frame: the frames so far as a playable file
// (Cut), or no file at all when not even they can be kept (Nothing); the result says which and
// why. A writer destroyed unfinished leaves nothing.
// One thread at a time.

#include "FileWrites.h"
#include "RecordingEncoder.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>

namespace gd::store {

enum class RecordingFormat { Apng, Gif };

// The format a file name asks for: ".png" an animated PNG, ".gif" an animated GIF (any case).
// False for any other name.
bool RecordingFormatOfName(const QString& name, RecordingFormat& format);

enum class RecordingEnd {
    Complete, // every frame and the end of the file are written
    Cut, // a write failed; the frames before it make a complete, playable file
    Nothing, // no file: no frame came, or not even the frames before a failure could be kept
};

struct RecordingResult {
    RecordingEnd end = RecordingEnd::Nothing;
    int framesTaken = 0; // frames given to AddFrame and taken
    int framesStored = 0; // frames in the file: changes of the screen
    std::int64_t durationMs = 0; // of the frames in the file
    gd::desktop::FileError error; // the failure behind Cut or Nothing (none when no frame came)
};

class CRecordingWriter {
public:
    static constexpr std::int64_t kMinFrameMs = 20;

    CRecordingWriter();
    ~CRecordingWriter();
    CRecordingWriter(const CRecordingWriter&) = delete;
    CRecordingWriter& operator=(const CRecordingWriter&) = delete;

    // Begins the recording (one per writer) in a temporary file of folder. False when the
    // file cannot be made (Result().error says why).
    bool Start(const QString& folder, RecordingFormat format);

    // Why AddFrame took no frame.
    enum class FrameRefused {
        None,
        Failed, // a write failed before: only Finish is left
        OtherSize, // the screen changed its size (a rotation): a recording keeps the first's
        NotStarted,
    };
    // A frame taken at timeMs, on any steady clock in milliseconds; a time before the
    // previous frame's counts as that one. False (and Refused() says why) when not taken.
    bool AddFrame(const QImage& frame, std::int64_t timeMs);
    FrameRefused Refused() const { return m_refused; }

    // Ends the recording at endMs (the last frame stays on screen until then) and closes the
    // file, synced. Complete or Cut: the file waits under its temporary name for Place...;
    // Nothing: it is gone.
    RecordingResult Finish(std::int64_t endMs);
    // After Finish: the file under path, replacing what is there; or under path only when
    // nothing has that name (0; EEXIST leaves it waiting for another name). Any other failure
    // removes it and is kept in Result().error.
    bool PlaceReplacing(const QString& path);
    int PlaceAsNew(const QString& path);
    // PlaceAsNew under path, or the first free one of "<stem>_2<ext>", "<stem>_3<ext>", ... as
    // captures are named; the path it got, empty when it could not be placed.
    QString PlaceUnderFreeName(const QString& path);

    const RecordingResult& Result() const { return m_result; }
    // The frames so far (for a status line).
    int FramesTaken() const { return m_result.framesTaken; }
    bool Started() const { return m_pFile != nullptr; }

private:
    bool WritePending(std::int64_t endMs);
    void Fail();

    std::unique_ptr<IRecordingEncoder> m_pEncoder;
    std::unique_ptr<gd::desktop::PendingFile> m_pFile;
    QImage m_shown; // what the stored frames leave on the screen; null before the first
    QImage m_pending; // the newest different frame, waiting for its delay
    std::int64_t m_nStartMs = 0; // the first frame's time
    std::int64_t m_nPendingMs = 0; // the pending frame's time
    std::int64_t m_nLastMs = 0; // the newest frame's time
    std::int64_t m_nGoodBytes = 0; // the file's length after the last complete frame
    bool m_bFailed = false;
    bool m_bFinished = false;
    FrameRefused m_refused = FrameRefused::None;
    RecordingResult m_result;
};

} // namespace gd::store
