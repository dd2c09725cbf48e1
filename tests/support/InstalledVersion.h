#pragma once
// The version the Pocket PC package's setup routine records on the device (value "Version"
// under HKEY_CURRENT_USER\Software\ZELT\Glimmerdrift), read through the remote API as the
// session reads it; empty when there is none. For tests that link glimmerdrift-device.

#include "RAPIDLL.h"

#include <QString>

inline QString InstalledPackageVersion(CRAPIDLL& rapi)
{
    HKEY key = nullptr;
    if (rapi.CeRegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\ZELT\\Glimmerdrift", 0, 0, &key) != 0)
        return {};
    char16_t buffer[80] = {};
    DWORD size = sizeof buffer - sizeof buffer[0];
    rapi.CeRegQueryValueEx(key, u"Version", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    rapi.CeRegCloseKey(key);
    return QString::fromStdU16String(buffer);
}
