// The viewer's C entry point, shaped like the platform call it stands in for.

#include "HelpViewerWindow.h"
#include "HtmlHelp.h"
#include "TextPopup.h"

#include <QApplication>
#include <QPointer>

#include <cerrno>

using namespace gd::desktop;
using gd::desktop::help::HelpViewerWindow;

namespace {

// Holds the errno-style code of this thread's last HtmlHelpW call. It is reset to 0 at the start
// of each call and read by HtmlHelpLastError.
thread_local std::uint32_t t_error = 0;

// One viewer window for the process, as users expect from help: later requests reuse it.
QPointer<HelpViewerWindow>& TheWindow()
{
    // QPointer becomes null when the window is destroyed, so the next request creates a new one.
    static QPointer<HelpViewerWindow> window;
    return window;
}

QString FromUtf16(const char16_t* text)
{
    // A null pointer gives a null QString rather than being read.
    return text ? QString::fromUtf16(text) : QString();
}

void* Fail(int error)
{
    t_error = static_cast<std::uint32_t>(error);
    return nullptr;
}

void* ShowPopup(const HelpPopupRecord* record)
{
    // A null record, or one whose size field is zero, is rejected.
    if (!record || record->size == 0)
        return Fail(EINVAL);
    const QMargins margins(record->margins.left, record->margins.top, record->margins.right, record->margins.bottom);
    auto* popup = new help::TextPopup(FromUtf16(record->text), QPoint(record->position.x, record->position.y),
        record->foreground, record->background, margins, FromUtf16(record->font));
    popup->show();
    // The popup itself is returned to the caller as the handle.
    return popup;
}

} // namespace

extern "C" __attribute__((visibility("default"))) void* HtmlHelpW(
    void* /*owner*/, const char16_t* file, std::uint32_t command, std::uintptr_t data)
{
    t_error = 0;
    // A text popup carries its own text and needs no help file.
    if (command != HH_DISPLAY_TEXT_POPUP) {
        // The probe only checks the file. It closes when it goes out of scope, so errors such as
        // ENOENT are reported before any widget exists.
        help::ChmArchive probe;
        if (const int error = probe.Open(FromUtf16(file)); error != 0)
            return Fail(error);
    }
    // Windows need a QApplication. A plain QCoreApplication, or no application at all, gives
    // EPERM.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return Fail(EPERM);
    if (command == HH_DISPLAY_TEXT_POPUP)
        return ShowPopup(reinterpret_cast<const HelpPopupRecord*>(data));

    auto& window = TheWindow();
    const bool fresh = window.isNull();
    if (fresh)
        window = new HelpViewerWindow;
    if (const int error = window->OpenFile(FromUtf16(file)); error != 0) {
        // A window made by this call is deleted when its file fails to open, while an existing
        // viewer is kept.
        if (fresh)
            delete window.data();
        return Fail(error);
    }
    bool ok = true;
    switch (command) {
    case HH_DISPLAY_TOPIC:
        // When data is null, ShowPage gets an empty page name.
        ok = window->ShowPage(data ? FromUtf16(reinterpret_cast<const char16_t*>(data)) : QString());
        break;
    case HH_DISPLAY_TOC:
        window->ShowTab(HelpViewerWindow::ContentsTab);
        break;
    case HH_DISPLAY_INDEX:
        window->ShowTab(HelpViewerWindow::IndexTab);
        break;
    case HH_DISPLAY_SEARCH: {
        window->ShowTab(HelpViewerWindow::SearchTab);
        const auto* query = reinterpret_cast<const HelpSearchRecord*>(data);
        // The search runs only when the record, its query text and its execute flag are all
        // present; otherwise only the tab changes.
        if (query && query->query && query->execute)
            window->Search(FromUtf16(query->query));
        break;
    }
    case HH_HELP_CONTEXT:
        ok = window->ShowContext(data);
        break;
    default:
        // An unknown command fails with EINVAL, and the window is not shown.
        ok = false;
        break;
    }
    if (!ok)
        return Fail(EINVAL);
    window->show();
    window->raise();
    window->activateWindow();
    return window.data();
}

extern "C" __attribute__((visibility("default"))) std::uint32_t HtmlHelpLastError()
{
    return t_error;
}
