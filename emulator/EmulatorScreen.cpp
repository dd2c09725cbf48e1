/*
 * Shows an emulated screen by rendering frames and publishing them to a device framebuffer. Start
 * creates the framebuffer, draws the first frame on the caller's thread, then starts a thread that
 * redraws every kFrameMs until Stop. DrawFrame runs on that thread and also from Rotate and Step
 * on the caller's thread. The size, the current frame and the stop flag share m_mutex. The frozen
 * flag and frozen time are atomics that Render reads to pick between the wall clock and the frozen
 * time.
 */
#include "EmulatorScreen.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>

namespace gd::emu {

namespace {

// The wait between ticks: 100 ms gives ten ticks a second, and with elapsed / 20 the sweeping
// block moves 5 pixels a tick.
constexpr int kFrameMs = 100;
constexpr int kMinFontPixels = 8;

// The font, made smaller (down to kMinFontPixels) until every line fits into width pixels.
QFont FittingFont(QFont font, const QStringList& lines, int width)
{
    // A font whose pixel size is at or below the minimum, or -1 when it is sized in points, skips
    // the loop and gets the minimum size.
    for (int size = font.pixelSize(); size > kMinFontPixels; --size) {
        font.setPixelSize(size);
        const QFontMetrics metrics(font);
        if (std::ranges::all_of(lines, [&](const QString& line) { return metrics.horizontalAdvance(line) < width; }))
            return font;
    }
    // Also reached when no size fits, so lines may still be wider than width.
    font.setPixelSize(kMinFontPixels);
    return font;
}

} // namespace

EmulatorScreen::EmulatorScreen(int width, int height, QString picture, bool idle)
    : m_width(width)
    , m_height(height)
    , m_picturePath(std::move(picture))
    , m_bIdle(idle)
{
}

EmulatorScreen::~EmulatorScreen()
{
    // Joins the drawing thread before the members it uses are destroyed; without a Start the
    // thread is not joinable and nothing is joined.
    Stop();
}

bool EmulatorScreen::Start(const std::string& framebufferPath, QString& message)
{
    // An empty path selects the built-in screen. The file is read only here, so later changes to
    // it are not seen.
    if (!m_picturePath.isEmpty()) {
        QImageReader reader(m_picturePath);
        m_picture = reader.read();
        if (m_picture.isNull()) {
            message = QStringLiteral("cannot read picture %1: %2").arg(m_picturePath, reader.errorString());
            return false;
        }
    }
    // The capacity is the longer side squared: 240 by 320 gives 102400, which covers width times
    // height in either orientation.
    const int side = std::max(m_width, m_height);
    m_framebuffer = device::DeviceFramebuffer::Create(framebufferPath, static_cast<std::uint32_t>(side * side));
    if (!m_framebuffer.Valid()) {
        message = QStringLiteral("cannot create the framebuffer %1").arg(QString::fromStdString(framebufferPath));
        return false;
    }
    // Taken before the first frame, so that frame's elapsed time is near zero and the block starts
    // at the left.
    m_startMs = QDateTime::currentMSecsSinceEpoch();
    // Drawn before the thread exists, so the framebuffer and CurrentFrame already hold a frame
    // when Start returns.
    DrawFrame();
    m_thread = std::thread([this] { Run(); });
    return true;
}

void EmulatorScreen::Stop()
{
    {
        // Set under the mutex so Run cannot miss it between checking the predicate and waiting.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void EmulatorScreen::Run()
{
    std::unique_lock lock(m_mutex);
    // True only when m_stop is set; a timeout gives false and one tick. The lock is dropped while
    // drawing because DrawFrame takes the same non-recursive mutex.
    while (!m_wake.wait_for(lock, std::chrono::milliseconds(kFrameMs), [this] { return m_stop; })) {
        lock.unlock();
        if (!m_frozen)
            DrawFrame();
        // Counted after DrawFrame stored the frame, and counted while frozen too.
        ++m_ticks;
        lock.lock();
    }
}

void EmulatorScreen::Rotate()
{
    {
        std::lock_guard lock(m_mutex);
        // Swapped under the lock so DrawFrame's Size never reads one old and one new side.
        std::swap(m_width, m_height);
    }
    DrawFrame(); // even when frozen: the size changed, the old frame no longer fits
}

void EmulatorScreen::SetFrozen(bool frozen)
{
    // The time is taken only when a running screen freezes, so a second SetFrozen(true) keeps
    // earlier Step advances.
    if (frozen && !m_frozen)
        m_frozenAtMs = QDateTime::currentMSecsSinceEpoch();
    m_frozen = frozen;
}

bool EmulatorScreen::Step(qint64 ms)
{
    // A running screen is drawn by the thread alone.
    if (!m_frozen)
        return false;
    // Step(1000) moves the clock one second and, unless idle, the block 1000 / 20 = 50 positions.
    m_frozenAtMs += ms;
    DrawFrame();
    return true;
}

void EmulatorScreen::Size(int& width, int& height) const
{
    std::lock_guard lock(m_mutex);
    width = m_width;
    height = m_height;
}

QImage EmulatorScreen::CurrentFrame() const
{
    std::lock_guard lock(m_mutex);
    return m_current;
}

bool EmulatorScreen::Dump(const QString& path)
{
    // A copy taken under the lock, so the thread may replace the frame while it is written. It is
    // null before the first frame.
    const QImage frame = CurrentFrame();
    if (frame.isNull())
        return false;
    // "shot.PNG" gives "png"; "shot" or "shot.xyz" is written as BMP under the given name.
    QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (!QImageWriter::supportedImageFormats().contains(format))
        format = "bmp";
    return frame.save(path, format.constData());
}

void EmulatorScreen::DrawFrame()
{
    int width = 0;
    int height = 0;
    Size(width, height);
    // RGB32 stores each pixel as one 32-bit word, which matches the uint32 pointer passed to
    // Publish.
    QImage frame = Render(width, height).convertToFormat(QImage::Format_RGB32);
    m_framebuffer.Publish(reinterpret_cast<const std::uint32_t*>(frame.constBits()), static_cast<std::uint32_t>(width),
        static_cast<std::uint32_t>(height));
    // Only the store is locked, so rendering does not block Size or CurrentFrame.
    std::lock_guard lock(m_mutex);
    m_current = std::move(frame);
}

QImage EmulatorScreen::Render(int width, int height) const
{
    QImage image(width, height, QImage::Format_RGB32);
    // Scaled to the exact size, ignoring aspect. Frozen and idle do not change it, so every frame
    // of a picture is the same.
    if (!m_picture.isNull()) {
        image = m_picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_RGB32);
        return image;
    }
    const qint64 nowMs = m_frozen ? m_frozenAtMs.load() : QDateTime::currentMSecsSinceEpoch();
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs);
    // Idle keeps the block at x = 0 while the clock still advances.
    const qint64 elapsed = m_bIdle ? 0 : nowMs - m_startMs;
    image.fill(QColor(0xF4, 0xF6, 0xFA));
    QPainter p(&image);
    // One fourteenth of the height, at least 16: 320 gives 22.
    const int bar = std::max(16, height / 14);
    // Title bar: "Start" and the clock with seconds.
    p.fillRect(0, 0, width, bar, QColor(0x10, 0x3C, 0x8C));
    QFont font = p.font();
    font.setPixelSize(std::max(kMinFontPixels, bar * 2 / 3));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(4, 0, width / 2, bar), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Start"));
    p.drawText(QRect(width / 2, 0, width / 2 - 4, bar), Qt::AlignVCenter | Qt::AlignRight,
        now.toString(QStringLiteral("HH:mm:ss")));
    // The "Today" items, in a font small enough for the widest of them to fit the screen.
    p.setPen(QColor(0x20, 0x20, 0x20));
    const QStringList items = { now.toString(QStringLiteral("dddd, d MMMM yyyy")), QStringLiteral("Owner: Emulator"),
        QStringLiteral("No unread messages"), QStringLiteral("No tasks"), QStringLiteral("No upcoming appointments") };
    // The font leaves a right margin of half a row, as wide as the gap left of the markers.
    const int textWidth = width - bar - 4;
    // For width 240 and bar 22 the lines must fit 240 - 22 - 11 = 207 pixels.
    p.setFont(FittingFont(font, items, width - bar - bar / 2));
    int y = bar + 6;
    for (const QString& item : items) {
        p.fillRect(4, y + bar / 4, bar / 2, bar / 2, QColor(0x3A, 0x7B, 0xD5));
        p.drawText(QRect(bar, y, textWidth, bar), Qt::AlignVCenter | Qt::AlignLeft, item);
        y += bar + 4;
    }
    // Restores the title font for the soft-key labels.
    p.setFont(font);
    // Something that moves: a block sweeping along a track above the soft-key bar.
    const int track = height - 2 * bar - 8;
    // At least 1, so the modulo below never divides by zero when width is at most bar.
    const int span = std::max(1, width - bar);
    // Runs 0 to 2*span-1 and is folded into a sweep back and forth: span 218 and elapsed 5000 give
    // pos 250 and x = 436 - 250 = 186.
    const int pos = static_cast<int>((elapsed / 20) % (2LL * span));
    const int x = pos < span ? pos : 2 * span - pos;
    p.fillRect(0, track, width, bar / 2, QColor(0xD8, 0xDE, 0xE8));
    p.fillRect(x, track, bar, bar / 2, QColor(0xE0, 0x60, 0x20));
    // Soft-key bar.
    p.fillRect(0, height - bar, width, bar, QColor(0x10, 0x3C, 0x8C));
    p.setPen(Qt::white);
    p.drawText(QRect(4, height - bar, width / 2, bar), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Calendar"));
    p.drawText(QRect(width / 2, height - bar, width / 2 - 4, bar), Qt::AlignVCenter | Qt::AlignRight,
        QStringLiteral("Contacts"));
    return image;
}

} // namespace gd::emu
