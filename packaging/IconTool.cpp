// gd-icontool FOLDER SIZE...: draws the program's icon, a handheld whose screen glimmers, as
// FOLDER/<SIZE>x<SIZE>/glimmerdrift.png for each size (the hicolor theme's layout). Drawn from
// shapes on a 64 x 64 grid, so every size stays crisp.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

const QColor kBody(0x30, 0x3a, 0x48);
const QColor kBodyLight(0x4a, 0x57, 0x69);
const QColor kScreenTop(0xe4, 0xf0, 0xfd);
const QColor kScreenBottom(0xb6, 0xd3, 0xf5);
const QColor kTitleBar(0x1f, 0x6f, 0xd0);
const QColor kSpark(0xf2, 0xc1, 0x3a);

// A four-pointed star: the glimmer.
QPainterPath Spark(QPointF centre, double radius)
{
    const double waist = radius * 0.22;
    QPainterPath path;
    path.moveTo(centre + QPointF(0, -radius));
    path.quadTo(centre + QPointF(waist, -waist), centre + QPointF(radius, 0));
    path.quadTo(centre + QPointF(waist, waist), centre + QPointF(0, radius));
    path.quadTo(centre + QPointF(-waist, waist), centre + QPointF(-radius, 0));
    path.quadTo(centre + QPointF(-waist, -waist), centre + QPointF(0, -radius));
    return path;
}

QImage DrawIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);

    // The handheld.
    QLinearGradient body(QPointF(0, 4), QPointF(0, 62));
    body.setColorAt(0, kBodyLight);
    body.setColorAt(1, kBody);
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawRoundedRect(QRectF(12, 4, 38, 58), 7, 7);
    // Its screen with a title bar, and the button below.
    QLinearGradient screen(QPointF(0, 10), QPointF(0, 48));
    screen.setColorAt(0, kScreenTop);
    screen.setColorAt(1, kScreenBottom);
    p.setBrush(screen);
    p.drawRect(QRectF(16.5, 10, 29, 38));
    p.setBrush(kTitleBar);
    p.drawRect(QRectF(16.5, 10, 29, 5.5));
    p.setBrush(QColor(0x9a, 0xa4, 0xb0));
    p.drawEllipse(QPointF(31, 55), 3.2, 3.2);
    // Lines of the screen's items.
    p.setBrush(QColor(0x7f, 0x9c, 0xc0));
    for (int row = 0; row < 3; ++row)
        p.drawRoundedRect(QRectF(20, 21 + row * 7.5, 16 - row * 3, 3), 1.5, 1.5);

    // The glimmer over the screen's corner, with a small one beside it.
    p.setPen(QPen(QColor(0x8a, 0x5a, 0x00, 0xa0), 1.0));
    p.setBrush(kSpark);
    p.drawPath(Spark(QPointF(47, 15), 13));
    p.drawPath(Spark(QPointF(56, 31), 5.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xfb, 0xe8));
    p.drawEllipse(QPointF(47, 15), 2.2, 2.2);
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: gd-icontool FOLDER SIZE...\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = QString::fromLatin1(argv[i]).toInt();
        const QString sizeFolder = QStringLiteral("%1/%2x%2").arg(folder).arg(size);
        if (size < 16 || !QDir().mkpath(sizeFolder) || !DrawIcon(size).save(sizeFolder + "/glimmerdrift.png")) {
            std::fprintf(stderr, "gd-icontool: cannot draw the %s pixel icon in %s\n", argv[i], argv[1]);
            return 1;
        }
    }
    return 0;
}
