#include "ModuleHost.h"

#include "DeviceConfiguration.h"
#include "RapiStream.h"
#include "RapiWire.h"
#include "UniqueFd.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace gd::emu {

namespace {

// The stream a device function gets: it keeps what the function writes (sent back as the
// answer of a stream-form call); reading gives nothing, as no further input follows.
class CollectingStream final : public IRAPIStream {
public:
    HRESULT QueryInterface(const IID& iid, void** object) override { return QueryRapiStream(this, iid, object); }
    // The server owns the stream for the length of the call; counts are kept for modules that
    // balance AddRef and Release, but the object dies with the call.
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return m_refs > 1 ? --m_refs : 1; }
    HRESULT Read(void*, ULONG, ULONG* read) override
    {
        if (read)
            *read = 0;
        return S_FALSE;
    }
    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override
    {
        if (written)
            *written = 0;
        if (!buffer && count)
            return E_POINTER;
        if (m_data.size() + count > activesync::kMaxFrameBody - 64)
            return E_OUTOFMEMORY;
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        m_data.insert(m_data.end(), bytes, bytes + count);
        if (written)
            *written = count;
        return S_OK;
    }
    std::vector<std::uint8_t> Take() { return std::move(m_data); }

private:
    std::atomic<ULONG> m_refs { 1 };
    std::vector<std::uint8_t> m_data;
};

InvokeResult Failure(DWORD error)
{
    InvokeResult r;
    r.error = error;
    r.result = HRESULT_FROM_WIN32(error);
    return r;
}

std::string FolderPath(int dirFd)
{
    char buffer[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(dirFd);
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

// Whether the file is a whole ELF shared library of this machine's class: its header, program
// headers and every loadable segment lie inside the file. The loader maps segments without
// checking, and touching a mapping past the end of a file kills the process.
bool IsCompleteLibrary(int dirFd, const std::string& name)
{
    desktop::UniqueFd fd(::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st { };
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    Elf64_Ehdr header {};
    if (::pread(fd.get(), &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)
        || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64
        || header.e_type != ET_DYN || header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0
        || header.e_phoff + std::uint64_t { header.e_phnum } * sizeof(Elf64_Phdr) > size)
        return false;
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    const auto bytes = static_cast<ssize_t>(segments.size() * sizeof(Elf64_Phdr));
    if (::pread(fd.get(), segments.data(), static_cast<std::size_t>(bytes), static_cast<off_t>(header.e_phoff))
        != bytes)
        return false;
    for (const Elf64_Phdr& segment : segments)
        if (segment.p_type == PT_LOAD && (segment.p_offset > size || segment.p_filesz > size - segment.p_offset))
            return false;
    return true;
}

} // namespace

ModuleHost::Loaded::~Loaded()
{
    if (handle)
        ::dlclose(handle);
}

ModuleHost::ModuleHost(DeviceState& state, const device::DeviceFileSystem& files, OpenFiles& opens)
    : m_state(state)
    , m_files(files)
    , m_opens(opens)
{
}

ModuleHost::~ModuleHost()
{
    // Modules stay mapped until the process ends: a module may have left threads behind.
    for (auto& [path, loaded] : m_loaded)
        if (loaded)
            loaded->handle = nullptr;
    if (!m_snapshotFolder.empty())
        ::rmdir(m_snapshotFolder.c_str()); // empty: every snapshot is unlinked once loaded
}

void* ModuleHost::LoadSnapshot(int dirFd, const std::string& leaf)
{
    if (m_snapshotFolder.empty()) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/ceemu-modules-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            return nullptr;
        m_snapshotFolder = pattern;
    }
    const gd::desktop::UniqueFd source(::openat(dirFd, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st { };
    if (!source.valid() || ::fstat(source.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    const std::string snapshot = m_snapshotFolder + '/' + std::to_string(++m_nextSnapshot) + '-' + leaf;
    {
        const gd::desktop::UniqueFd target(
            ::open(snapshot.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
        if (!target.valid())
            return nullptr;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(source.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || ::write(target.get(), buffer, static_cast<size_t>(n)) != n) {
                if (n == 0)
                    break;
                ::unlink(snapshot.c_str());
                return nullptr;
            }
        }
    }
    void* handle = ::dlopen(snapshot.c_str(), RTLD_NOW | RTLD_LOCAL);
    ::unlink(snapshot.c_str()); // the mapping keeps the file alive; the name is never reused
    return handle;
}

InvokeResult ModuleHost::Invoke(
    const std::u16string& modulePath, const std::u16string& function, std::vector<std::uint8_t> input, bool streamForm)
{
    if (m_state.Options().smartphone)
        return Failure(ERROR_ACCESS_DENIED);
    const std::string functionName = QString::fromStdU16String(function).toStdString();
    if (DWORD injected = 0; m_state.TakeFailure(functionName, injected))
        return Failure(injected);
    if (functionName.empty())
        return Failure(ERROR_INVALID_PARAMETER);

    device::DeviceFileSystem::Resolved resolved;
    if (const DWORD error = m_files.Resolve(modulePath, resolved); error != 0)
        return Failure(error == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : error);
    if (!resolved.exists || resolved.leaf.empty())
        return Failure(ERROR_FILE_NOT_FOUND);
    if (m_state.Options().phoneEdition) {
        const device::DeviceRegistry registry(m_state.RegistryPath());
        if (!device::ModuleHasRemoteCallRights(registry, QString::fromStdU16String(modulePath)))
            return Failure(ERROR_ACCESS_DENIED);
    }
    // The file is read under the sharing rules: one that a link has open for writing (an
    // upload) is not read until it is closed.
    OpenFiles::Lease reading;
    const bool busy = m_opens.HoldForLoading(modulePath, reading) == ERROR_SHARING_VIOLATION;
    struct stat st { };
    if (::fstatat(resolved.dir.get(), resolved.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return Failure(ERROR_FILE_NOT_FOUND);
    const std::string hostPath = FolderPath(resolved.dir.get()) + '/' + resolved.leaf;

    std::shared_ptr<Loaded> module;
    {
        std::lock_guard lock(m_mutex);
        std::shared_ptr<Loaded>& loaded = m_loaded[hostPath];
        const long long mtime = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        const bool changed
            = !loaded || loaded->device != st.st_dev || loaded->inode != st.st_ino || loaded->mtime != mtime;
        if (changed && !busy && IsCompleteLibrary(resolved.dir.get(), resolved.leaf)) {
            auto fresh = std::make_shared<Loaded>();
            fresh->handle = LoadSnapshot(resolved.dir.get(), resolved.leaf);
            fresh->device = st.st_dev;
            fresh->inode = st.st_ino;
            fresh->mtime = mtime;
            if (!fresh->handle) {
                m_loaded.erase(hostPath);
                return Failure(ERROR_BAD_EXE_FORMAT);
            }
            loaded = std::move(fresh); // the old copy goes when its last call returns
        }
        if (!loaded) {
            m_loaded.erase(hostPath);
            return Failure(busy ? ERROR_SHARING_VIOLATION : ERROR_BAD_EXE_FORMAT);
        }
        module = loaded;
    }
    void* handle = module->handle;
    auto entry = reinterpret_cast<PFN_RapiExtension>(::dlsym(handle, functionName.c_str()));
    if (!entry)
        return Failure(ERROR_CALL_NOT_IMPLEMENTED);

    CollectingStream stream;
    DWORD outputBytes = 0;
    BYTE* output = nullptr;
    InvokeResult r;
    r.result = entry(static_cast<DWORD>(input.size()), input.empty() ? nullptr : input.data(), &outputBytes, &output,
        streamForm ? &stream : nullptr);
    if (streamForm) {
        r.streamed = stream.Take();
        LocalFree(output);
    } else if (output && outputBytes) {
        r.buffer.reset(output);
        r.bufferSize = outputBytes;
    } else {
        LocalFree(output);
    }
    if (FAILED(r.result)) {
        const auto code = static_cast<std::uint32_t>(r.result);
        r.error = (code & 0xFFFF0000u) == 0x80070000u ? (code & 0xFFFFu) : ERROR_GEN_FAILURE;
        r.DropOutput();
    }
    return r;
}

} // namespace gd::emu
