/*
 * Exercises posting messages across threads and id-keyed timers under a real Qt event loop. A
 * Receiver owns a MessageTarget bound to itself and records each PostedMessage event, noting
 * whether it was handled on the receiver's own thread. The tests post to the target's handle, then
 * pump events to see what is delivered. Each test builds its own QCoreApplication from the shared
 * static arguments.
 */
#include "WindowMessages.h"
#include "WindowTimers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace gd::desktop;

namespace {

struct Received {
    unsigned message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
    bool onOwnThread;
};

class Receiver : public QObject {
public:
    std::vector<Received> got;
    MessageTarget target { this };

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != PostedMessage::EventType())
            return QObject::event(e);
        const auto* m = static_cast<PostedMessage*>(e);
        got.push_back({ m->Message(), m->WParam(), m->LParam(), QThread::currentThread() == thread() });
        return true;
    }
};

// QCoreApplication keeps a reference to argc and uses the argv pointers for its lifetime, so they
// live at namespace scope rather than on a test's stack.
int g_argc = 1;
char g_arg0[] = "desktop_tests";
char* g_argv[] = { g_arg0, nullptr };

TEST(WindowMessages, PostedFromAWorkerArriveOnTheReceiversThreadInOrder)
{
    QCoreApplication app(g_argc, g_argv);
    Receiver receiver;
    const WindowHandle handle = receiver.target.Handle();
    EXPECT_TRUE(IsWindow(handle));
    std::thread worker([handle] {
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(PostMessage(handle, kWmUser + 1, 2, 25 * i));
        EXPECT_TRUE(PostMessage(handle, kWmUser + 3, 0, 0));
    });
    worker.join();
    // Posting only queues the messages. The four events are delivered here, after the join and in
    // the order they were posted, so entry 2 carries 25 * 2 = 50.
    QCoreApplication::processEvents();
    ASSERT_EQ(receiver.got.size(), 4u);
    EXPECT_EQ(receiver.got[2].lParam, 50);
    EXPECT_EQ(receiver.got[3].message, kWmUser + 3);
    EXPECT_TRUE(receiver.got[0].onOwnThread);
}

TEST(WindowMessages, StaleHandlesLoseTheirMessages)
{
    QCoreApplication app(g_argc, g_argv);
    WindowHandle stale = 0;
    {
        Receiver gone;
        stale = gone.target.Handle();
        EXPECT_TRUE(PostMessage(stale, kWmUser, 0, 0)); // queued, then discarded with the receiver
    }
    // Destroying the receiver invalidates its handle, and a zero handle is refused the same way.
    EXPECT_FALSE(IsWindow(stale));
    EXPECT_FALSE(PostMessage(stale, kWmUser, 0, 0));
    EXPECT_FALSE(PostMessage(0, kWmUser, 0, 0));
    QCoreApplication::processEvents(); // must not deliver into the dead receiver
}

TEST(WindowTimers, FireByIdAndMayKillThemselves)
{
    QCoreApplication app(g_argc, g_argv);
    std::vector<unsigned> fired;
    // The pointer is declared before it is assigned, so the callback can reach it by reference and
    // kill timer 3 on its second firing.
    std::unique_ptr<WindowTimers> timers;
    timers = std::make_unique<WindowTimers>([&](unsigned id) {
        fired.push_back(id);
        if (id == 3 && std::count(fired.begin(), fired.end(), 3u) == 2)
            timers->KillTimer(3);
    });
    timers->SetTimer(3, 5);
    timers->SetTimer(2, 1000);
    EXPECT_EQ(timers->Period(3), 5);
    timers->SetTimer(3, 1); // replaces the running timer 3
    EXPECT_EQ(timers->Period(3), 1);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Exactly two firings of timer 3 show that the callback's KillTimer took effect. Timer 2, at
    // 1000 ms, is still pending after the 100 ms loop.
    EXPECT_EQ(std::count(fired.begin(), fired.end(), 3u), 2);
    EXPECT_FALSE(timers->IsRunning(3));
    EXPECT_TRUE(timers->IsRunning(2));
    EXPECT_FALSE(timers->KillTimer(7));
}

} // namespace
