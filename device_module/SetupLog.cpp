/*
 * Appends a line to the device log by reading any existing log whole into memory, adding the line
 * with CR LF, and writing everything back through a file created afresh.
 */
#include "SetupLog.h"

#include "DeviceOS.h"

namespace gd::setup {

namespace {
constexpr const char16_t* kLogPath = u"\\log.txt";
} // namespace

void AppendSetupLog(const std::string& line)
{
    std::string text;
    HANDLE in = CreateFileW(kLogPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (in != INVALID_HANDLE_VALUE) {
        char block[4096];
        DWORD read = 0;
        // A failed or zero-byte read ends the loop, and whatever was read until then is kept.
        while (ReadFile(in, block, sizeof block, &read, nullptr) && read > 0)
            text.append(block, read);
        CloseHandle(in);
    }
    text += line + "\r\n";
    HANDLE out = CreateFileW(kLogPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(out);
}

} // namespace gd::setup
