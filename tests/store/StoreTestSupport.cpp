#include "StoreTestSupport.h"

#include "StringTable.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <zlib.h>

ScopedEnglishStrings::ScopedEnglishStrings()
{
    SetStringSource([](std::uint32_t id) {
        const auto& texts = Texts();
        const auto it = texts.find(id);
        return it == texts.end() ? QString() : it->second;
    });
}

ScopedEnglishStrings::~ScopedEnglishStrings()
{
    SetStringSource({});
}

const std::map<std::uint32_t, QString>& ScopedEnglishStrings::Texts()
{
    static const std::map<std::uint32_t, QString> texts {
        { 12, "Move all captures of this format to the trash? " },
        { 133, "Capture tool " },
        { 151, "bitmap (*.bmp)" },
        { 152, "PNG (*.png)" },
        { 153, "GIF (*.gif)" },
        { 154, "JPEG (*.jpg)" },
        { 155, "JPEG (*.jpeg)" },
        { 165, ".bmp" },
        { 166, ".png" },
        { 167, ".gif" },
        { 168, ".jpg" },
        { 169, ".jpeg" },
        { 171, "Save capture as" },
        { 172, "This file is not a picture." },
    };
    return texts;
}

QRgb TestColour(int x, int y, int width, int height)
{
    return qRgb(x * 255 / std::max(1, width - 1), y * 255 / std::max(1, height - 1), 96);
}

QImage TestPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, TestColour(x, y, width, height));
    return image;
}

namespace {
void Put(QByteArray& b, int at, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}
} // namespace

QByteArray DeviceBmp(int width, int height)
{
    const int stride = (width * 3 + 3) / 4 * 4;
    QByteArray b(54 + stride * height, '\0');
    b[0] = 'B';
    b[1] = 'M';
    Put(b, 2, static_cast<std::uint32_t>(b.size()), 4);
    Put(b, 10, 54, 4);
    Put(b, 14, 40, 4);
    Put(b, 18, static_cast<std::uint32_t>(width), 4);
    Put(b, 22, static_cast<std::uint32_t>(height), 4);
    Put(b, 26, 1, 2);
    Put(b, 28, 24, 2);
    for (int y = 0; y < height; ++y) {
        char* row = b.data() + 54 + (height - 1 - y) * stride; // bottom row first
        for (int x = 0; x < width; ++x) {
            const QRgb c = TestColour(x, y, width, height);
            row[3 * x] = static_cast<char>(qBlue(c));
            row[3 * x + 1] = static_cast<char>(qGreen(c));
            row[3 * x + 2] = static_cast<char>(qRed(c));
        }
    }
    return b;
}

QString IndependentCheck(const QString& path)
{
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        return "skip";
    QProcess process;
    process.start(python, { QStringLiteral(GD_CHECK_PICTURE_SCRIPT), path });
    if (!process.waitForFinished(30000))
        return "timeout";
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

bool PngcheckAvailable()
{
    return !QStandardPaths::findExecutable("pngcheck").isEmpty();
}

bool PngcheckAccepts(const QString& path)
{
    QProcess process;
    process.start(QStandardPaths::findExecutable("pngcheck"), { path });
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
        && process.readAllStandardOutput().startsWith("OK");
}

void AppendPngChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    const auto putBE32 = [&png](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            png.append(static_cast<char>(v >> shift));
    };
    putBE32(static_cast<std::uint32_t>(data.size()));
    const QByteArray typed = QByteArray(type, 4) + data;
    png.append(typed);
    putBE32(static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), static_cast<uInt>(typed.size()))));
}

QByteArray PngFile(int width, int height, const QByteArray& zlibStream)
{
    QByteArray header;
    for (const int side : { width, height })
        for (int shift = 24; shift >= 0; shift -= 8)
            header.append(static_cast<char>(static_cast<std::uint32_t>(side) >> shift));
    header.append(QByteArray("\x08\x02\x00\x00\x00", 5)); // 8 bits, RGB, deflate, filters, not interlaced
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    AppendPngChunk(png, "IHDR", header);
    AppendPngChunk(png, "IDAT", zlibStream);
    AppendPngChunk(png, "IEND", {});
    return png;
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}
