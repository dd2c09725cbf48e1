// The process snapshot, taken from the emulator's process list, and program starts, which the
// emulator carries out ("start" on its control channel), for device code.

#include "DeviceControl.h"
#include "DeviceKernel.h"

#include <QString>
#include <QStringList>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace gd::device::kernel;

namespace {

// Holds the pid and name pairs parsed once at creation; next is the index of the entry the next
// NextProcess call returns.
struct SnapshotObject final : KernelObject {
    std::vector<std::pair<DWORD, QString>> processes;
    std::size_t next = 0;
};

// Shared by Process32FirstW and Process32NextW; first rewinds the cursor. Entries come in the
// emulator's order; after the last one, every call fails with ERROR_NO_MORE_ITEMS until first
// rewinds.
BOOL NextProcess(HANDLE handle, PROCESSENTRY32W* entry, bool first)
{
    SnapshotObject* snapshot = Lookup<SnapshotObject>(handle);
    // An unknown handle gives ERROR_INVALID_HANDLE; a null entry or a dwSize smaller than the
    // structure gives ERROR_INVALID_PARAMETER.
    if (!snapshot || !entry || entry->dwSize < sizeof(PROCESSENTRY32W))
        return Fail(snapshot ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    if (first)
        snapshot->next = 0;
    if (snapshot->next >= snapshot->processes.size())
        return Fail(ERROR_NO_MORE_ITEMS);
    const auto& [pid, name] = snapshot->processes[snapshot->next++];
    // Zero-filled so unset fields read 0 and the copied name needs no explicit terminator.
    PROCESSENTRY32W e {};
    e.dwSize = sizeof e;
    e.th32ProcessID = pid;
    e.cntThreads = 1;
    // At most 259 UTF-16 units, so the last of the 260 slots stays zero as the terminator.
    const std::u16string exe = name.left(259).toStdU16String();
    std::memcpy(e.szExeFile, exe.data(), exe.size() * sizeof(WCHAR));
    *entry = e;
    return TRUE;
}

} // namespace

// Only process snapshots; the process id argument is ignored. The emulator answers "ok" and
// space-separated "PID:NAME" items, e.g. "ok 12:shell.exe 40:app.exe" gives (12, shell.exe) then
// (40, app.exe).
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD)
{
    if (!(flags & TH32CS_SNAPPROCESS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::string answer = gd::device::ControlCommand("ps");
    if (answer.rfind("ok", 0) != 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY); // what a device says when it cannot take a snapshot
        return INVALID_HANDLE_VALUE;
    }
    auto* snapshot = new SnapshotObject;
    for (const QString& item : QString::fromStdString(answer.substr(2)).split(' ', Qt::SkipEmptyParts)) {
        const qsizetype colon = item.indexOf(':');
        // Items without a colon, or starting with one, are skipped; the name keeps any later
        // colons, and a non-numeric pid becomes 0.
        if (colon > 0)
            snapshot->processes.emplace_back(item.left(colon).toUInt(), item.mid(colon + 1));
    }
    return Register(snapshot);
}

BOOL Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry)
{
    return NextProcess(snapshot, entry, true);
}
BOOL Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry)
{
    return NextProcess(snapshot, entry, false);
}
BOOL CloseToolhelp32Snapshot(HANDLE snapshot)
{
    return CloseHandle(snapshot);
}

BOOL CreateProcessW(LPCWSTR imageName, LPCWSTR commandLine, void*, void*, BOOL, DWORD, LPVOID, LPWSTR, void*,
    PROCESS_INFORMATION* processInfo)
{
    if (!imageName || !*imageName)
        return Fail(ERROR_INVALID_PARAMETER);
    // The image and the command line each go through ControlWord as one word of the start command.
    std::string command = "start " + gd::device::ControlWord(QString::fromStdU16String(imageName));
    if (commandLine && *commandLine)
        command += ' ' + gd::device::ControlWord(QString::fromStdU16String(commandLine));
    // "ok PID", or "error NUMBER why" with the Win32 error of the start.
    const std::string answer = gd::device::ControlCommand(command);
    // An answer "error 2 why" yields 2 from offset 6. Any other answer, a missing number or 0
    // gives ERROR_NOT_CONNECTED.
    if (answer.rfind("ok ", 0) != 0) {
        const char* number = answer.rfind("error ", 0) == 0 ? answer.c_str() + 6 : "";
        char* end = nullptr;
        const unsigned long error = std::strtoul(number, &end, 10);
        return Fail(end != number && error != 0 ? static_cast<DWORD>(error) : ERROR_NOT_CONNECTED);
    }
    const auto pid = static_cast<DWORD>(std::strtoul(answer.c_str() + 3, nullptr, 10));
    // No handles are returned; the pid fills both id fields.
    if (processInfo)
        *processInfo = PROCESS_INFORMATION { nullptr, nullptr, pid, pid };
    return TRUE;
}
