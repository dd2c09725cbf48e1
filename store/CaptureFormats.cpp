// The class-wide naming part of CScreenCapture: format codes, save formats, filter list.
#include "CaptureFormats.h"

#include "ScreenCapture.h"
#include "StringTable.h"

#include <array>

namespace gd::store {

namespace {

// One line of the name table: the format code and the name endings that select it.
struct FormatRow {
    int code;
    std::array<const char*, 3> lastThree; // unused slots are null
    const char* lastFour;
};

// Tried from top to bottom; "wbmp" must come before "bmp".
constexpr std::array<FormatRow, 15> kFormatRows { {
    { CScreenCapture::FormatWbmp, { nullptr, nullptr, nullptr }, "wbmp" },
    { CScreenCapture::FormatBmp, { "bmp", nullptr, nullptr }, nullptr },
    { CScreenCapture::FormatGif, { "gif", nullptr, nullptr }, nullptr },
    { CScreenCapture::FormatJpeg, { "jpg", nullptr, nullptr }, "jpeg" },
    { CScreenCapture::FormatPng, { "png", nullptr, nullptr }, nullptr },
    { CScreenCapture::FormatIco, { "ico", nullptr, nullptr }, nullptr },
    { CScreenCapture::FormatTiff, { "tif", nullptr, nullptr }, "tiff" },
    { CScreenCapture::FormatTga, { "tga", nullptr, nullptr }, nullptr },
    { CScreenCapture::FormatPcx, { "pcx", nullptr, nullptr }, nullptr },
    { CScreenCapture::FormatMetafile, { "wmf", "emf", nullptr }, nullptr },
    { CScreenCapture::FormatJpeg2000File, { "j2k", "jp2", nullptr }, nullptr },
    { CScreenCapture::FormatJpeg2000Stream, { "j2c", "jpc", nullptr }, nullptr },
    { CScreenCapture::FormatPgx, { "pgx", nullptr, nullptr }, nullptr },
    { CScreenCapture::FormatPnm, { "pnm", "pgm", "ppm" }, nullptr },
    { CScreenCapture::FormatSunRaster, { "ras", nullptr, nullptr }, nullptr },
} };

// String-table ids by format index, kFormatCount of them; out-of-range indices get 0 below.
constexpr std::array<std::uint32_t, CScreenCapture::kFormatCount> kExtensionIds { 165, 166, 168, 167, 169 };
constexpr std::array<std::uint32_t, CScreenCapture::kFormatCount> kDescriptionIds { 151, 152, 154, 153, 155 };

bool Same(const QString& text, const char* ascii)
{
    // A null slot never matches, so unused slots in a row are skipped.
    return ascii && text.compare(QLatin1String(ascii), Qt::CaseInsensitive) == 0;
}

bool ValidIndex(int index)
{
    return index >= 0 && index < CScreenCapture::kFormatCount;
}

} // namespace

gd::codec::ImageType ImageTypeOfFormat(int formatCode)
{
    // Only these four codes have a codec type; every other code, such as Wbmp or Tiff, gives
    // Unknown.
    switch (formatCode) {
    case CScreenCapture::FormatBmp:
        return gd::codec::ImageType::Bmp;
    case CScreenCapture::FormatGif:
        return gd::codec::ImageType::Gif;
    case CScreenCapture::FormatJpeg:
        return gd::codec::ImageType::Jpeg;
    case CScreenCapture::FormatPng:
        return gd::codec::ImageType::Png;
    default:
        return gd::codec::ImageType::Unknown;
    }
}

std::uint32_t ExtensionTextId(int formatIndex)
{
    return ValidIndex(formatIndex) ? kExtensionIds[static_cast<std::size_t>(formatIndex)] : 0;
}

std::uint32_t DescriptionTextId(int formatIndex)
{
    return ValidIndex(formatIndex) ? kDescriptionIds[static_cast<std::size_t>(formatIndex)] : 0;
}

} // namespace gd::store

// Checks each row's four-character ending before its three-character ones. "shot.wbmp" ends in
// "bmp" too, but the wbmp row comes first and matches "wbmp". No dot is required: "xbmp" still
// matches "bmp".
int CScreenCapture::FormatFromName(const QString& name)
{
    const QString lastThree = name.right(3);
    const QString lastFour = name.right(4);
    for (const auto& row : gd::store::kFormatRows) {
        if (gd::store::Same(lastFour, row.lastFour))
            return row.code;
        for (const char* three : row.lastThree)
            if (gd::store::Same(lastThree, three))
                return row.code;
    }
    return FormatUnknown;
}

QString CScreenCapture::FormatExtension(int index)
{
    // Empty for an index outside the save formats.
    return gd::store::ValidIndex(index) ? LoadString(gd::store::ExtensionTextId(index)) : QString();
}

// Matches the loaded extension text exactly, case included; an extension that matches none falls
// back to index 0.
int CScreenCapture::FormatIndexFromExtension(const QString& ext)
{
    for (int index = 0; index < kFormatCount; ++index)
        if (FormatExtension(index) == ext)
            return index;
    return 0;
}

QString CScreenCapture::BuildFileFilter()
{
    QStringList filters;
    for (int index = 0; index < kFormatCount; ++index) {
        // Descriptions are taken in format index order, so their position in the list follows the
        // format index.
        const QString description = LoadString(gd::store::DescriptionTextId(index));
        const QString pattern = '*' + FormatExtension(index);
        // Descriptions usually name their pattern already ("PNG (*.png)"); the dialog reads the
        // pattern from the last parentheses, so add them only when they are missing.
        if (description.endsWith('(' + pattern + ')', Qt::CaseInsensitive))
            filters << description;
        else
            filters << description + " (" + pattern + ')';
    }
    // ";;" separates the filters, as Qt's file dialogs expect.
    return filters.join(QLatin1String(";;"));
}

QString CScreenCapture::BuildCaptureFilePath(
    const QString& folder, const QDateTime& localTime, const QString& extension)
{
    const QDate d = localTime.date();
    const QTime t = localTime.time();
    // Builds folder/GD_ followed by the year, a two-digit month and day, "_", and two-digit hour,
    // minute and second, then appends extension unchanged. The folder goes through UTF-8 because
    // asprintf reads %s as UTF-8.
    return QString::asprintf("%s/%s%d%.2d%.2d_%.2d%.2d%.2d", folder.toUtf8().constData(), "GD_", d.year(), d.month(),
               d.day(), t.hour(), t.minute(), t.second())
        + extension;
}
