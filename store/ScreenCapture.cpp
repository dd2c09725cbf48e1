#include "ScreenCapture.h"

#include "CaptureFormats.h"
#include "LogStream.h"
#include "PackedDib.h"
#include "PictureDecoder.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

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

} // namespace

CScreenCapture::CScreenCapture() = default;

CScreenCapture::CScreenCapture(const QString& folder, const QString& name)
    : m_strName(name)
    , m_strFolder(folder)
{
    Load(folder + '/' + name);
}

CScreenCapture::CScreenCapture(const QString& folder, const QString& name, Picture picture)
    : m_strName(name)
    , m_strPath(folder + '/' + name)
    , m_strFolder(folder)
    , m_nFormat(FormatFromName(name))
    , m_pImage(std::make_unique<Picture>(std::move(picture)))
{
}

CScreenCapture::~CScreenCapture() = default;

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
    m_pImage.reset();
    m_strPath = path;
    m_nFormat = FormatFromName(path);
    m_pImage = std::make_unique<Picture>(DecodeFile(path));
}

void CScreenCapture::Load(const QString& path, Picture decoded)
{
    if (decoded.IsEmpty()) {
        Load(path);
        return;
    }
    m_strPath = path;
    m_nFormat = FormatFromName(path);
    m_pImage = std::make_unique<Picture>(std::move(decoded));
}

Picture CScreenCapture::DecodeFile(const QString& path)
{
    return gd::codec::DecodeFile(path, gd::store::ImageTypeOfFormat(FormatFromName(path)));
}

bool CScreenCapture::SaveAs(const QString& path) const
{
    const int format = FormatFromName(QFileInfo(path).fileName());
    if (format == FormatUnknown || !m_pImage || m_pImage->IsEmpty())
        return false;
    const auto type = gd::store::ImageTypeOfFormat(format);
    if (type == gd::codec::ImageType::Unknown)
        return false;
    if (type == gd::codec::ImageType::Gif)
        return m_pImage->ReducedTo8Bit().Save(path, type);
    return m_pImage->Save(path, type);
}

QByteArray CScreenCapture::CopyToDib() const
{
    return m_pImage ? m_pImage->ToPackedDib() : QByteArray();
}

std::unique_ptr<QMimeData> CScreenCapture::MakePictureData() const
{
    if (!m_pImage)
        return nullptr;
    const QByteArray bmp = gd::codec::ToBmpFile(m_pImage->Image());
    if (bmp.isEmpty())
        return nullptr;
    auto data = std::make_unique<QMimeData>();
    data->setData(QStringLiteral("image/bmp"), bmp);
    // Targets that take pictures in other forms get them converted by the toolkit.
    data->setImageData(m_pImage->Image());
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
    if (m_pImage)
        m_pImage->Draw(painter, target);
}
