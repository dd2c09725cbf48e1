#pragma once
// One capture: one picture file and its decoded picture.
//
// The item knows its file (name, folder, full path) and decodes the picture when it is first
// needed: drawn, copied, dragged, printed, saved as, or its size asked. The decoded picture
// stays among the recently used ones (PictureBudget.h); pushed out, it is decoded again on its
// next use, so a list of thousands of captures holds only the few pictures that were shown.
// Decoding later rather than at once changes only when the file is read: an item shows its
// file as it is at the first use after Load. The item offers what the program does with one
// capture: writing a newly received screenshot to disk,
// loading, renaming, moving to the trash, saving a copy in another format, the bitmap for the
// clipboard and the data for drag and drop, drawing scaled, and the creation time of its file.
// The class-wide part names the files: format codes from names, the five save formats with
// their extension and description texts, and the file dialog's filter list.

#include "Picture.h"

#include <QByteArray>
#include <QDateTime>
#include <QRect>
#include <QSize>
#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

class IDeleteQuestion;
class QMimeData;
class QPainter;

class CScreenCapture {
public:
    // Picture format codes, derived from a file name's last characters.
    enum FormatCode {
        FormatUnknown = 0,
        FormatBmp = 1,
        FormatGif = 2,
        FormatJpeg = 3,
        FormatPng = 4,
        FormatIco = 5,
        FormatTiff = 6,
        FormatTga = 7,
        FormatPcx = 8,
        FormatWbmp = 9,
        FormatMetafile = 10,
        FormatJpeg2000File = 11,
        FormatJpeg2000Stream = 12,
        FormatPgx = 13,
        FormatPnm = 14,
        FormatSunRaster = 15,
    };
    static constexpr int kFormatCount = 5; // save formats, index 0 to 4

    // Nanoseconds since the Unix epoch.
    using FileTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

    CScreenCapture();
    // Stores folder and name and loads folder + '/' + name; the item exists even if that fails.
    CScreenCapture(const QString& folder, const QString& name);
    ~CScreenCapture();
    CScreenCapture(const CScreenCapture&) = delete;
    CScreenCapture& operator=(const CScreenCapture&) = delete;

    // Decodes a received BMP file image and writes it to szTempFilename in the format its name
    // gives. True when both succeeded. Safe on any thread.
    static bool WriteToFile(const QString& szTempFilename, const void* pData, std::size_t nSize);
    // The same in memory: the file a received BMP file image becomes in the format fileName
    // gives, for a writer that places the file itself. False when either step fails.
    static bool EncodeReceived(const QString& fileName, const void* pData, std::size_t nSize, QByteArray& out);

    // Replaces the picture by the file's, decoded when it is first needed: by the name's format
    // first, then by content.
    void Load(const QString& path);
    // The same with the file's picture already decoded, which the caller vouches for (the
    // writer of the file kept it): the file is not read while the picture stays in memory. An
    // empty picture: Load(path).
    void Load(const QString& path, gd::codec::Picture decoded);
    // What Load decodes, without an item: safe on any thread. `reuse` as for
    // gd::codec::DecodeFile.
    static gd::codec::Picture DecodeFile(const QString& path, QImage* reuse = nullptr);
    // Renames the file within its folder, never over an existing file. 0 or the errno.
    int Rename(const QString& newName);
    // Moves the file to the trash after the question. False only when the user declined.
    bool Delete(IDeleteQuestion& question);
    // Writes a copy in the format the path's name gives (GIF through an 8-bit copy). A
    // recording is copied whole into a name of its own format; in any other format its first
    // frame is saved, and pFirstFrameOnly (when given) says so.
    bool SaveAs(const QString& path, bool* pFirstFrameOnly = nullptr) const;
    // An animated PNG or GIF (RecordingFile.h): its picture is the first frame. The file is
    // looked at when this is first asked after Load.
    bool IsRecording() const;
    // The picture as a packed device-independent bitmap; empty without a picture.
    QByteArray CopyToDib() const;
    // What the clipboard gets: the picture as a complete BMP file under image/bmp (file header
    // included, as receivers on the desktop read it) and the picture itself, which the toolkit
    // offers in further formats. Null without a picture.
    std::unique_ptr<QMimeData> MakePictureData() const;
    // What a drag offers: the file's URL and MakePictureData. Null when no bitmap can be made,
    // and then no drag starts.
    std::unique_ptr<QMimeData> MakeDragData() const;
    // Stretches the whole picture into target, no smoothing. Nothing without a picture.
    void Draw(QPainter& painter, const QRect& target) const;

    // The picture's size (0 without a picture); decodes the file when the size is not known yet.
    int GetWidth() const { return Size().width(); }
    int GetHeight() const { return Size().height(); }
    // The file's birth time where the file system keeps one, else its modification time.
    bool GetCreationTime(FileTime& time) const;
    // Negative when a was created after b (newer first), positive when before; 0 when equal,
    // when either item is missing or either time cannot be read.
    static int CompareByTime(const CScreenCapture* a, const CScreenCapture* b);

    static int FormatFromName(const QString& name);
    static bool IsCaptureFileName(const QString& name) { return FormatFromName(name) != FormatUnknown; }
    // Extension text (with its dot) of a save format index; empty outside 0 to 4.
    static QString FormatExtension(int index);
    // The first save format whose extension text equals ext exactly, else 0.
    static int FormatIndexFromExtension(const QString& ext);
    // The save formats in index order, in the file dialog's filter form:
    // "bitmap (*.bmp);;PNG (*.png);;...".
    static QString BuildFileFilter();
    // folder/GD_yyyymmdd_hhmmss<extension> for a picture that arrived at localTime.
    static QString BuildCaptureFilePath(const QString& folder, const QDateTime& localTime, const QString& extension);

    const QString& GetName() const { return m_strName; }
    const QString& GetPath() const { return m_strPath; }
    const QString& GetFolder() const { return m_strFolder; }
    int GetFormat() const { return m_nFormat; }
    // The decoded picture, decoded now when it is not in memory; empty when the file does not
    // decode, null when nothing was loaded. The caller's reference keeps it alive when the
    // budget lets the item forget it.
    std::shared_ptr<const gd::codec::Picture> GetPicture() const;
    // The picture when it is in memory, else null; reads no file and leaves the budget as it is
    // (for the thumbnail list, which draws from the file what is not in memory).
    std::shared_ptr<const gd::codec::Picture> PictureInMemory() const { return m_pImage; }
    // Changes with every Load and differs between items: what the thumbnail list keys the
    // thumbnail it drew of the picture by.
    std::uint64_t GetPictureSerial() const { return m_nPictureSerial; }

private:
    friend class CPictureBudget;
    QSize Size() const;
    // The budget pushed the picture out; the file stays, to be decoded again.
    void ReleasePicture() const { m_pImage.reset(); }
    void KeepPicture(gd::codec::Picture picture) const;

    QString m_strName;
    QString m_strPath;
    QString m_strFolder;
    int m_nFormat = FormatUnknown;
    std::uint64_t m_nPictureSerial;
    mutable std::optional<bool> m_recording; // read from the file when first asked
    mutable std::shared_ptr<const gd::codec::Picture> m_pImage;
    mutable std::optional<QSize> m_size; // known once the picture was decoded
};
