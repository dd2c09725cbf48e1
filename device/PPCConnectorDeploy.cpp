// Putting the capture module on a Pocket PC: the processor's build from the program's BINARY
// resources, written to the private temporary folder and copied to the device.

#include "PPCConnector.h"

#include "BinaryResources.h"
#include "Folders.h"
#include "LogStream.h"
#include "RemoteCallError.h"

#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Paths of the original platform's fixed buffers: longer ones fail instead of being cut.
constexpr qsizetype kMaxPathChars = 259;
// Logged as the error both for a path longer than kMaxPathChars and for a module name that is not
// a plain file name, in place of an errno value.
constexpr std::uint32_t kErrorBadName = 206; // ERROR_FILENAME_EXCED_RANGE

// A name of a file in a folder: not empty, no folder part, not "." or "..".
bool IsPlainFileName(const QString& name)
{
    // For example "x.dll" passes, while "", "a/x.dll", "." and ".." fail, so a name can never
    // climb out of or replace the folder it is joined to.
    return !name.isEmpty() && !name.contains('/') && name != QLatin1String(".") && name != QLatin1String("..");
}

// A processor's log name and the BINARY resource holding its build of the module; a resource of 0
// means there is none to deploy.
struct ProcessorClass {
    const char* name;
    int resource;
};

// ClassifyProcessor returns positions in this table by number, so entries must not be reordered;
// the three MIPS levels share one resource.
constexpr ProcessorClass kProcessors[] = {
    { "ARMV4", gd::resources::IDR_CAPTURE_ARMV4 },
    { "ARMV4I", gd::resources::IDR_CAPTURE_ARMV4I },
    { "MIPS R3000", gd::resources::IDR_CAPTURE_MIPS },
    { "MIPS R4000", gd::resources::IDR_CAPTURE_MIPS },
    { "MIPS R5000", gd::resources::IDR_CAPTURE_MIPS },
    { "SH3", gd::resources::IDR_CAPTURE_SH3 },
    { "SH4", gd::resources::IDR_CAPTURE_SH4 },
    { "x86", gd::resources::IDR_CAPTURE_X86 },
    { "Unknown processor", 0 },
};
// The position of the last entry, "Unknown processor"; ModuleResourceForProcessor also uses it as
// the upper bound of valid indices.
constexpr int kUnknownProcessor = 8;

// Maps the device's architecture and level to a table index, for example MIPS level 4 gives 2 + (4
// - 3) = 3, "MIPS R4000". bKnownArchitecture turns false only outside the four architectures; a
// known architecture with an unmatched level still yields index 8 with the flag left true.
int ClassifyProcessor(WORD architecture, WORD level, bool& bKnownArchitecture)
{
    bKnownArchitecture = true;
    switch (architecture) {
    case PROCESSOR_ARCHITECTURE_ARM:
        // ARM level 4 is ARMV4; levels 5 to 7 all take the ARMV4I build.
        if (level == 4)
            return 0;
        if (level >= 5 && level <= 7)
            return 1;
        return kUnknownProcessor;
    case PROCESSOR_ARCHITECTURE_MIPS:
        if (level >= 3 && level <= 5)
            return 2 + (level - 3);
        return kUnknownProcessor;
    case PROCESSOR_ARCHITECTURE_SHX:
        if (level == 3)
            return 5;
        if (level == 4)
            return 6;
        return kUnknownProcessor;
    case PROCESSOR_ARCHITECTURE_INTEL:
        return 7;
    default:
        bKnownArchitecture = false;
        return kUnknownProcessor;
    }
}

} // namespace

// The index is always in 0..8, so it indexes kProcessors directly; unknown levels are logged only
// by their table name.
int CPPCConnector::GetProcessorType()
{
    SYSTEM_INFO info {};
    m_RapiDll.CeGetSystemInfo(&info);
    bool bKnown = true;
    const int index = ClassifyProcessor(info.wProcessorArchitecture, info.wProcessorLevel, bKnown);
    if (!bKnown) {
        LogAt(1) << "Unknown processor architecture: " << static_cast<std::uint32_t>(info.wProcessorArchitecture)
                 << "  Level: " << static_cast<std::uint32_t>(info.wProcessorLevel);
    }
    LogAt(3) << kProcessors[index].name;
    return index;
}

// Out-of-range indices such as -1 or 9 give 0, the same as the unknown entry, so callers test a
// single value.
int CPPCConnector::ModuleResourceForProcessor(int nProcessorIndex)
{
    if (nProcessorIndex < 0 || nProcessorIndex > kUnknownProcessor)
        return 0;
    return kProcessors[nProcessorIndex].resource;
}

bool CPPCConnector::Extract(int nID)
{
    bool bResult = false;
    const CLogScope trace("CPPCConnector::Extract", bResult);
    // m_localModulePath is set only once the folder exists and the name passed its check;
    // UploadCaptureDLL logs and uploads it afterwards.
    const QString folder = SessionFolder();
    if (folder.isEmpty()) {
        LogAt(1) << "Failed to get temp path - this can't happen ;-)";
    } else if (!IsPlainFileName(m_strModuleName)) {
        // The module name comes from the settings: it must name a file in the folder itself.
        LogAt(1) << "Failed to create file: " << folder + m_strModuleName << " Error: " << kErrorBadName;
    } else {
        m_localModulePath = folder + m_strModuleName;
        bResult = WriteResourceToFile(nID, m_localModulePath);
    }
    return bResult;
}

QString CPPCConnector::SessionFolder()
{
    if (m_sessionFolder.isEmpty()) {
        const QString base = gd::desktop::PrivateTempFolder();
        // mkdtemp replaces the XXXXXX with a unique suffix and creates the folder; on failure
        // m_sessionFolder stays empty, so the next call tries again.
        QByteArray pattern = QFile::encodeName(base + QStringLiteral("session-XXXXXX"));
        if (!base.isEmpty() && ::mkdtemp(pattern.data()) != nullptr)
            m_sessionFolder = QFile::decodeName(pattern) + '/';
    }
    return m_sessionFolder;
}

bool CPPCConnector::WriteResourceToFile(int nID, const QString& strPath)
{
    // A null pointer means the resource was not found; a found but empty resource still produces
    // an empty file.
    const QByteArrayView data = gd::resources::FindBinaryResource("BINARY", nID);
    if (data.data() == nullptr) {
        LogAt(1) << "Couldn't find DLL resource: " << static_cast<std::uint32_t>(1814); // ERROR_RESOURCE_NAME_NOT_FOUND
        return false;
    }
    // The file written is checked, whatever resource it holds (the module, a package).
    if (strPath.size() > kMaxPathChars || !IsPlainFileName(strPath.mid(strPath.lastIndexOf('/') + 1))) {
        LogAt(1) << "Failed to create file: " << strPath << " Error: " << kErrorBadName;
        return false;
    }
    // The temporary folder is private, but a planted link (symbolic, or a second name of
    // another file) must still never redirect the write: the file is always a new one.
    const int fd = gd::desktop::CreateFreshFile(strPath, 0600);
    if (fd < 0) {
        // errno is copied before logging, which could change it.
        const int error = errno;
        LogAt(1) << "Failed to create file: " << strPath << " Error: " << static_cast<std::int32_t>(error);
        return false;
    }
    const char* p = data.data();
    qsizetype left = data.size();
    bool ok = true;
    // write may take fewer bytes than asked, so the loop advances until all are written; EINTR is
    // retried, and a return of 0 counts as failure so the loop cannot spin.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<std::size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = errno;
            LogAt(1) << "Failed to write file: " << strPath << " Error: " << static_cast<std::int32_t>(error);
            ok = false;
            break;
        }
        p += n;
        left -= n;
    }
    // A file system may report a failed write-back only when the file is closed.
    if (::close(fd) != 0 && ok) {
        const int error = errno;
        LogAt(1) << "Failed to write file: " << strPath << " Error: " << static_cast<std::int32_t>(error);
        ok = false;
    }
    return ok;
}

bool CPPCConnector::UploadCaptureDLL(int nID)
{
    bool bResult = false;
    const CLogScope trace("CPPCConnector::UploadCaptureDLL", bResult);
    LogAt(3) << "nID: " << static_cast<std::int32_t>(nID);
    // The upload targets m_remoteModulePath as it stands at this call.
    if (Extract(nID)) {
        LogAt(3) << "Local Capture DLL: " << m_localModulePath;
        LogAt(3) << "Remote Capture DLL: " << m_remoteModulePath;
        bResult = UploadFile(m_localModulePath, m_remoteModulePath);
    } else {
        LogAt(1) << "Failed to extract capture DLL";
    }
    return bResult;
}

bool CPPCConnector::UploadFile(const QString& strLocalPath, const QString& strDevicePath)
{
    if (!QFile::exists(strLocalPath)) {
        LogAt(1) << "Local file not found";
        return false;
    }
    const std::u16string devicePath = Wide(strDevicePath);
    // Because of &&, CheckVersion runs only when the device already has a file at that path; if it
    // passes, nothing is written.
    if (m_RapiDll.CeGetFileAttributes(devicePath.c_str()) != INVALID_FILE_ATTRIBUTES && CheckVersion()) {
        LogAt(3) << "File is already on the device";
        return true;
    }
    const int fd = ::open(QFile::encodeName(strLocalPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        LogAt(1) << "Failed to open file locally: " << static_cast<std::int32_t>(error);
        return false;
    }
    // Another session of the program may be writing the same file right now: the device
    // refuses a second writer until the first has closed it.
    const QDeadlineTimer inUse(kModuleInUseWaitMs);
    HANDLE hDevice = INVALID_HANDLE_VALUE;
    DWORD dwError = 0;
    // Only a sharing violation is tried again, 100 ms apart until the 10 s deadline, so roughly a
    // hundred attempts at most; CREATE_ALWAYS replaces any existing file, and both an invalid and
    // a null handle count as failure.
    do {
        hDevice = m_RapiDll.CeCreateFile(devicePath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
            FILE_ATTRIBUTE_NORMAL, nullptr);
        dwError = hDevice == INVALID_HANDLE_VALUE || hDevice == nullptr ? m_RapiDll.CeGetLastError() : 0;
    } while (dwError != 0 && RetryWhileInUse(dwError, inUse));
    if (hDevice == INVALID_HANDLE_VALUE || hDevice == nullptr) {
        LogAt(1) << "Failed to create file on the device: " << RemoteCallErrorText(dwError);
        ::close(fd);
        return false;
    }
    bool ok = true;
    char block[4096];
    // Copies in 4096-byte blocks: a 10000-byte file goes as 4096, 4096 and 1808 bytes, then read
    // returns 0 and ends the loop. A local read error fails without a log line of its own.
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        DWORD written = 0;
        if (!m_RapiDll.CeWriteFile(hDevice, block, static_cast<DWORD>(n), &written, nullptr)) {
            LogAt(1) << "Failed to write file on the device: " << RemoteCallErrorText(m_RapiDll.CeGetLastError());
            ok = false;
            break;
        }
        // A short device write is treated as failure rather than retried with the remainder.
        if (written != static_cast<DWORD>(n)) {
            LogAt(1) << "Failed to write file on the device: " << static_cast<std::uint32_t>(written) << " of "
                     << static_cast<std::int32_t>(n) << " bytes written";
            ok = false;
            break;
        }
    }
    // Reached on every path after the device file was opened, so neither handle leaks.
    m_RapiDll.CeCloseHandle(hDevice);
    ::close(fd);
    if (ok)
        LogAt(3) << "File successfully uploaded";
    return ok;
}

bool CPPCConnector::RetryWhileInUse(DWORD dwError, const QDeadlineTimer& deadline)
{
    // Any other error ends the caller's loop at once; the deadline belongs to the caller, so all
    // retries together stay within kModuleInUseWaitMs plus one sleep.
    if (dwError != ERROR_SHARING_VIOLATION)
        return false;
    if (deadline.hasExpired()) {
        LogAt(1) << "The file on the device stayed in use for " << static_cast<std::int32_t>(kModuleInUseWaitMs / 1000)
                 << " s";
        return false;
    }
    constexpr unsigned long kLookAgainMs = 100;
    QThread::msleep(kLookAgainMs);
    return true;
}
