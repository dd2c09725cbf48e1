#pragma once
// Remote calls: loads a module from the device file system and calls its export with the four
// arguments and a stream. Modules stay loaded between calls, as a device's remote API server
// keeps them; a module whose file was replaced is loaded afresh.
//
// Refusals: a Smartphone refuses every remote call (ERROR_ACCESS_DENIED); a phone edition
// refuses modules without remote-call rights (ERROR_ACCESS_DENIED, see DeviceConfiguration.h).
// A missing module gives ERROR_FILE_NOT_FOUND, one that does not load ERROR_BAD_EXE_FORMAT, a
// missing export ERROR_CALL_NOT_IMPLEMENTED. A failure injected through the control channel
// is answered before anything is loaded. A module file that a link has open for writing (an
// upload, see OpenFiles.h) or that is not a complete shared library is never handed to the
// loader: while an older copy of it is loaded, that copy keeps answering, as a device keeps a
// module it has loaded; without one, the call fails with ERROR_SHARING_VIOLATION while the
// file is open for writing and with ERROR_BAD_EXE_FORMAT otherwise.

#include "DeviceFileSystem.h"
#include "DeviceState.h"
#include "OpenFiles.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace gd::emu {

struct InvokeResult {
    DWORD error = 0;
    HRESULT result = S_OK;
    // The answer: what the function wrote to the stream, or its output buffer, which is sent
    // as it is and freed afterwards.
    std::vector<std::uint8_t> streamed;
    std::unique_ptr<BYTE, void (*)(BYTE*)> buffer { nullptr, [](BYTE* p) { LocalFree(p); } };
    std::size_t bufferSize = 0;
    std::span<const std::uint8_t> Output() const
    {
        return buffer ? std::span<const std::uint8_t>(buffer.get(), bufferSize)
                      : std::span<const std::uint8_t>(streamed);
    }
    void DropOutput()
    {
        streamed.clear();
        buffer.reset();
        bufferSize = 0;
    }
};

class ModuleHost {
public:
    ModuleHost(DeviceState& state, const device::DeviceFileSystem& files, OpenFiles& opens);
    ~ModuleHost();
    ModuleHost(const ModuleHost&) = delete;
    ModuleHost& operator=(const ModuleHost&) = delete;

    InvokeResult Invoke(const std::u16string& modulePath, const std::u16string& function,
        std::vector<std::uint8_t> input, bool streamForm);

private:
    // A loaded module; unloaded when the last call using it has returned.
    struct Loaded {
        void* handle = nullptr;
        unsigned long device = 0;
        unsigned long inode = 0;
        long long mtime = 0;
        ~Loaded();
    };
    // Loads a snapshot of the module under a name never used before: the loader hands back the
    // library it already has for a path it has seen, so loading the replaced file under its own
    // name would keep answering with the old code.
    void* LoadSnapshot(int dirFd, const std::string& leaf);

    DeviceState& m_state;
    const device::DeviceFileSystem& m_files;
    OpenFiles& m_opens;
    std::string m_snapshotFolder; // private, made at the first load, removed with the host
    unsigned long m_nextSnapshot = 0;
    std::mutex m_mutex; // guards m_loaded; calls into modules run outside it
    std::map<std::string, std::shared_ptr<Loaded>> m_loaded;
};

} // namespace gd::emu
