/*
 * Gets the host folder and the registry hive ready before the device runs. PrepareDeviceRoot asks
 * the device file system to make each standard folder in the order of kStandardFolders, then, for
 * a phone edition, makes the phone library when its attributes cannot be read.
 * PrepareDeviceRegistry moves a registry file left at the root's top to the hive path while no
 * hive exists, then makes an empty hive if there is still none. Both stop at the first error and
 * report it through `message`.
 */
#include "DeviceRoot.h"

#include "HiveFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace gd::emu {

namespace {

// Device paths are UTF-16 literals; this turns one into a QString for the error messages.
QString Name(const char16_t* devicePath)
{
    return QString::fromUtf16(devicePath);
}

} // namespace

bool PrepareDeviceRoot(const device::DeviceFileSystem& files, const EmulatorOptions& options, QString& message)
{
    for (const char16_t* folder : kStandardFolders) {
        const DWORD error = files.CreateDirectory(folder);
        // An existing folder is not an error, so a root from an earlier run passes unchanged; any
        // other nonzero code ends the loop and leaves the later folders unmade.
        if (error != 0 && error != ERROR_ALREADY_EXISTS) {
            message = QStringLiteral("cannot make the device folder %1: %2").arg(Name(folder)).arg(error);
            return false;
        }
    }
    if (options.phoneEdition) {
        const char16_t* phoneLibrary = u"\\Windows\\Phone.dll";
        DWORD attributes = 0;
        desktop::UniqueFd fd;
        // The file is opened only when GetAttributes fails; OPEN_ALWAYS makes it when missing and
        // keeps one that exists, and nothing is written to it.
        const DWORD error = files.GetAttributes(phoneLibrary, attributes) == 0
            ? 0
            : files.OpenFile(phoneLibrary, GENERIC_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, fd);
        if (error != 0) {
            message = QStringLiteral("cannot make the device file %1: %2").arg(Name(phoneLibrary)).arg(error);
            return false;
        }
    }
    return true;
}

bool PrepareDeviceRegistry(const EmulatorOptions& options, QString& message)
{
    const QString hive = options.registry;
    const QFileInfo earlier(options.root + '/' + QLatin1String(kRootRegistryFileName));
    // Only a regular file that is not a symbolic link is moved, and only while no hive exists, so
    // an existing hive is not replaced.
    if (!QFileInfo::exists(hive) && earlier.isFile() && !earlier.isSymLink()) {
        const QByteArray from = QFile::encodeName(earlier.filePath());
        const QByteArray to = QFile::encodeName(hive);
        // Another file system: a copy, then the root's file goes.
        const bool moved = ::rename(from.constData(), to.constData()) == 0
            || (errno == EXDEV && QFile::copy(earlier.filePath(), hive) && QFile::remove(earlier.filePath()));
        // Reached when rename fails for a reason other than EXDEV, or when the copy or the removal
        // fails.
        if (!moved) {
            message = QStringLiteral("cannot move the device registry %1 to %2").arg(earlier.filePath(), hive);
            return false;
        }
        std::fprintf(stderr, "ceemu: the device registry moved from %s to %s\n", from.constData(), to.constData());
    }
    // Reached both after a move and when nothing was moved; an existing hive is left as it is.
    if (QFileInfo::exists(hive))
        return true;
    // An Update whose callback changes nothing is used to get the hive file made; a nonzero result
    // is read as an errno value for strerror.
    if (const int error = desktop::HiveFile(hive).Update([](desktop::RegHive&) {}); error != 0) {
        message = QStringLiteral("cannot make the device registry %1: %2")
                      .arg(hive, QString::fromLocal8Bit(std::strerror(error)));
        return false;
    }
    return true;
}

} // namespace gd::emu
