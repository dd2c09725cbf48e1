#include "DeviceRoot.h"

namespace gd::emu {

namespace {

QString Name(const char16_t* devicePath)
{
    return QString::fromUtf16(devicePath);
}

} // namespace

bool PrepareDeviceRoot(const device::DeviceFileSystem& files, const EmulatorOptions& options, QString& message)
{
    for (const char16_t* folder : kStandardFolders) {
        const DWORD error = files.CreateDirectory(folder);
        if (error != 0 && error != ERROR_ALREADY_EXISTS) {
            message = QStringLiteral("cannot make the device folder %1: %2").arg(Name(folder)).arg(error);
            return false;
        }
    }
    if (options.phoneEdition) {
        const char16_t* phoneLibrary = u"\\Windows\\Phone.dll";
        DWORD attributes = 0;
        desktop::UniqueFd fd;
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

} // namespace gd::emu
