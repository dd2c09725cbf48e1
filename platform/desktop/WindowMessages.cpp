#include "WindowMessages.h"

#include <QCoreApplication>

#include <mutex>
#include <unordered_map>

namespace gd::desktop {
namespace {

std::mutex g_mutex;
std::unordered_map<WindowHandle, QObject*> g_targets;
WindowHandle g_nextHandle = 0x10000; // never 0, and unlike any small number a caller might pass by mistake

} // namespace

QEvent::Type PostedMessage::EventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

MessageTarget::MessageTarget(QObject* receiver)
{
    const std::lock_guard lock(g_mutex);
    m_handle = g_nextHandle++;
    g_targets.emplace(m_handle, receiver);
}

MessageTarget::~MessageTarget()
{
    const std::lock_guard lock(g_mutex);
    g_targets.erase(m_handle);
}

bool PostMessage(WindowHandle target, unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    // Posting under the lock keeps the receiver alive until the event is queued; Qt then
    // discards queued events of a receiver that is deleted before they are delivered.
    const std::lock_guard lock(g_mutex);
    const auto it = g_targets.find(target);
    if (it == g_targets.end())
        return false;
    QCoreApplication::postEvent(it->second, new PostedMessage(message, wParam, lParam));
    return true;
}

bool IsWindow(WindowHandle target)
{
    const std::lock_guard lock(g_mutex);
    return g_targets.count(target) != 0;
}

} // namespace gd::desktop
