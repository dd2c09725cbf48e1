// The setup routine of the Smartphone package (SetupSP, packed as SetupDLL.dll beside the
// client). Once the package's files are in place it starts the client program, so the phone
// need not be restarted for its start-up shortcut to take effect; before the package is removed
// it runs the client with "-stop", which ends the running instance. A client that does not
// start is noted in the device file "\log.txt"; installation goes on either way.

#include "DeviceOS.h"
#include "SetupEntryPoints.h"
#include "SetupLog.h"

#include <string>

namespace {

constexpr const char16_t* kClientPath = u"\\Program Files\\Glimmerdrift\\GlimmerdriftSP.exe";

void RunClient(const char16_t* commandLine, const char* when)
{
    PROCESS_INFORMATION info {};
    if (!CreateProcessW(kClientPath, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info))
        gd::setup::AppendSetupLog(
            std::string(when) + ": Failed to start the client: " + std::to_string(GetLastError()));
}

} // namespace

GD_SETUP_EXPORT int Install_Init(HWND, BOOL, BOOL, LPCWSTR)
{
    return kSetupContinue;
}

GD_SETUP_EXPORT int Install_Exit(HWND, LPCWSTR, WORD, WORD, WORD, WORD, WORD)
{
    RunClient(nullptr, "Install_Exit()");
    return kSetupContinue;
}

GD_SETUP_EXPORT int Uninstall_Init(HWND, LPCWSTR)
{
    RunClient(u"-stop", "Uninstall_Init()");
    return kSetupContinue;
}

GD_SETUP_EXPORT int Uninstall_Exit(HWND)
{
    return kSetupContinue;
}
