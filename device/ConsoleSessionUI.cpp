/*
 * Runs session waits without a window: a wait runs a local event loop on its thread, posted
 * messages arrive as Qt events, and status texts become single lines on standard error. DoModal
 * takes a message handle for the wait while its loop runs. A worker that ends before DoModal is
 * caught by the flag; one that ends later is caught by the posted message.
 */
#include "ConsoleSessionUI.h"

#include "StringTable.h"
#include "UIResourceIds.h"
#include "WindowMessages.h"

#include <QRegularExpression>
#include <QString>

#include <cstdio>

namespace gd::device {
namespace {

using gd::desktop::PostedMessage;

// Posted to the wait's own handle when its thread has ended.
constexpr unsigned kWmWorkerEnded = gd::desktop::kWmUser + 90;

class ConsoleWait final : public EventLoopWait {
protected:
    void OnMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override
    {
        if (message != WM_PROGRESS_UPDATE || wParam != PROGRESS_TEXT)
            return;
        const QString text = LoadString(static_cast<std::uint32_t>(lParam));
        // A status text that repeats is printed only once. An empty text prints nothing but still
        // replaces the remembered one, so a text that comes back after it is printed again.
        if (!text.isEmpty() && text != m_lastText)
            PrintConsoleLine(text);
        m_lastText = text;
    }

private:
    QString m_lastText;
};

} // namespace

void EventLoopWait::DoModal()
{
    gd::desktop::MessageTarget target(this);
    m_hWnd = target.Handle();
    if (!m_bDone)
        m_loop.exec();
    m_hWnd = 0;
}

void EventLoopWait::WorkerEnded()
{
    // Before DoModal the handle is 0 and the flag ends the wait at once.
    m_bDone = true;
    gd::desktop::PostMessage(m_hWnd.load(), kWmWorkerEnded, 0, 0);
}

bool EventLoopWait::event(QEvent* e)
{
    if (e->type() != PostedMessage::EventType())
        return QObject::event(e);
    const auto* posted = static_cast<PostedMessage*>(e);
    OnMessage(posted->Message(), posted->WParam(), posted->LParam());
    if (posted->Message() == WM_PROGRESS_CLOSE || posted->Message() == kWmWorkerEnded)
        m_loop.quit();
    return true;
}

void PrintConsoleLine(const QString& text)
{
    // Each run of line breaks, with the blanks around it, becomes one space: "Connecting\r\n
    // please wait" prints as "Connecting please wait".
    static const QRegularExpression breaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    QString line = text;
    line.replace(breaks, QStringLiteral(" "));
    std::fprintf(stderr, "Glimmerdrift: %s\n", qPrintable(line.trimmed()));
    std::fflush(stderr);
}

void ConsoleSessionUI::ShowGetActiveSyncDlg()
{
    PrintConsoleLine(LoadString(ids::IDS_GETSYNC_HEADLINE_NEW));
}

void ConsoleSessionUI::ShowHint(std::uint32_t nTextId)
{
    PrintConsoleLine(LoadString(nTextId));
}

std::unique_ptr<ISessionWait> ConsoleSessionUI::CreateWait(SessionWaitKind)
{
    return std::make_unique<ConsoleWait>();
}

} // namespace gd::device
