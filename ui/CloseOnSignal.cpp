/*
 * Turns SIGTERM, SIGINT and SIGHUP into a window close on the event loop. The handler writes one
 * byte to a non-blocking pipe, and a socket notifier owned by the main window drains the pipe and
 * closes the window; when the notifier is destroyed, the default signal actions come back.
 */
#include "CloseOnSignal.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = { -1, -1 };

// Only write is called here. With the write end non-blocking, a full pipe makes the write fail
// instead of hanging, and a byte already waiting is enough.
extern "C" void OnTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}

void SetHandler(void (*handler)(int))
{
    struct sigaction action { };
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction(signal, &action, nullptr);
}

} // namespace

void CloseOnTerminationSignals(QWidget* pMainWnd)
{
    // The pipe is made once per process and reused by later calls; if pipe2 fails, no handler is
    // installed and the signals keep their default action.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, pMainWnd);
    QObject::connect(notifier, &QSocketNotifier::activated, pMainWnd, [window = QPointer<QWidget>(pMainWnd)] {
        char bytes[16];
        // Drains every waiting byte, so several signals close the window once; the non-blocking
        // read returns -1 when empty, ending the loop.
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) { }
        if (window)
            window->close();
    });
    // Once the window is gone a signal ends the program again at once.
    QObject::connect(notifier, &QObject::destroyed, [] { SetHandler(SIG_DFL); });
    SetHandler(OnTerminationSignal);
}
