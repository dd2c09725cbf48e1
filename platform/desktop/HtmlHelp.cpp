#include "HtmlHelp.h"

#include "DynamicLibrary.h"
#include "Folders.h"

#include <QFileInfo>

#include <cerrno>
#include <dlfcn.h>

namespace gd::desktop {

namespace {

constexpr char kViewerLibrary[] = "libglimmerdrift-helpviewer.so";

using ViewerEntry = void* (*)(void*, const char16_t*, std::uint32_t, std::uintptr_t);
using ViewerError = std::uint32_t (*)();

thread_local std::uint32_t t_lastError = 0;

// The viewer sits beside the program, or beside this library when a program elsewhere (a
// test) uses the build's libraries.
QString ViewerPath()
{
    const QString beside = ProgramFolder() + '/' + kViewerLibrary;
    if (QFileInfo::exists(beside))
        return beside;
    Dl_info info {};
    if (::dladdr(reinterpret_cast<void*>(&HtmlHelpLastError), &info) != 0 && info.dli_fname) {
        const QString ours = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + '/' + kViewerLibrary;
        if (QFileInfo::exists(ours))
            return ours;
    }
    return kViewerLibrary;
}

struct Viewer {
    ViewerEntry entry = nullptr;
    ViewerError error = nullptr;
    int loadError = 0;
};

// Loaded once and kept to the end: its windows may outlive any caller.
const Viewer& TheViewer()
{
    static const Viewer viewer = [] {
        Viewer v;
        // Never unloaded, not even at exit: its windows and Qt's plugins may still refer to it.
        static auto* const library = new DynamicLibrary;
        v.loadError = library->Load(ViewerPath());
        if (v.loadError == 0) {
            v.entry = reinterpret_cast<ViewerEntry>(library->Symbol("HtmlHelpW"));
            v.error = reinterpret_cast<ViewerError>(library->Symbol("HtmlHelpLastError"));
            if (!v.entry || !v.error)
                v.loadError = ENOEXEC;
        }
        return v;
    }();
    return viewer;
}

} // namespace

void* HtmlHelpW(void* owner, const char16_t* file, std::uint32_t command, std::uintptr_t data)
{
    const Viewer& viewer = TheViewer();
    if (viewer.loadError != 0) {
        t_lastError = static_cast<std::uint32_t>(viewer.loadError);
        return nullptr;
    }
    void* window = viewer.entry(owner, file, command, data);
    t_lastError = window ? 0 : viewer.error();
    return window;
}

std::uint32_t HtmlHelpLastError()
{
    return t_lastError;
}

} // namespace gd::desktop
