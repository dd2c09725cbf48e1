/*
 * Draws command pictures and a pointing-hand cursor with QPainter into ARGB32 images.
 * DrawCommandIcon scales the painter so that shapes given in 24 x 24 grid units fill a square of
 * the requested size. It then hands the painter to Draw, which picks a picture by command id and
 * builds most pictures from small shape helpers. Each helper sets the pen, and where it fills, the
 * brush its shapes use, so pictures can stack helpers in any order, with later shapes painting
 * over earlier ones. DrawHandCursor draws at a fixed 32 x 32 pixels without scaling and reports
 * the fingertip as its hot spot.
 */
#include "CommandIcons.h"

#include "UIResourceIds.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Every picture is designed on a 24 x 24 grid and scaled to the size asked for.
const QColor kInk(0x30, 0x3a, 0x48);
// Colours shared by all pictures; kPaper fills pages, printer paper and the disk label, kLightBlue
// fills screens, lenses and glass.
const QColor kBlue(0x1f, 0x6f, 0xd0);
const QColor kLightBlue(0xcf, 0xe3, 0xfa);
const QColor kRed(0xd2, 0x32, 0x2d);
const QColor kGreen(0x2e, 0x9d, 0x48);
const QColor kPaper(0xfb, 0xfb, 0xf6);
const QColor kGrey(0x9a, 0xa4, 0xb0);
const QColor kYellow(0xf2, 0xc1, 0x3a);

// Round caps and joins keep line ends soft. The width is in grid units and is scaled with the
// painter, e.g. 1.6 becomes 3.2 pixels at size 48.
QPen Pen(const QColor& colour, double width = 1.6)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Draws a page whose top-right corner is cut off by 4 units in each direction; r gives the page's
// outer corners.
void Page(QPainter& p, const QRectF& r)
{
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 4, r.top());
    path.lineTo(r.right(), r.top() + 4);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(Pen(kInk, 1.4));
    p.setBrush(kPaper);
    p.drawPath(path);
}

// The body and viewfinder are fixed; only the inner lens takes the given colour, which tells
// capture and live mode apart.
void Camera(QPainter& p, const QColor& lens)
{
    p.setPen(Pen(kInk, 1.4));
    p.setBrush(QColor(0x58, 0x65, 0x76));
    p.drawRoundedRect(QRectF(2.5, 7, 19, 13), 2.5, 2.5);
    p.drawRect(QRectF(8, 4, 8, 3.5));
    p.setBrush(kLightBlue);
    p.drawEllipse(QPointF(12, 13.5), 4.6, 4.6);
    p.setBrush(lens);
    p.drawEllipse(QPointF(12, 13.5), 2.2, 2.2);
}

// The framed screen that the view commands draw their marks on.
void Frame(QPainter& p)
{
    p.setPen(Pen(kInk, 1.4));
    p.setBrush(kLightBlue);
    p.drawRoundedRect(QRectF(2.5, 4.5, 19, 15), 1.5, 1.5);
}

// The head is two strokes going 3.2 units back along the line and 2.6 to each side, built from the
// unit direction u and its normal n; e.g. to (19.5, 12) from (12, 12) gives u = (1, 0) and head
// ends at (16.3, 14.6) and (16.3, 9.4).
void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& colour)
{
    p.setPen(Pen(colour, 1.8));
    p.drawLine(from, to);
    const QPointF d = to - from;
    const double length = std::hypot(d.x(), d.y());
    const QPointF u = d / length;
    const QPointF n(-u.y(), u.x());
    p.drawLine(to, to - u * 3.2 + n * 2.6);
    p.drawLine(to, to - u * 3.2 - n * 2.6);
}

// The handle starts 0.72 radius along each axis, about on the rim since 0.72 x 1.414 is close to
// 1, and runs 5 units down and right with a thicker pen.
void Magnifier(QPainter& p, QPointF centre, double radius)
{
    p.setPen(Pen(kInk, 1.8));
    p.setBrush(kLightBlue);
    p.drawEllipse(centre, radius, radius);
    const QPointF handle = centre + QPointF(radius * 0.72, radius * 0.72);
    p.setPen(Pen(kInk, 3.0));
    p.drawLine(handle, handle + QPointF(5, 5));
}

// A floppy disk: a blue body with the shutter along the top edge and the label at the bottom.
void Disk(QPainter& p)
{
    p.setPen(Pen(kInk, 1.4));
    p.setBrush(kBlue);
    p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
    p.setBrush(kPaper);
    p.drawRect(QRectF(6.5, 3, 11, 7));
    p.setBrush(QColor(0xe4, 0xe8, 0xee));
    p.drawRect(QRectF(7, 14, 10, 7));
}

// A tapered can with a lid line and a handle bar above it, crossed out in red.
void TrashCan(QPainter& p)
{
    p.setPen(Pen(kInk, 1.4));
    p.setBrush(QColor(0xe4, 0xe8, 0xee));
    QPainterPath can;
    can.moveTo(6, 7);
    can.lineTo(18, 7);
    can.lineTo(16.8, 21);
    can.lineTo(7.2, 21);
    can.closeSubpath();
    p.drawPath(can);
    p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
    p.drawLine(QPointF(10, 4), QPointF(14, 4));
    p.setPen(Pen(kRed, 1.6));
    p.drawLine(QPointF(9.5, 10.5), QPointF(14.5, 17.5));
    p.drawLine(QPointF(14.5, 10.5), QPointF(9.5, 17.5));
}

// The outline is the fill darkened by the factor 130, so the edge matches the colour given.
void Circle(QPainter& p, const QColor& fill)
{
    p.setPen(Pen(fill.darker(130), 1.2));
    p.setBrush(fill);
    p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
}

// Meant to go on top of Circle: a white stroked curve and dot. The brush is cleared first so the
// open curve is not filled.
void QuestionMark(QPainter& p)
{
    QPainterPath q;
    q.moveTo(8.8, 9.2);
    q.cubicTo(8.8, 5.2, 15.4, 5.2, 15.4, 9.0);
    q.cubicTo(15.4, 11.6, 12, 11.8, 12, 14.6);
    p.setPen(Pen(Qt::white, 2.4));
    p.setBrush(Qt::NoBrush);
    p.drawPath(q);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(12, 18), 1.5, 1.5);
}

void Printer(QPainter& p)
{
    p.setPen(Pen(kInk, 1.4));
    p.setBrush(kPaper);
    p.drawRect(QRectF(7, 3, 10, 6));
    p.setBrush(QColor(0x7d, 0x88, 0x96));
    p.drawRoundedRect(QRectF(3, 9, 18, 8), 1.5, 1.5);
    p.setBrush(kPaper);
    p.drawRect(QRectF(7, 14, 10, 7));
}

void Lines(QPainter& p, double left, double top, int count, double length)
{
    p.setPen(Pen(kGrey, 1.2));
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(left, top + i * 3), QPointF(left + length, top + i * 3));
}

// Helpers run in order, and later shapes cover earlier ones; an id without its own picture gets a
// grey circle.
void Draw(QPainter& p, std::uint32_t id)
{
    using namespace ids;
    switch (id) {
    case ID_CAPTURE:
        Camera(p, kBlue);
        break;
    case ID_LIVE_MODE:
        Camera(p, kRed);
        p.setPen(Pen(kRed, 1.4));
        // drawArc takes angles in sixteenths of a degree, so 90 * 16 is a quarter circle; the two
        // arcs form signal waves at the top-right corner.
        p.drawArc(QRectF(16, 1, 7, 7), 0, 90 * 16);
        p.drawArc(QRectF(13.5, -1.5, 12, 12), 10 * 16, 70 * 16);
        break;
    case ID_RECORD: // a film frame with the red record dot
        p.setPen(Pen(kInk, 1.3));
        p.setBrush(kPaper);
        p.drawRoundedRect(QRectF(2.5, 4.5, 19, 15), 2, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        // Four sprocket holes along the top and four along the bottom, at x = 4.5, 9, 13.5 and 18.
        for (int i = 0; i < 4; ++i) {
            p.drawRect(QRectF(4.5 + i * 4.5, 5.8, 2, 1.6));
            p.drawRect(QRectF(4.5 + i * 4.5, 16.6, 2, 1.6));
        }
        p.setPen(Pen(kRed.darker(130), 1));
        p.setBrush(kRed);
        p.drawEllipse(QPointF(12, 12), 3.6, 3.6);
        break;
    case ID_CONNECT:
    case ID_DISCONNECT: {
        // Both ids share the handheld; connect draws an unbroken green cable bending down, while
        // disconnect breaks it between x = 15 and 18.5 and draws a red cross below.
        const bool connect = id == ID_CONNECT;
        p.setPen(Pen(kInk, 1.4));
        p.setBrush(QColor(0x58, 0x65, 0x76));
        p.drawRoundedRect(QRectF(3, 2.5, 9, 15), 1.5, 1.5); // the handheld
        p.setBrush(kLightBlue);
        p.drawRect(QRectF(4.5, 4, 6, 8));
        p.setPen(Pen(connect ? kGreen : kRed, 2.0));
        if (connect) {
            p.drawLine(QPointF(12, 14), QPointF(21, 14));
            p.drawLine(QPointF(21, 14), QPointF(21, 21));
        } else {
            p.drawLine(QPointF(12, 14), QPointF(15, 14));
            p.drawLine(QPointF(18.5, 14), QPointF(21, 14));
            p.drawLine(QPointF(15, 19), QPointF(20, 22));
            p.drawLine(QPointF(20, 19), QPointF(15, 22));
        }
        break;
    }
    case ID_FILE_NEW:
        Page(p, QRectF(5, 2.5, 14, 19));
        p.setPen(Pen(kYellow, 1.8));
        p.drawLine(QPointF(17, 15), QPointF(17, 21));
        p.drawLine(QPointF(14, 18), QPointF(20, 18));
        break;
    case ID_FILE_OPEN: {
        p.setPen(Pen(kInk, 1.4));
        // The back of the folder is darker than the front flap drawn over it.
        p.setBrush(kYellow.darker(115));
        p.drawRoundedRect(QRectF(2.5, 5, 17, 14), 1.5, 1.5);
        QPainterPath front;
        front.moveTo(5.5, 10);
        front.lineTo(22, 10);
        front.lineTo(19, 19);
        front.lineTo(2.5, 19);
        front.closeSubpath();
        p.setBrush(kYellow);
        p.drawPath(front);
        break;
    }
    case ID_FILE_SAVE:
        Disk(p);
        break;
    case ID_FILE_SAVE_AS:
        Disk(p);
        p.setPen(Pen(kInk, 1.2));
        p.setBrush(kYellow);
        {
            // The braces around this block are needed because a jump to a later case label may not
            // skip the initialisation of a local such as this path. The pencil reaches the grid's
            // right edge at 24.
            QPainterPath pencil;
            pencil.moveTo(22, 12);
            pencil.lineTo(24, 14);
            pencil.lineTo(15, 23);
            pencil.lineTo(12.5, 23.5);
            pencil.lineTo(13, 21);
            pencil.closeSubpath();
            p.drawPath(pencil);
        }
        break;
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_DIRECT:
        Printer(p);
        break;
    case ID_FILE_PRINT_PREVIEW:
        Printer(p);
        Magnifier(p, QPointF(15.5, 15.5), 3.6);
        break;
    case ID_EDIT_COPY:
        Page(p, QRectF(3, 2.5, 12, 15));
        Page(p, QRectF(9, 6.5, 12, 15));
        Lines(p, 11.5, 12, 3, 7);
        break;
    case ID_DELETE_CAPTURE:
        TrashCan(p);
        break;
    case ID_DELETE_ALL_CAPTURES:
        p.setPen(Pen(kGrey, 1.2));
        p.setBrush(kPaper);
        // The two grey sheets are drawn before the can so that the can covers their lower parts.
        p.drawRect(QRectF(13, 1.5, 8, 10));
        p.drawRect(QRectF(15, 3.5, 8, 10));
        TrashCan(p);
        break;
    case ID_VIEW_SCALE_TO_WINDOW:
        Frame(p);
        Arrow(p, QPointF(12, 12), QPointF(19, 7), kBlue);
        Arrow(p, QPointF(12, 12), QPointF(5, 17), kBlue);
        break;
    case ID_VIEW_FIT_TO_WIDTH:
        Frame(p);
        Arrow(p, QPointF(12, 12), QPointF(19.5, 12), kBlue);
        Arrow(p, QPointF(12, 12), QPointF(4.5, 12), kBlue);
        break;
    case ID_VIEW_ORIGINAL_SIZE: // "1:1"
        Frame(p);
        p.setPen(Pen(kInk, 2.0));
        // Each "1" is a vertical stroke with a short flag at its top; the two dots between them
        // form the colon.
        p.drawLine(QPointF(7.5, 8), QPointF(7.5, 16));
        p.drawLine(QPointF(6, 9.5), QPointF(7.5, 8));
        p.drawLine(QPointF(16.5, 8), QPointF(16.5, 16));
        p.drawLine(QPointF(15, 9.5), QPointF(16.5, 8));
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawEllipse(QPointF(12, 10), 1.2, 1.2);
        p.drawEllipse(QPointF(12, 14.5), 1.2, 1.2);
        break;
    case ID_ZOOM_IN:
    case ID_ZOOM_OUT:
        Magnifier(p, QPointF(10, 10), 6.5);
        p.setPen(Pen(kInk, 1.8));
        p.drawLine(QPointF(7, 10), QPointF(13, 10));
        // Zoom out is the same picture without the vertical bar of the plus.
        if (id == ID_ZOOM_IN)
            p.drawLine(QPointF(10, 7), QPointF(10, 13));
        break;
    case ID_VIEW_THUMBNAILS:
        p.setPen(Pen(kInk, 1.2));
        p.setBrush(kLightBlue);
        // A 2 x 2 grid of 7.5-unit squares with a 9.5 step, leaving a 2-unit gap between tiles.
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 2; ++column)
                p.drawRect(QRectF(3.5 + column * 9.5, 3.5 + row * 9.5, 7.5, 7.5));
        break;
    case ID_VIEW_FULL_SCREEN:
        p.setPen(Pen(kInk, 2.0));
        // Four corner brackets, each 5 units along both edges, surround a smaller screen.
        p.drawPolyline(QPolygonF({ QPointF(3, 8), QPointF(3, 3), QPointF(8, 3) }));
        p.drawPolyline(QPolygonF({ QPointF(16, 3), QPointF(21, 3), QPointF(21, 8) }));
        p.drawPolyline(QPolygonF({ QPointF(21, 16), QPointF(21, 21), QPointF(16, 21) }));
        p.drawPolyline(QPolygonF({ QPointF(8, 21), QPointF(3, 21), QPointF(3, 16) }));
        p.setPen(Pen(kInk, 1.2));
        p.setBrush(kLightBlue);
        p.drawRect(QRectF(6.5, 6.5, 11, 11));
        break;
    case ID_SETTINGS: { // a gear
        QPainterPath gear;
        // Sixteen points alternate between radius 10 (teeth) and 7.6 (gaps), 22.5 degrees apart;
        // each contributes two corners at plus and minus about 10.2 degrees, which gives
        // flat-topped teeth.
        constexpr int kTeeth = 8;
        for (int i = 0; i < kTeeth * 2; ++i) {
            const double angle = i * M_PI / kTeeth;
            const double r = (i % 2 == 0) ? 10.0 : 7.6;
            const double half = M_PI / kTeeth / 2.2;
            const QPointF a(12 + r * std::cos(angle - half), 12 + r * std::sin(angle - half));
            const QPointF b(12 + r * std::cos(angle + half), 12 + r * std::sin(angle + half));
            if (i == 0)
                gear.moveTo(a);
            else
                gear.lineTo(a);
            gear.lineTo(b);
        }
        gear.closeSubpath();
        // QPainterPath fills with the odd-even rule by default, so this circle leaves a hole in
        // the middle of the gear.
        gear.addEllipse(QPointF(12, 12), 3.2, 3.2);
        p.setPen(Pen(kInk, 1.2));
        p.setBrush(kGrey);
        p.drawPath(gear);
        break;
    }
    case ID_HELP:
    case ID_HELP_CONTENTS:
        Circle(p, kBlue);
        QuestionMark(p);
        break;
    case ID_HELP_INDEX:
        Page(p, QRectF(4, 2.5, 16, 19));
        p.setPen(Pen(kBlue, 1.6));
        for (int i = 0; i < 4; ++i)
            p.drawLine(QPointF(7, 7.5 + i * 3.5), QPointF(8, 7.5 + i * 3.5));
        Lines(p, 10, 7.5, 4, 7);
        break;
    case ID_HELP_SEARCH:
        Page(p, QRectF(3, 2.5, 14, 18));
        Lines(p, 5.5, 7, 3, 9);
        Magnifier(p, QPointF(14.5, 14), 4.2);
        break;
    case ID_APP_ABOUT:
        // A white dot above a rounded bar forms an "i" on the blue circle.
        Circle(p, kBlue);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(12, 7.3), 1.6, 1.6);
        p.drawRoundedRect(QRectF(10.6, 10.2, 2.8, 8.3), 1, 1);
        break;
    default:
        Circle(p, kGrey);
        break;
    }
}

} // namespace

// Paints in premultiplied ARGB and returns plain ARGB32. The scale maps the 24-unit grid to size
// pixels, e.g. 16 gives 0.667, so a 1.6-unit pen is about 1.07 pixels.
QImage DrawCommandIcon(std::uint32_t commandId, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);
    Draw(p, commandId);
    // The painter must finish before the image is converted, or the copy could miss what it drew.
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Draws at 32 x 32 pixels with no scaling, so the coordinates are pixels.
QImage DrawHandCursor(int& hotX, int& hotY)
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath hand;
    hand.moveTo(10, 1.5); // tip of the pointing finger
    hand.cubicTo(11.7, 1.5, 12.5, 2.5, 12.5, 4);
    hand.lineTo(12.5, 12);
    hand.cubicTo(13, 10.5, 16.5, 10.5, 16.5, 12.5);
    hand.cubicTo(17, 11, 20.5, 11, 20.5, 13.5);
    hand.cubicTo(21, 12, 24.5, 12.3, 24.5, 14.5);
    hand.lineTo(24.5, 21);
    hand.cubicTo(24.5, 25, 22.5, 27, 22, 30);
    hand.lineTo(11, 30);
    hand.cubicTo(10, 27, 4, 21, 3.5, 18.5);
    hand.cubicTo(3, 16.5, 5.5, 15, 7.5, 17);
    hand.lineTo(7.5, 4);
    hand.cubicTo(7.5, 2.5, 8.3, 1.5, 10, 1.5);
    hand.closeSubpath();
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(Qt::white);
    p.drawPath(hand);
    p.setPen(QPen(Qt::black, 0.9));
    // The short strokes between the fingers mark the knuckles.
    p.drawLine(QPointF(12.5, 12), QPointF(12.5, 18));
    p.drawLine(QPointF(16.5, 12.5), QPointF(16.5, 18));
    p.drawLine(QPointF(20.5, 13.5), QPointF(20.5, 18));
    p.end();
    // The hot spot is the fingertip, whose path starts at (10, 1.5).
    hotX = 10;
    hotY = 2;
    return image.convertToFormat(QImage::Format_ARGB32);
}
