#include "ScreenCapture.h"

#include "CaptureFormats.h"
#include "LogStream.h"
#include "PictureBudget.h"
#include "PackedDib.h"
#include "PictureDecoder.h"
#include "RecordingFile.h"
#include "FileWrites.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <utility>

using gd::codec::Picture;

namespace {

// A received BMP file image; empty when there is none or it does not decode.
Picture DecodeReceived(const void* pData, std::size_t nSize)
{
    if (!pData || nSize == 0 || nSize > static_cast<std::size_t>(gd::codec::kMaxFileBytes))
        return {};
    const QByteArrayView data(static_cast<const char*>(pData), static_cast<qsizetype>(nSize));
    return gd::codec::DecodeAs(data, gd::codec::ImageType::Bmp);
}

gd::codec::ImageType TypeOfName(const QString& path)
{
    return gd::store::ImageTypeOfFormat(CScreenCapture::FormatFromName(QFileInfo(path).fileName()));
}

std::uint64_t NewPictureSerial()
{
    static std::atomic<std::uint64_t> next { 1 };
    return next++;
}

} // namespace

CScreenCapture::CScreenCapture()
    : m_nPictureSerial(NewPictureSerial())
{
}

CScreenCapture::CScreenCapture(const QString& folder, const QString& name)
    : m_strName(name)
    , m_strFolder(folder)
    , m_nPictureSerial(0)
{
    Load(folder + '/' + name);
}

CScreenCapture::~CScreenCapture()
{
    CPictureBudget::Instance().Forget(this);
}

bool CScreenCapture::WriteToFile(const QString& szTempFilename, const void* pData, std::size_t nSize)
{
    bool ok = false;
    const CLogScope trace("CScreenCapture::WriteToFile", ok);
    LogAt(3) << "szTempFilename: " << szTempFilename;
    LogAt(3) << "pData: " << static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pData));
    LogAt(3) << "nSize: " << static_cast<std::uint64_t>(nSize);

    const Picture picture = DecodeReceived(pData, nSize);
    ok = !picture.IsEmpty() && picture.Save(szTempFilename, TypeOfName(szTempFilename));
    return ok;
}

bool CScreenCapture::EncodeReceived(const QString& fileName, const void* pData, std::size_t nSize, QByteArray& out)
{
    const Picture picture = DecodeReceived(pData, nSize);
    return !picture.IsEmpty() && picture.Encode(TypeOfName(fileName), out);
}

void CScreenCapture::Load(const QString& path)
{
    CPictureBudget::Instance().Forget(this);
    m_pImage.reset();
    m_size.reset();
    m_strPath = path;
    m_nFormat = FormatFromName(path);
    m_recording.reset();
    m_nPictureSerial = NewPictureSerial();
}

void CScreenCapture::Load(const QString& path, Picture decoded)
{
    Load(path);
    if (!decoded.IsEmpty()) {
        m_recording = false; // a picture the writer kept: a still capture
        KeepPicture(std::move(decoded));
    }
}

bool CScreenCapture::IsRecording() const
{
    if (!m_recording)
        m_recording = !m_strPath.isEmpty() && gd::store::IsRecordingFile(m_strPath);
    return *m_recording;
}

void CScreenCapture::KeepPicture(Picture picture) const
{
    m_size = QSize(picture.Width(), picture.Height());
    const qint64 bytes = picture.Image().sizeInBytes();
    m_pImage = std::make_shared<const Picture>(std::move(picture));
    CPictureBudget::Instance().Use(this, bytes);
}

std::shared_ptr<const Picture> CScreenCapture::GetPicture() const
{
    if (m_strPath.isEmpty())
        return nullptr;
    if (!m_pImage)
        KeepPicture(DecodeFile(m_strPath));
    else
        CPictureBudget::Instance().Use(this, m_pImage->Image().sizeInBytes());
    // Should later uses push the picture out of the budget, the caller's reference keeps it
    // for this use.
    return m_pImage;
}

QSize CScreenCapture::Size() const
{
    if (!m_size && !m_strPath.isEmpty())
        GetPicture();
    return m_size.value_or(QSize(0, 0));
}

Picture CScreenCapture::DecodeFile(const QString& path, QImage* reuse)
{
    return gd::codec::DecodeFile(path, gd::store::ImageTypeOfFormat(FormatFromName(path)), reuse);
}

bool CScreenCapture::SaveAs(const QString& path, bool* pFirstFrameOnly) const
{
    const int format = FormatFromName(QFileInfo(path).fileName());
    if (pFirstFrameOnly)
        *pFirstFrameOnly = false;
    if (format != FormatUnknown && format == m_nFormat && IsRecording()) {
        QFile file(m_strPath);
        return file.open(QIODevice::ReadOnly)
            && !gd::desktop::WriteFileReplacing(path, file.readAll(), 0644, true).Failed();
    }
    if (format == FormatUnknown)
        return false;
    const std::shared_ptr<const Picture> picture = GetPicture();
    if (!picture || picture->IsEmpty())
        return false;
    if (pFirstFrameOnly)
        *pFirstFrameOnly = IsRecording();
    const auto type = gd::store::ImageTypeOfFormat(format);
    if (type == gd::codec::ImageType::Unknown)
        return false;
    if (type == gd::codec::ImageType::Gif)
        return picture->ReducedTo8Bit().Save(path, type);
    return picture->Save(path, type);
}

QByteArray CScreenCapture::CopyToDib() const
{
    const std::shared_ptr<const Picture> picture = GetPicture();
    return picture ? picture->ToPackedDib() : QByteArray();
}

std::unique_ptr<QMimeData> CScreenCapture::MakePictureData() const
{
    const std::shared_ptr<const Picture> picture = GetPicture();
    if (!picture)
        return nullptr;
    const QByteArray bmp = gd::codec::ToBmpFile(picture->Image());
    if (bmp.isEmpty())
        return nullptr;
    auto data = std::make_unique<QMimeData>();
    data->setData(QStringLiteral("image/bmp"), bmp);
    // Targets that take pictures in other forms get them converted by the toolkit.
    data->setImageData(picture->Image());
    return data;
}

std::unique_ptr<QMimeData> CScreenCapture::MakeDragData() const
{
    std::unique_ptr<QMimeData> data = MakePictureData();
    if (data)
        data->setUrls({ QUrl::fromLocalFile(m_strPath) });
    return data;
}

void CScreenCapture::Draw(QPainter& painter, const QRect& target) const
{
    if (const std::shared_ptr<const Picture> picture = GetPicture())
        picture->Draw(painter, target);
}
