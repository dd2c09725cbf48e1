/*
 * Builds a framed, word-wrapped plain-text popup at a screen point, taking colours, margins and
 * font from the caller, or the system's tool-tip colours and fixed default margins where the
 * caller passes -1, and the label's font for an empty font.
 */
#include "TextPopup.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace gd::desktop::help {

namespace {

// Unpacks 0x00BBGGRR: 0x00336699 gives red 0x99, green 0x66, blue 0x33.
QColor FromColourRef(int value)
{
    return QColor(value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff);
}

int Margin(int value, int fallback)
{
    return value < 0 ? fallback : value;
}

} // namespace

TextPopup::TextPopup(
    const QString& text, const QPoint& at, int foreground, int background, const QMargins& margins, const QString& font)
    : QFrame(nullptr, Qt::Popup | Qt::FramelessWindowHint) // the box is our own frame
{
    // Frees the popup once it closes, so callers need not keep it.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("helpTextPopup");
    setFrameShape(QFrame::Box);
    auto* label = new QLabel(text, this);
    label->setObjectName("helpTextPopupText");
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setMaximumWidth(360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(
        Margin(margins.left(), 8), Margin(margins.top(), 6), Margin(margins.right(), 8), Margin(margins.bottom(), 6));
    layout->addWidget(label);
    QPalette colours = palette();
    colours.setColor(
        QPalette::Window, background < 0 ? colours.color(QPalette::ToolTipBase) : FromColourRef(background));
    colours.setColor(
        QPalette::WindowText, foreground < 0 ? colours.color(QPalette::ToolTipText) : FromColourRef(foreground));
    setPalette(colours);
    // Without this the palette's Window colour is not painted behind the label.
    setAutoFillBackground(true);
    if (!font.isEmpty()) {
        // "face, points[, ...]"
        const QStringList parts = font.split(',');
        QFont chosen = label->font();
        chosen.setFamily(parts.value(0).trimmed());
        // A missing or non-positive size keeps the label's current point size.
        if (const int points = parts.value(1).trimmed().toInt(); points > 0)
            chosen.setPointSize(points);
        label->setFont(chosen);
    }
    // The size is settled first so the popup's top-left corner lands on at.
    adjustSize();
    move(at);
}

} // namespace gd::desktop::help
