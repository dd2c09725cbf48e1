// The emulated device's installer, "\Windows\wceload.exe" (built as ceemu-wceload beside ceemu,
// which runs it for that device path: ProgramLauncher.h). Command line: "<cabinet> [/silent]"
// with the cabinet's device path (quoted when it holds spaces); it always works silently.
//
// It reads the cabinet from the device file system, unpacks it with libgcab into a private
// temporary folder and follows the package's manifest (resources/CabPackage.cmake describes
// it): the setup routine's Install_Init runs first, then every "file" entry is copied into its
// device folder (made when missing; with keep-newer a device file newer than the cabinet's copy
// stays), every "shortcut" written (DeviceShortcut.h), and last Install_Exit runs with the counts
// of what failed. Installed files carry the cabinet's time; programs (".exe") are executable.
// Exit code 0 when the package is installed, 1 when the cabinet or the manifest cannot be used
// (nothing is copied then), 2 for a bad command line.

#include "DeviceEnvironment.h"
#include "DeviceFileSystem.h"
#include "DeviceShortcut.h"
#include "PackageManifest.h"
#include "SetupEntryPoints.h"

// After WinTypes.h, whose TRUE and FALSE glib would otherwise turn into macros first; Qt's
// keywords are off for this program, since glib names a member "signals".
#include <libgcab.h>

#include <QString>
#include <QStringList>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using gd::device::DeviceFileSystem;
using gd::emu::ManifestEntry;

int Fail(const std::string& why)
{
    std::fprintf(stderr, "wceload: %s\n", why.c_str());
    return 1;
}

std::u16string Device(const QString& path)
{
    return path.toStdU16String();
}

// The cabinet's device path: the first word of the command line that is no option.
QString CabinetPath(const QString& commandLine)
{
    QString text = commandLine.trimmed();
    while (!text.isEmpty()) {
        QString word;
        if (text.startsWith('"')) {
            const qsizetype end = text.indexOf('"', 1);
            word = text.mid(1, end < 0 ? -1 : end - 1);
            text = end < 0 ? QString() : text.mid(end + 1).trimmed();
        } else {
            const qsizetype end = text.indexOf(' ');
            word = text.left(end);
            text = end < 0 ? QString() : text.mid(end + 1).trimmed();
        }
        if (!word.startsWith('/'))
            return word;
    }
    return {};
}

bool ReadDeviceFile(const DeviceFileSystem& files, const QString& path, std::string& data)
{
    gd::desktop::UniqueFd fd;
    if (files.OpenFile(Device(path), GENERIC_READ, OPEN_EXISTING, 0, fd) != 0)
        return false;
    char block[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), block, sizeof block);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        data.append(block, static_cast<std::size_t>(n));
    }
}

// Writes the file; a program (".exe") becomes executable, as every program on the device is.
bool WriteDeviceFile(const DeviceFileSystem& files, const QString& path, const std::string& data, const timespec* time)
{
    gd::desktop::UniqueFd fd;
    if (files.OpenFile(Device(path), GENERIC_WRITE, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, fd) != 0)
        return false;
    if (path.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) && ::fchmod(fd.get(), 0755) != 0)
        return false;
    for (std::size_t done = 0; done < data.size();) {
        const ssize_t n = ::write(fd.get(), data.data() + done, data.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    if (time) {
        const timespec times[2] = { *time, *time };
        ::futimens(fd.get(), times);
    }
    return true;
}

// Makes every folder of a device path that is missing.
bool MakeFolders(const DeviceFileSystem& files, const QString& folder)
{
    QString path;
    for (const QString& part : folder.split('\\', Qt::SkipEmptyParts)) {
        path += '\\' + part;
        const DWORD error = files.CreateDirectory(Device(path));
        if (error != 0 && error != ERROR_ALREADY_EXISTS)
            return false;
    }
    return true;
}

// True when the device file exists and is newer than the cabinet's copy.
bool DeviceFileIsNewer(const DeviceFileSystem& files, const QString& path, const timespec& cabTime)
{
    DeviceFileSystem::Resolved resolved;
    if (files.Resolve(Device(path), resolved) != 0 || !resolved.exists)
        return false;
    struct stat st { };
    if (::fstatat(resolved.dir.get(), resolved.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return st.st_mtim.tv_sec > cabTime.tv_sec
        || (st.st_mtim.tv_sec == cabTime.tv_sec && st.st_mtim.tv_nsec > cabTime.tv_nsec);
}

// The time of every file in the cabinet, by name.
std::map<QString, timespec> CabinetTimes(GCabCabinet* cabinet)
{
    std::map<QString, timespec> times;
    GPtrArray* folders = gcab_cabinet_get_folders(cabinet);
    for (guint i = 0; folders && i < folders->len; ++i) {
        GSList* list = gcab_folder_get_files(static_cast<GCabFolder*>(g_ptr_array_index(folders, i)));
        for (GSList* item = list; item; item = item->next) {
            auto* file = static_cast<GCabFile*>(item->data);
            timespec time { 0, 0 };
            if (GDateTime* date = gcab_file_get_date_time(file)) {
                time.tv_sec = g_date_time_to_unix(date);
                g_date_time_unref(date);
            }
            times[QString::fromUtf8(gcab_file_get_name(file))] = time;
        }
        g_slist_free(list);
    }
    return times;
}

class TemporaryFolder {
public:
    TemporaryFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/wceload-XXXXXX";
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

bool Unpack(const std::string& data, const std::string& folder, std::map<QString, timespec>& times)
{
    GError* error = nullptr;
    GCabCabinet* cabinet = gcab_cabinet_new();
    GInputStream* input = g_memory_input_stream_new_from_data(data.data(), static_cast<gssize>(data.size()), nullptr);
    GFile* target = g_file_new_for_path(folder.c_str());
    bool ok = gcab_cabinet_load(cabinet, input, nullptr, &error)
        && gcab_cabinet_extract_simple(cabinet, target, nullptr, nullptr, nullptr, &error);
    if (ok)
        times = CabinetTimes(cabinet);
    else
        std::fprintf(stderr, "wceload: %s\n", error ? error->message : "the cabinet does not unpack");
    g_clear_error(&error);
    g_object_unref(target);
    g_object_unref(input);
    g_object_unref(cabinet);
    return ok;
}

bool ReadManifest(const std::string& folder, std::vector<ManifestEntry>& entries)
{
    std::FILE* file = std::fopen((folder + '/' + gd::emu::kManifestName).c_str(), "rb");
    if (!file)
        return false;
    QByteArray text;
    char block[4096];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;)
        text.append(block, static_cast<qsizetype>(n));
    std::fclose(file);
    return gd::emu::ParseManifest(text, entries);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const QString cabPath = CabinetPath(QString::fromLocal8Bit(argv[1]));
    if (cabPath.isEmpty())
        return 2;
    const char* root = std::getenv(gd::device::kEnvRoot);
    const DeviceFileSystem files(root ? root : "/nonexistent");
    if (!files.Valid())
        return Fail("no device root");

    std::string cabinet;
    if (!ReadDeviceFile(files, cabPath, cabinet))
        return Fail("cannot read " + cabPath.toStdString());
    const TemporaryFolder temporary;
    std::map<QString, timespec> times;
    std::vector<ManifestEntry> entries;
    if (temporary.Path().empty() || !Unpack(cabinet, temporary.Path(), times))
        return Fail("cannot unpack " + cabPath.toStdString());
    if (!ReadManifest(temporary.Path(), entries))
        return Fail("the package has no usable manifest");

    InstallInitFn installInit = nullptr;
    InstallExitFn installExit = nullptr;
    QString installDir;
    for (const ManifestEntry& e : entries) {
        if (e.fields[0] == "file" && installDir.isEmpty())
            installDir = e.fields[2];
        if (e.fields[0] != "setup")
            continue;
        const std::string library = temporary.Path() + '/' + e.fields[1].toStdString();
        void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return Fail(std::string("the setup routine does not load: ") + ::dlerror());
        installInit = reinterpret_cast<InstallInitFn>(::dlsym(handle, "Install_Init"));
        installExit = reinterpret_cast<InstallExitFn>(::dlsym(handle, "Install_Exit"));
    }
    const std::u16string dir = Device(installDir);
    if (installInit && installInit(nullptr, TRUE, FALSE, dir.c_str()) != kSetupContinue)
        return Fail("the setup routine refused the installation");

    WORD failedDirs = 0, failedFiles = 0, failedShortcuts = 0;
    for (const ManifestEntry& e : entries) {
        if (e.fields[0] == "file") {
            const QString target = e.fields[2] + '\\' + e.fields[1];
            const timespec time = times[e.fields[1]];
            if (!MakeFolders(files, e.fields[2])) {
                ++failedDirs;
                continue;
            }
            if (e.fields.size() == 4 && DeviceFileIsNewer(files, target, time))
                continue;
            std::filesystem::path source = std::filesystem::path(temporary.Path()) / e.fields[1].toStdString();
            std::FILE* in = std::fopen(source.c_str(), "rb");
            std::string data;
            char block[65536];
            for (std::size_t n; in && (n = std::fread(block, 1, sizeof block, in)) > 0;)
                data.append(block, n);
            if (!in || !WriteDeviceFile(files, target, data, &time))
                ++failedFiles;
            if (in)
                std::fclose(in);
        } else if (e.fields[0] == "shortcut") {
            const QString lnk = e.fields[1];
            if (!MakeFolders(files, lnk.left(lnk.lastIndexOf('\\')))
                || !WriteDeviceFile(files, lnk, gd::emu::ShortcutText(e.fields[2]).toStdString(), nullptr))
                ++failedShortcuts;
        }
    }
    if (installExit
        && installExit(nullptr, dir.c_str(), failedDirs, failedFiles, 0, 0, failedShortcuts) != kSetupContinue)
        return Fail("the setup routine undid the installation");
    return failedDirs || failedFiles || failedShortcuts ? Fail("some files were not installed") : 0;
}
