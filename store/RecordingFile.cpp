/*
 * Recognises animated PNG and GIF files from their structure, and decodes them into whole frames
 * for playback. IsRecordingFile reads at most kMaxScanBytes and walks PNG chunk headers or GIF
 * blocks without decoding pixels. CRecordingPlayer::Open sends a PNG to OpenPng and anything else
 * to OpenGif; both append to m_frames and stop keeping frames once Full reports a limit. OpenPng
 * rebuilds each animation frame as a standalone PNG from the file's own chunks so that Qt decodes
 * it, then composes it on a canvas as its frame control chunk says.
 */
#include "RecordingFile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <libdeflate.h>

#include <algorithm>
#include <cstring>

namespace gd::store {
namespace {

// IsRecordingFile looks at 16 MiB at most; Open reads up to 16 times as much, 256 MiB.
constexpr qint64 kMaxScanBytes = qint64 { 16 } * 1024 * 1024;
constexpr int kMaxFrames = 100000;

// PNG stores lengths and sizes as unsigned 32-bit big-endian numbers; p must have four readable
// bytes.
std::uint32_t BE32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16
        | static_cast<std::uint32_t>(b[2]) << 8 | b[3];
}

std::uint16_t BE16(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>(b[0] << 8 | b[1]);
}

const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);

struct Chunk {
    QByteArray type;
    QByteArray data;
};

// The chunks of a PNG file in order; empty when it is none or is cut.
std::vector<Chunk> PngChunks(const QByteArray& file)
{
    std::vector<Chunk> chunks;
    if (!file.startsWith(kPngSignature))
        return chunks;
    qsizetype at = 8;
    // Each chunk takes 12 bytes besides its data (length, type, checksum), so fewer than 12 bytes
    // left ends the walk with the chunks so far. Stored checksums are not read; ChunkBytes
    // computes new ones when frames are rebuilt.
    while (at + 12 <= file.size()) {
        const qsizetype length = BE32(file.constData() + at);
        // A length reaching past the end means the file is cut: no chunk at all is returned, so
        // OpenPng fails.
        if (length > file.size() - at - 12)
            return {};
        chunks.push_back({ file.mid(at + 4, 4), file.mid(at + 8, length) });
        at += 12 + length;
        if (chunks.back().type == "IEND")
            break;
    }
    return chunks;
}

// Whether the GIF holds a second picture: its blocks are walked without decoding.
bool GifHasSecondPicture(const QByteArray& d)
{
    // 13 bytes cover the six-byte signature and the seven-byte screen descriptor, whose flags are
    // byte 10.
    if (d.size() < 13 || !(d.startsWith("GIF87a") || d.startsWith("GIF89a")))
        return false;
    const auto byte = [&d](qsizetype i) { return static_cast<unsigned char>(d[i]); };
    qsizetype at = 13;
    // A global colour table of 3 bytes per entry follows: for low flag bits n there are 2^(n+1)
    // entries, so n = 7 gives 3 * 256 = 768 bytes.
    if (byte(10) & 0x80)
        at += 3 * (qsizetype { 1 } << ((byte(10) & 7) + 1));
    // Each sub-block starts with its length byte; a zero length ends them and is skipped too.
    // Running past the end leaves at beyond the size, which ends the outer loop.
    const auto skipSubBlocks = [&] {
        while (at < d.size() && byte(at) != 0)
            at += byte(at) + 1;
        ++at;
    };
    int pictures = 0;
    while (at < d.size()) {
        const unsigned char block = byte(at);
        if (block == 0x21) { // extension
            // Skips the introducer and the label byte before the extension's sub-blocks.
            at += 2;
            skipSubBlocks();
        } else if (block == 0x2C) { // picture
            if (++pictures > 1)
                return true;
            // A picture descriptor cut off by the read limit counts as no second picture.
            if (at + 10 > d.size())
                return false;
            const unsigned char flags = byte(at + 9);
            at += 10;
            if (flags & 0x80)
                at += 3 * (qsizetype { 1 } << ((flags & 7) + 1));
            ++at; // LZW minimum code size
            skipSubBlocks();
        } else {
            return false; // the trailer, or something that is no GIF block
        }
    }
    return false;
}

QByteArray ReadHead(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(kMaxScanBytes);
}

QByteArray BigEndian(std::uint32_t v)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>(v >> (24 - 8 * i));
    return out;
}

// A chunk as it stands in a file: length, type, data and the checksum of type and data.
QByteArray ChunkBytes(const QByteArray& type, const QByteArray& data)
{
    // The CRC-32 covers type and data but not the length, as PNG requires.
    const QByteArray body = type + data;
    return BigEndian(static_cast<std::uint32_t>(data.size())) + body
        + BigEndian(libdeflate_crc32(0, body.constData(), static_cast<std::size_t>(body.size())));
}

} // namespace

bool IsRecordingFile(const QString& path)
{
    const QByteArray head = ReadHead(path);
    if (head.startsWith(kPngSignature)) {
        // The animation control chunk must come before the first picture data.
        qsizetype at = 8;
        // Only 8-byte chunk headers are read; data and checksum are skipped by the length, so a
        // header beyond the head ends the walk with false.
        while (at + 8 <= head.size()) {
            const QByteArray type = head.mid(at + 4, 4);
            if (type == "acTL")
                return true;
            if (type == "IDAT" || type == "IEND")
                return false;
            at += 12 + static_cast<qsizetype>(BE32(head.constData() + at));
        }
        return false;
    }
    return GifHasSecondPicture(head);
}

bool CRecordingPlayer::Full() const
{
    qint64 bytes = 0;
    for (const Frame& frame : m_frames)
        bytes += frame.picture.sizeInBytes();
    return m_frames.size() >= static_cast<std::size_t>(kMaxFrames) || bytes >= kMaxFrameBytes;
}

bool CRecordingPlayer::Open(const QString& path)
{
    // Frames of an earlier Open go first, so a failed Open leaves none.
    m_frames.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // PNG frames are decoded from this buffer; a GIF is read again from path, so for it these
    // bytes only decide the format.
    const QByteArray data = file.read(kMaxScanBytes * 16);
    const bool ok = data.startsWith(kPngSignature) ? OpenPng(data) : OpenGif(path);
    if (!ok)
        m_frames.clear();
    return ok && !m_frames.empty();
}

// Each frame's data as a PNG of its own (the header with the frame's size, the chunks that
// precede the picture data), decoded by Qt and composed onto the canvas.
bool CRecordingPlayer::OpenPng(const QByteArray& data)
{
    const std::vector<Chunk> chunks = PngChunks(data);
    // The header must come first with 13 bytes: width, height, then five bytes copied into every
    // frame's header.
    if (chunks.empty() || chunks.front().type != "IHDR" || chunks.front().data.size() != 13)
        return false;
    const QByteArray header = chunks.front().data;
    const int width = static_cast<int>(BE32(header.constData()));
    const int height = static_cast<int>(BE32(header.constData() + 4));
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return false;
    QByteArray shared; // PLTE, tRNS and the like: every frame's PNG needs them
    for (const Chunk& c : chunks) {
        if (c.type == "IDAT")
            break;
        if (c.type != "IHDR" && c.type != "acTL" && c.type != "fcTL")
            shared += ChunkBytes(c.type, c.data);
    }

    // Frames are composed on a premultiplied canvas that starts transparent; each kept copy drops
    // the alpha.
    QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    struct Control {
        QRect rect;
        int delayMs = 0;
        unsigned char dispose = 0;
        unsigned char blend = 0;
    };
    Control control;
    bool haveControl = false;
    QByteArray pictureData;
    // Turns the collected picture data and the last frame control into one frame. It runs at the
    // next frame control and after the last chunk, so a frame's data may span several IDAT or fdAT
    // chunks.
    const auto finishFrame = [&]() -> bool {
        if (!haveControl || pictureData.isEmpty())
            return true; // the default picture outside the animation, or no frame yet
        const QByteArray frameHeader = BigEndian(static_cast<std::uint32_t>(control.rect.width()))
            + BigEndian(static_cast<std::uint32_t>(control.rect.height())) + header.mid(8);
        const QByteArray png = kPngSignature + ChunkBytes("IHDR", frameHeader) + shared
            + ChunkBytes("IDAT", pictureData) + ChunkBytes("IEND", {});
        const QImage part = QImage::fromData(png, "PNG");
        // A frame Qt cannot decode, or one reaching outside the canvas, fails the whole open.
        if (part.isNull() || !canvas.rect().contains(control.rect))
            return false;
        if (Full())
            return true;
        // Dispose op 2 puts the rectangle back as it was before this frame, so it is copied before
        // drawing.
        const QImage before = control.dispose == 2 ? canvas.copy(control.rect) : QImage();
        {
            QPainter painter(&canvas);
            // Blend op 0 replaces the rectangle's pixels, alpha included; op 1 draws over them.
            painter.setCompositionMode(
                control.blend == 0 ? QPainter::CompositionMode_Source : QPainter::CompositionMode_SourceOver);
            painter.drawImage(control.rect.topLeft(), part);
        }
        m_frames.push_back({ canvas.convertToFormat(QImage::Format_RGB32), control.delayMs });
        // The canvas is prepared for the next frame only after this one is kept: dispose 1 clears
        // the rectangle, dispose 2 restores the copy, 0 leaves it.
        QPainter painter(&canvas);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        if (control.dispose == 1)
            painter.fillRect(control.rect, Qt::transparent);
        else if (control.dispose == 2)
            painter.drawImage(control.rect.topLeft(), before);
        pictureData.clear();
        return true;
    };
    for (const Chunk& c : chunks) {
        // A 26-byte frame control (sequence, width, height, x, y, delay fraction, dispose, blend)
        // first closes the frame collected so far.
        if (c.type == "fcTL" && c.data.size() == 26) {
            if (!finishFrame())
                return false;
            const char* p = c.data.constData();
            control.rect = QRect(static_cast<int>(BE32(p + 12)), static_cast<int>(BE32(p + 16)),
                static_cast<int>(BE32(p + 4)), static_cast<int>(BE32(p + 8)));
            // A zero denominator means hundredths: 3/0 gives 3 * 1000 / 100 = 30 ms, and 1/25
            // gives 40 ms.
            const int den = BE16(p + 22) == 0 ? 100 : BE16(p + 22);
            control.delayMs = static_cast<int>(qint64 { BE16(p + 20) } * 1000 / den);
            control.dispose = static_cast<unsigned char>(p[24]);
            control.blend = static_cast<unsigned char>(p[25]);
            haveControl = true;
        } else if (c.type == "IDAT" && haveControl) {
            pictureData += c.data;
        } else if (c.type == "fdAT" && c.data.size() > 4) {
            pictureData += c.data.mid(4);
        }
    }
    return finishFrame();
}

bool CRecordingPlayer::OpenGif(const QString& path)
{
    QImageReader reader(path, "gif");
    while (!Full()) {
        QImage picture = reader.read();
        if (picture.isNull())
            break;
        m_frames.push_back({ picture.convertToFormat(QImage::Format_RGB32), std::max(reader.nextImageDelay(), 0) });
    }
    // A single picture is a still GIF, not a recording.
    return m_frames.size() > 1;
}

} // namespace gd::store
