#pragma once
// The session's user interface without a window (Glimmerdrift --capture): what the window
// would show as a hint or a dialog goes to standard error as one line each, in the user's
// language, and the path the window would take on OK is taken. Waits print their status
// texts and end when their thread closes them or ends.

#include "SessionUI.h"

#include <QEventLoop>
#include <QObject>

#include <atomic>

namespace gd::device {

// A wait without a window of its own: DoModal runs an event loop on the calling thread until
// the thread posts WM_PROGRESS_CLOSE or its work ends. Nobody cancels it. Every message posted
// to it reaches OnMessage first.
class EventLoopWait : public QObject, public ISessionWait {
public:
    gd::desktop::WindowHandle GetSafeHwnd() const override { return m_hWnd.load(); }
    bool IsCancelled() const override { return false; }
    void SetResultCode(int nResultCode) override { m_nResultCode = nResultCode; }
    int GetResultCode() const override { return m_nResultCode.load(); }
    void DoModal() override;
    void WorkerEnded() override;

protected:
    virtual void OnMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
    bool event(QEvent* e) override;
    // Ends DoModal from inside OnMessage, as a user's cancel ends a dialog (for waits that
    // can be cancelled; IsCancelled is theirs to answer).
    void EndModal() { m_loop.quit(); }

private:
    QEventLoop m_loop;
    std::atomic<gd::desktop::WindowHandle> m_hWnd { 0 };
    std::atomic<bool> m_bDone { false };
    std::atomic<int> m_nResultCode { 0 };
};

class ConsoleSessionUI final : public ISessionUI {
public:
    void ShowGetActiveSyncDlg() override;
    void SetFrameTimer(unsigned, int) override { }
    void ShowHint(std::uint32_t nTextId) override;
    std::unique_ptr<ISessionWait> CreateWait(SessionWaitKind kind) override;
};

// One line on standard error: the text with its line breaks folded into spaces.
void PrintConsoleLine(const QString& text);

} // namespace gd::device
