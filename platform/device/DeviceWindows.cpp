// Window classes, windows other device processes can find, and the message queue.

#include "DeviceControl.h"
#include "DeviceOS.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <set>

// One record per emulator id: either this process's own window (local, with a proc and a feed) or
// one found through FindWindowW.
struct GdWindow {
    long id = 0; // the emulator's number; shared by every process
    bool local = false;
    std::u16string className;
    std::u16string title;
    WNDPROC proc = nullptr;
    // The feed subscription's descriptor; -1 when there is none.
    int feedFd = -1;
};

namespace {

// Process-wide and never destroyed: feed threads may still deliver while the process exits,
// and handles stay valid for the life of the process.
std::mutex& g_mutex = *new std::mutex; // guards everything below
// Wakes GetMessageW when Post queues a message.
std::condition_variable& g_posted = *new std::condition_variable;
std::map<std::u16string, WNDPROC>& g_classes = *new std::map<std::u16string, WNDPROC>;
// Records are never freed, so a stale HWND stays a valid pointer and is checked against this set.
std::set<GdWindow*>& g_windows = *new std::set<GdWindow*>; // every handle given out
// One record per id, so FindWindowW on a process's own window returns the same handle
// CreateWindowW gave, and feed messages find their window.
std::map<long, GdWindow*>& g_byId = *new std::map<long, GdWindow*>; // by the emulator's number
// One queue for all windows of the process.
std::deque<MSG>& g_queue = *new std::deque<MSG>;

// Caller holds g_mutex. An unknown id gets a new, non-local record.
GdWindow* WindowFor(long id)
{
    auto it = g_byId.find(id);
    if (it != g_byId.end())
        return it->second;
    auto* w = new GdWindow;
    w->id = id;
    g_windows.insert(w);
    g_byId[id] = w;
    return w;
}

void Post(const MSG& message)
{
    {
        std::lock_guard lock(g_mutex);
        g_queue.push_back(message);
    }
    // Notified after the lock is released, so a woken waiter does not block at once on the mutex.
    g_posted.notify_all();
}

std::string Word(const std::u16string& text)
{
    // Empty text is sent as "-" so every field stays one word of the command.
    return text.empty() ? "-" : gd::device::ControlWord(QString::fromStdU16String(text));
}

} // namespace

// Only the class name and proc are kept; a duplicate name fails. The atom is 0xC000 plus the class
// count, so the first class gets 0xC001.
ATOM RegisterClassW(const WNDCLASSW* windowClass)
{
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard lock(g_mutex);
    if (!g_classes.emplace(windowClass->lpszClassName, windowClass->lpfnWndProc).second) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return 0;
    }
    return static_cast<ATOM>(0xC000 + g_classes.size());
}

// Only the class and title are used. The emulator's answer to the subscription is the window id;
// the callback runs on the feed's thread.
HWND CreateWindowW(LPCWSTR className, LPCWSTR title, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE, void*)
{
    if (!className) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    WNDPROC proc = nullptr;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_classes.find(className);
        if (it == g_classes.end()) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        proc = it->second;
    }
    const std::u16string cls(className);
    const std::u16string text(title ? title : u"");
    int feedFd = -1;
    const long id = gd::device::OpenFeed(
        "subscribe " + Word(cls) + ' ' + Word(text),
        [](const std::string& line) {
            // "message ID NUMBER" from another process's PostMessageW.
            long target = 0;
            unsigned message = 0;
            // Only the message number crosses processes; wParam and lParam arrive as 0.
            if (std::sscanf(line.c_str(), "message %ld %u", &target, &message) != 2)
                return;
            GdWindow* window = nullptr;
            {
                std::lock_guard lock(g_mutex);
                auto it = g_byId.find(target);
                window = it == g_byId.end() ? nullptr : it->second;
            }
            if (window)
                Post(MSG { window, message, 0, 0, 0 });
        },
        feedFd);
    // A nonpositive id means the emulator refused or did not answer.
    if (id <= 0) {
        SetLastError(ERROR_NOT_CONNECTED);
        return nullptr;
    }
    std::lock_guard lock(g_mutex);
    GdWindow* w = WindowFor(id);
    w->local = true;
    w->className = cls;
    w->title = text;
    w->proc = proc;
    w->feedFd = feedFd;
    return w;
}

// Only local windows; closes the feed and keeps the record, so the handle stays valid and later
// posts go through the emulator. No WM_DESTROY is posted.
BOOL DestroyWindow(HWND window)
{
    std::lock_guard lock(g_mutex);
    if (!g_windows.count(window) || !window->local)
        return FALSE;
    gd::device::CloseFeed(window->feedFd);
    window->feedFd = -1;
    window->local = false;
    return TRUE;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR title)
{
    const std::u16string cls(className ? className : u"");
    const std::u16string text(title ? title : u"");
    // With both names empty nothing is asked of the emulator.
    if (cls.empty() && text.empty())
        return nullptr;
    const std::string answer = gd::device::ControlCommand("window find " + Word(cls) + ' ' + Word(text));
    if (answer.rfind("ok ", 0) != 0)
        return nullptr;
    std::lock_guard lock(g_mutex);
    // The answer "ok ID" maps to the one record for that id.
    return WindowFor(std::strtol(answer.c_str() + 3, nullptr, 10));
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    bool local = false;
    long id = 0;
    {
        std::lock_guard lock(g_mutex);
        if (!g_windows.count(window)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        local = window->local;
        id = window->id;
    }
    // Local windows are queued directly with wParam and lParam; others get only the message number
    // through the emulator.
    if (local) {
        Post(MSG { window, message, wParam, lParam, 0 });
        return TRUE;
    }
    const std::string answer
        = gd::device::ControlCommand("window post " + std::to_string(id) + ' ' + std::to_string(message));
    // Any answer other than exactly "ok" counts as a bad handle.
    if (answer != "ok") {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

void PostQuitMessage(int exitCode)
{
    // Null window; the exit code travels in wParam.
    Post(MSG { nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0, 0 });
}

// The window and range filters are ignored: messages come in posting order, for any window.
BOOL GetMessageW(MSG* message, HWND, UINT, UINT)
{
    if (!message)
        return FALSE;
    std::unique_lock lock(g_mutex);
    // Waits in slices so that a process whose queue never fills still wakes up now and then.
    while (!g_posted.wait_for(lock, std::chrono::seconds(1), [] { return !g_queue.empty(); })) { }
    *message = g_queue.front();
    g_queue.pop_front();
    return message->message == WM_QUIT ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG*)
{
    return FALSE;
}

LRESULT DispatchMessageW(const MSG* message)
{
    if (!message || !message->hwnd)
        return 0;
    WNDPROC proc = nullptr;
    {
        std::lock_guard lock(g_mutex);
        if (g_windows.count(message->hwnd) && message->hwnd->local)
            proc = message->hwnd->proc;
    }
    // Called outside the lock, since the window procedure may call PostMessageW or DestroyWindow,
    // which take g_mutex.
    return proc ? proc(message->hwnd, message->message, message->wParam, message->lParam) : 0;
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM, LPARAM)
{
    // WM_CLOSE destroys the window; every message returns 0.
    if (message == WM_CLOSE)
        DestroyWindow(window);
    return 0;
}
