// The progress dialog driven by posted messages: from a worker thread while the dialog runs
// modally on this one, and by the user.

#include "ProgressDialog.h"
#include "ConnectingDialog.h"
#include "StringTable.h"
#include "UiServices.h"
#include "UiTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What the dialog shows, sampled on the user-interface thread while it runs, for a worker
// that waits to see its messages take effect.
class DialogProbe {
public:
    // The timer is created on the test's thread and samples only while that thread runs an event
    // loop, here the dialog's modal loop. Each tick copies the status text, percentage text and
    // bar value under the mutex, so the worker reads them without touching widgets. Until the
    // window exists, GetWindow returns null and the tick is skipped, so the fields keep their
    // initial values.
    explicit DialogProbe(const CDialog& dialog)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, &dialog] {
            const QDialog* window = dialog.GetWindow();
            if (!window)
                return;
            const std::lock_guard lock(m_mutex);
            m_status = FindControl<QLabel>(window, ids::IDC_PROGRESS_STATUS)->text();
            m_percent = FindControl<QLabel>(window, ids::IDC_PROGRESS_PERCENT)->text();
            m_bar = FindControl<QProgressBar>(window, ids::IDC_PROGRESS_BAR)->value();
        });
        // A 2 ms period keeps a worker's wait short once a message has taken effect.
        m_timer.start(2);
    }

    // Worker side: waits (WaitUntil's bound) for the sampled state to satisfy `done`.
    bool WaitFor(const std::function<bool(const QString& status, const QString& percent, int bar)>& done)
    {
        // The predicate runs under the same mutex as the timer's writes, so it always sees one
        // consistent sample of all three values. The result of WaitUntil, false once its bound
        // passes, is handed back unchanged.
        return WaitUntil([&] {
            const std::lock_guard lock(m_mutex);
            return done(m_status, m_percent, m_bar);
        });
    }

private:
    QTimer m_timer;
    std::mutex m_mutex;
    QString m_status;
    QString m_percent;
    // Starts at -1, so no predicate that expects a real bar value can match before the first
    // sample.
    int m_bar = -1;
};

class ProgressDialogTest : public ::testing::Test {
protected:
    ScopedDialogTest m_test;
};

TEST_F(ProgressDialogTest, WorkerThreadDrivesTheModalDialog)
{
    ASSERT_TRUE(m_test.Loaded());
    CProgressDialog dialog;
    // The probe's timer lambda holds a reference to the dialog. Declaring the probe after the
    // dialog destroys it first.
    DialogProbe probe(dialog);
    const QString starting = LoadString(ids::IDS_STATUS_STARTING);
    const QString capturing = LoadString(ids::IDS_STATUS_CAPTURING);
    ASSERT_FALSE(starting.isEmpty());
    ASSERT_FALSE(capturing.isEmpty());
    // This id has no string. It is posted later to show that a missing string empties the status.
    ASSERT_TRUE(LoadString(4711).isEmpty());

    // gtest assertions are not made from the worker. It records failures as text, and the main
    // thread reports them with ADD_FAILURE after join, which orders the worker's writes before the
    // reads.
    std::vector<std::string> failures; // written by the worker, read after join
    std::thread worker([&] {
        const auto check = [&](bool ok, const char* what) {
            if (!ok)
                failures.emplace_back(what);
            return ok;
        };
        // Nothing may be posted before the modal window exists. If it never appears, the worker
        // stops here and posts nothing.
        if (!check(WaitForProgressWindow(dialog, kConditionBound), "the window never appeared"))
            return;
        PostProgressText(dialog, ids::IDS_STATUS_STARTING);
        check(probe.WaitFor([&](const QString& s, const QString&, int) { return s == starting; }), "status 163");
        // One percentage message sets both the label, as "70 %", and the bar value, 70.
        PostProgressPercent(dialog, 70);
        check(
            probe.WaitFor([](const QString&, const QString& p, int bar) { return p == "70 %" && bar == 70; }), "70 %");
        // An unknown kind changes nothing: the next status arrives with the percentage untouched.
        gd::desktop::PostMessage(dialog.GetSafeHwnd(), WM_PROGRESS_UPDATE, 3, 10);
        // Waiting for this status before re-checking the percentage means the dialog has handled
        // the preceding message of unknown kind 3 (sent with 10) by the time 70 % is checked
        // again.
        PostProgressText(dialog, ids::IDS_STATUS_CAPTURING);
        check(probe.WaitFor([&](const QString& s, const QString&, int) { return s == capturing; }), "status 159");
        check(probe.WaitFor([](const QString&, const QString& p, int bar) { return p == "70 %" && bar == 70; }),
            "wParam 3 left 70 %");
        // Posting the id that has no string must clear the status label rather than leave the
        // capturing text.
        PostProgressText(dialog, 4711);
        check(probe.WaitFor([](const QString& s, const QString&, int) { return s.isEmpty(); }),
            "a missing string empties the status");
        // No user action has happened, so the cancel flag must still be false while running.
        check(!dialog.IsCancelled(), "cancelled while running");
        check(PostProgressClose(dialog), "close posted");
    });
    // DoModal blocks this thread in the dialog's event loop. Meanwhile the worker drives the
    // dialog and finally posts the close.
    const int result = dialog.DoModal();
    worker.join();

    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;
    // A close by message also ends with IDCANCEL. Only IsCancelled separates the user's cancel
    // from the worker's close.
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(dialog.IsCancelled());
    // Once DoModal returns, the handle reads 0 again.
    EXPECT_EQ(dialog.GetSafeHwnd(), 0u);
}

// One dialog object, run again and again: each run starts uncancelled, only the user cancels.
TEST_F(ProgressDialogTest, EveryRunStartsUncancelledAndOnlyTheUserCancels)
{
    ASSERT_TRUE(m_test.Loaded());
    // One way of ending a run: its label for the trace, the action done on the running window, and
    // the cancel flag expected afterwards.
    struct Run {
        const char* how;
        std::function<void(QDialog*, CProgressDialog&)> end;
        bool cancelled;
    };
    // Message closes alternate with user endings. A cancel flag left over from the previous run
    // would therefore show up in the next message case.
    const std::vector<Run> runs {
        { "Escape", [](QDialog* w, CProgressDialog&) { QTest::keyClick(w, Qt::Key_Escape); }, true },
        { "WM_PROGRESS_CLOSE", [](QDialog*, CProgressDialog& d) { PostProgressClose(d); }, false },
        { "Cancel button",
            [](QDialog* w, CProgressDialog&) {
                QTest::mouseClick(FindControl<QAbstractButton>(w, ids::IDCANCEL), Qt::LeftButton);
            },
            true },
        { "close box", [](QDialog* w, CProgressDialog&) { w->close(); }, true },
        { "WM_PROGRESS_CLOSE again", [](QDialog*, CProgressDialog& d) { PostProgressClose(d); }, false },
    };
    CProgressDialog dialog;
    // Holds the handle of the last run's window. Each new run must get a different handle.
    gd::desktop::WindowHandle previous = 0;
    for (const Run& run : runs) {
        SCOPED_TRACE(run.how);
        const int result = RunModal(dialog, [&](QDialog* window) {
            EXPECT_FALSE(dialog.IsCancelled());
            EXPECT_NE(dialog.GetSafeHwnd(), 0u);
            EXPECT_NE(dialog.GetSafeHwnd(), previous);
            previous = dialog.GetSafeHwnd();
            run.end(window, dialog);
        });
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(dialog.IsCancelled(), run.cancelled);
        // Between runs the window is gone and what a late worker posts is lost.
        EXPECT_EQ(dialog.GetSafeHwnd(), 0u);
        // A post to the previous run's handle fails, so a late worker's close cannot end the next
        // run.
        EXPECT_FALSE(gd::desktop::PostMessage(previous, WM_PROGRESS_CLOSE, 0, 0));
    }
}

TEST_F(ProgressDialogTest, ARunningDialogIsNotStartedTwice)
{
    ASSERT_TRUE(m_test.Loaded());
    CProgressDialog dialog;
    int nested = 0;
    const int result = RunModal(dialog, [&](QDialog* window) {
        // A nested DoModal on the running dialog returns -1 at once and leaves the same window in
        // place.
        nested = dialog.DoModal();
        EXPECT_EQ(dialog.GetWindow(), window);
        PostProgressClose(dialog);
    });
    EXPECT_EQ(nested, -1);
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(ProgressDialogTest, CentredOnTheScreenOnTopWithoutCaption)
{
    ASSERT_TRUE(m_test.Loaded());
    CProgressDialog dialog;
    // With integer division, a 1920-wide screen and a 300-wide window give x = 810.
    RunModal(dialog, [&](QDialog* window) {
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        EXPECT_EQ(
            window->pos(), QPoint((screen.width() - window->width()) / 2, (screen.height() - window->height()) / 2));
        EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(window->windowTitle(), QString());
        const auto* bar = FindControl<QProgressBar>(window, ids::IDC_PROGRESS_BAR);
        // A 0 to 100 range lets a posted percentage become the bar value unchanged, as 70 does in
        // the first test.
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->maximum(), 100);
        // Ends the run directly, without a posted message.
        dialog.EndDialog(IDCANCEL);
    });
}

// A status update first carries out the main window's pending repaint, then repaints the dialog.
TEST_F(ProgressDialogTest, StatusTextRepaintsTheMainWindowFirst)
{
    ASSERT_TRUE(m_test.Loaded());
    QWidget mainWnd;
    mainWnd.resize(300, 200);
    mainWnd.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWnd));
    // Registering the widget as the main window gives the dialog a main window whose pending
    // repaint it can carry out.
    UiServices().SetMainWindow(&mainWnd);

    std::vector<std::string> paints;
    // Logs its name for each paint event on the watched object. It returns false so that painting
    // still happens.
    struct PaintRecorder : QObject {
        PaintRecorder(std::vector<std::string>& log, std::string name)
            : m_log(log)
            , m_name(std::move(name))
        {
        }
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                m_log.push_back(m_name);
            return false;
        }
        std::vector<std::string>& m_log;
        std::string m_name;
    };
    PaintRecorder mainPaints(paints, "main");
    PaintRecorder dialogPaints(paints, "dialog");
    mainWnd.installEventFilter(&mainPaints);

    CProgressDialog dialog;
    RunModal(dialog, [&](QDialog* window) {
        window->installEventFilter(&dialogPaints);
        // Delivers the paint that showing the dialog queued, then clears the log, so only paints
        // caused by the status update are recorded.
        ASSERT_TRUE(DeliverPostedEvents()); // the paint that showing asked for
        paints.clear();
        // update only schedules a paint. The test expects the status handler to perform it before
        // the dialog's own repaint.
        mainWnd.update(); // a repaint pending, queued behind ordinary messages
        PostProgressText(dialog, ids::IDS_STATUS_CAPTURING);
        PostProgressClose(dialog);
    });
    // At least two paints are required, and the first two must be the main window, then the
    // dialog.
    ASSERT_GE(paints.size(), 2u);
    EXPECT_EQ(paints[0], "main");
    EXPECT_EQ(paints[1], "dialog");
}

// A status text longer than the layout foresaw wraps, and the dialog grows to show all of it.
TEST_F(ProgressDialogTest, LongStatusGrowsTheDialog)
{
    ASSERT_TRUE(m_test.Loaded());
    CProgressDialog dialog;
    RunModal(dialog, [&](QDialog* window) {
        const int before = window->height();
        PostProgressText(dialog, ids::IDS_ACTIVESYNC_HINT); // several lines
        const auto* status = FindControl<QLabel>(window, ids::IDC_PROGRESS_STATUS);
        // The callback runs on the UI thread, so the posted text is delivered only while this loop
        // processes events.
        EXPECT_TRUE(ProcessEventsUntil([&] { return status->text() == LoadString(ids::IDS_ACTIVESYNC_HINT); }));
        EXPECT_GT(window->height(), before);
        // heightForWidth at the label's width must fit in its height, meaning every wrapped line
        // is visible.
        EXPECT_LE(status->heightForWidth(status->width()), status->height());
        PostProgressClose(dialog);
    });
}

TEST_F(ProgressDialogTest, ConnectingDialogCarriesTheWaitingThreadsResult)
{
    ASSERT_TRUE(m_test.Loaded());
    CConnectingDialog dialog;
    // A fresh connecting dialog uses its own template and starts with result code 0.
    EXPECT_EQ(dialog.GetTemplateId(), ids::IDD_CONNECTING);
    EXPECT_EQ(dialog.GetResultCode(), 0);
    // The waiting thread reaches the dialog only through the IConnectingWindow interface.
    IConnectingWindow& port = dialog;
    std::thread waiter([&] {
        if (!WaitForProgressWindow(port, kConditionBound))
            return;
        PostProgressText(port, ids::IDS_STATUS_WAITING_CLIENT);
        // Set on the waiting thread before the close is posted. It is read only after DoModal
        // returns and the thread is joined.
        port.SetResultCode(CLIENT_OUTDATED);
        PostProgressClose(port);
    });
    const int result = dialog.DoModal();
    waiter.join();
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(dialog.IsCancelled());
    EXPECT_EQ(dialog.GetResultCode(), CLIENT_OUTDATED);
}

TEST(ProgressWindowWait, GivesUpWhenTheWindowNeverAppears)
{
    WidgetApplication();
    CProgressDialog dialog; // never run
    const auto start = std::chrono::steady_clock::now();
    // The dialog is never run, so no window appears and the wait gives up with false.
    EXPECT_FALSE(WaitForProgressWindow(dialog, 50ms));
    // It must have waited the whole bound rather than failing early.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
}

} // namespace
