#include "DeviceInstall.h"

#include "Rapi.h"

#include <QFile>
#include <QFileInfo>

namespace gd::appmgr {

namespace {

// Closes the link when the install ends, whichever way.
struct RapiSession {
    ~RapiSession() { CeRapiUninit(); }
};

QString LastError()
{
    return QStringLiteral("error %1").arg(CeGetLastError());
}

bool Upload(QFile& local, const std::u16string& devicePath, QString& error)
{
    HANDLE device = CeCreateFile(
        devicePath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (device == INVALID_HANDLE_VALUE || device == nullptr) {
        error = QStringLiteral("cannot create %1 on the device: %2")
                    .arg(QString::fromStdU16String(devicePath), LastError());
        return false;
    }
    bool ok = true;
    char block[65536];
    for (;;) {
        const qint64 n = local.read(block, sizeof block);
        if (n < 0) {
            error = QStringLiteral("cannot read %1: %2").arg(local.fileName(), local.errorString());
            ok = false;
            break;
        }
        if (n == 0)
            break;
        DWORD written = 0;
        if (!CeWriteFile(device, block, static_cast<DWORD>(n), &written, nullptr) || written != static_cast<DWORD>(n)) {
            error = QStringLiteral("cannot write %1 on the device: %2")
                        .arg(QString::fromStdU16String(devicePath), LastError());
            ok = false;
            break;
        }
    }
    if (!CeCloseHandle(device) && ok) {
        error = QStringLiteral("cannot close %1 on the device: %2")
                    .arg(QString::fromStdU16String(devicePath), LastError());
        ok = false;
    }
    return ok;
}

} // namespace

InstallStep InstallOnDevice(const QString& localCabinet, QString& error)
{
    QFile local(localCabinet);
    if (!local.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(localCabinet, local.errorString());
        return InstallStep::UploadFailed;
    }
    if (FAILED(CeRapiInit())) {
        error = QStringLiteral("no device answers (hr = %1)").arg(CeRapiGetError());
        return InstallStep::NoDevice;
    }
    const RapiSession session;
    const QString devicePath = QString::fromStdU16String(kDeviceFolder) + QFileInfo(localCabinet).fileName();
    if (!Upload(local, devicePath.toStdU16String(), error))
        return InstallStep::UploadFailed;

    const QString quoted = devicePath.contains(' ') ? '"' + devicePath + '"' : devicePath;
    const std::u16string commandLine = (quoted + QStringLiteral(" /silent")).toStdU16String();
    PROCESS_INFORMATION info {};
    if (!CeCreateProcess(
            kInstaller, commandLine.c_str(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info)) {
        error = QStringLiteral("cannot start %1 on the device: %2")
                    .arg(QString::fromStdU16String(kInstaller), LastError());
        return InstallStep::InstallerNotStarted;
    }
    return InstallStep::Started;
}

} // namespace gd::appmgr
