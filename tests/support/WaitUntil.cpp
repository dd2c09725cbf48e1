/*
 * WaitUntil checks a condition every 2 ms until a steady-clock deadline. ProcessEventsUntil runs
 * this thread's Qt events before each check. DeliverPostedEvents posts a low-priority marker and
 * waits for it, which shows that the events posted before it were handled.
 */
#include "WaitUntil.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <thread>

namespace {

constexpr std::chrono::milliseconds kPollInterval { 2 };

// Notes the arrival of the marker event.
class MarkerReceiver : public QObject {
public:
    static QEvent::Type MarkerType()
    {
        // The type is registered once per process, so every marker shares one type that no other
        // event uses.
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    bool event(QEvent* event) override
    {
        if (event->type() != MarkerType())
            return QObject::event(event);
        arrived = true;
        return true;
    }
    bool arrived = false;
};

} // namespace

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        // After the deadline the condition is checked once more, so one that came true during the
        // final sleep still counts.
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

bool ProcessEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound)
{
    return WaitUntil(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return condition();
        },
        bound);
}

bool DeliverPostedEvents(std::chrono::milliseconds bound)
{
    MarkerReceiver receiver;
    QCoreApplication::postEvent(&receiver, new QEvent(MarkerReceiver::MarkerType()), Qt::LowEventPriority);
    return ProcessEventsUntil([&] { return receiver.arrived; }, bound);
}
