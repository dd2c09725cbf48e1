// ceemu: an emulated Windows CE device for the device link (see EmulatorOptions.h for the
// command line, ControlChannel.h for the control commands, RapiServer.h for the link).

#include "ControlChannel.h"
#include "DeviceEnvironment.h"
#include "DeviceFileSystem.h"
#include "DeviceRoot.h"
#include "DeviceState.h"
#include "EmulatorOptions.h"
#include "EmulatorScreen.h"
#include "ModuleHost.h"
#include "OpenFiles.h"
#include "RapiHandlers.h"
#include "RapiServer.h"
#include "ScreenWindow.h"
#include "StartupPrograms.h"

#include <QFile>
#include <QGuiApplication>
#include <QMetaObject>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <memory>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace gd::emu;

namespace {

// The emulator's private run-time folder (framebuffer, control socket); never in the device root.
// It goes under TMPDIR unless the control socket's path would not fit a socket address there
// (about 107 bytes), in which case /tmp serves; the folder is ours alone (mkdtemp, mode 0700)
// wherever it is.
std::string MakeRuntimeFolder()
{
    const char* tmpdir = std::getenv("TMPDIR");
    std::string base = tmpdir && *tmpdir ? tmpdir : "/tmp";
    const std::string longest = "/ceemu-XXXXXX/control";
    if (base.size() + longest.size() >= sizeof(sockaddr_un::sun_path))
        base = "/tmp";
    std::string pattern = base + "/ceemu-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return {};
    return pattern;
}

// Every link may hold RapiSession::kMaxHandles files at once: room for all of them (and the
// emulator's own descriptors) where the hard limit allows.
void RaiseDescriptorLimit()
{
    constexpr rlim_t wanted = RapiServer::kMaxLinks * (RapiSession::kMaxHandles + 1) + 1024;
    rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < wanted) {
        files.rlim_cur = std::min(wanted, files.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

void RemoveRuntimeFolder(const std::string& runtime, const std::string& framebuffer, const std::string& control)
{
    ::unlink(framebuffer.c_str());
    ::unlink(control.c_str());
    ::rmdir(runtime.c_str());
}

bool HasDisplay()
{
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

// SIGTERM and SIGINT end the emulator the way "quit" does: goodbye on every link, run-time
// folder removed. The handler only writes to a pipe; a thread turns that into the quit.
int g_signalPipe[2] = { -1, -1 };

void OnTerminate(int)
{
    const char byte = 1;
    (void)!::write(g_signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv)
{
    EmulatorOptions options;
    QString message;
    {
        // Options are parsed before Qt starts so that --help and errors need no display.
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        EmulatorCommand command = EmulatorCommand::Run;
        if (!ParseOptions(arguments, options, command, message)) {
            std::fprintf(
                stderr, "ceemu: %s\n%s", message.toLocal8Bit().constData(), UsageText().toLocal8Bit().constData());
            return 2;
        }
        if (command != EmulatorCommand::Run) {
            const QString text = command == EmulatorCommand::ShowHelp ? HelpText() : VersionText();
            std::fputs(text.toLocal8Bit().constData(), stdout);
            return 0;
        }
    }
    if (options.exitWithParent) {
        const pid_t parent = ::getppid();
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            return 1;
    }
    if (!options.window || !HasDisplay())
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!options.window)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::signal(SIGPIPE, SIG_IGN);
    RaiseDescriptorLimit();
    // Remote-call answers are a few hundred KiB each; keeping such blocks in the heap instead
    // of mapping fresh pages for every one saves their page faults on each call.
    ::mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
    const std::string runtime = MakeRuntimeFolder();
    if (runtime.empty()) {
        std::fprintf(stderr, "ceemu: cannot make a run-time folder\n");
        return 1;
    }
    if (!std::getenv("XDG_RUNTIME_DIR"))
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    QGuiApplication app(argc, argv);
    const std::string framebufferPath = runtime + "/screen";
    const std::string privateControl = runtime + "/control";

    DeviceState state(options);
    ::setenv(gd::device::kEnvRoot, options.root.toLocal8Bit().constData(), 1);
    ::setenv(gd::device::kEnvRegistry, options.registry.toLocal8Bit().constData(), 1);
    ::setenv(gd::device::kEnvScreen, framebufferPath.c_str(), 1);
    ::setenv(gd::device::kEnvControl, privateControl.c_str(), 1);
    ::setenv(gd::device::kEnvType, state.DeviceType().toLatin1().constData(), 1);
    const std::string os = std::to_string(options.osMajor) + '.' + std::to_string(options.osMinor) + '.'
        + std::to_string(options.osBuild);
    ::setenv(gd::device::kEnvOs, os.c_str(), 1);
    if (!std::getenv(gd::device::kEnvPeer))
        ::setenv(gd::device::kEnvPeer, "127.0.0.1", 1);
    // The device's system library (the device OS subset) lies beside the emulator: device
    // programs, wherever the device root keeps them, load it from there.
    {
        const QByteArray folder = QFile::encodeName(QCoreApplication::applicationDirPath());
        const char* paths = std::getenv("LD_LIBRARY_PATH");
        ::setenv("LD_LIBRARY_PATH", (paths && *paths ? folder + ':' + paths : folder).constData(), 1);
    }

    int exitCode = 0;
    {
        gd::device::DeviceFileSystem files(options.root.toStdString());
        OpenFiles opens(files);
        ModuleHost modules(state, files, opens);
        RapiServer server(state, files, opens, modules);
        EmulatorScreen screen(options.width, options.height, options.picture, options.idle);
        ControlChannel control(
            state, files, server, screen, [&app] { QMetaObject::invokeMethod(&app, "quit", Qt::QueuedConnection); });
        std::unique_ptr<ScreenWindow> window;
        if (!files.Valid()) {
            std::fprintf(stderr, "ceemu: cannot open the device root %s\n", options.root.toLocal8Bit().constData());
            exitCode = 1;
        } else if (!PrepareDeviceRoot(files, options, message) || !PrepareDeviceRegistry(options, message)
            || !screen.Start(framebufferPath, message) || !server.Start(message)
            || !control.Listen(QString::fromStdString(privateControl), message)
            || (!options.control.isEmpty() && options.control != "-" && !control.Listen(options.control, message))) {
            std::fprintf(stderr, "ceemu: %s\n", message.toLocal8Bit().constData());
            exitCode = 1;
        } else {
            if (options.control == "-")
                control.ReadStandardInput();
            for (const QString& failure : RunStartupPrograms(state, files))
                std::fprintf(stderr, "ceemu: start-up folder: %s\n", failure.toLocal8Bit().constData());
            if (options.window) {
                window = std::make_unique<ScreenWindow>(screen);
                window->show();
            }
            if (::pipe2(g_signalPipe, O_CLOEXEC) == 0) {
                std::thread([&app] {
                    char byte = 0;
                    if (::read(g_signalPipe[0], &byte, 1) == 1)
                        QMetaObject::invokeMethod(&app, "quit", Qt::QueuedConnection);
                }).detach();
                std::signal(SIGTERM, OnTerminate);
                std::signal(SIGINT, OnTerminate);
            }
            std::printf("ceemu: listening on %s:%u\n", options.listenHost.c_str(), unsigned { server.Port() });
            std::printf("ceemu: control %s\n",
                (options.control.isEmpty() || options.control == "-" ? QString::fromStdString(privateControl)
                                                                     : options.control)
                    .toLocal8Bit()
                    .constData());
            std::printf("ceemu: screen %s\n", framebufferPath.c_str());
            std::printf("ceemu: device control %s\n", privateControl.c_str());
            std::fflush(stdout);
            app.exec();
        }
        const bool linksEnded = server.Shutdown();
        control.Stop();
        screen.Stop();
        state.EndProcesses();
        if (!linksEnded) {
            // A link thread is stuck in a device call and still uses the server: the process
            // ends here, without destroying what that thread may touch.
            RemoveRuntimeFolder(runtime, framebufferPath, privateControl);
            std::fflush(nullptr);
            std::_Exit(exitCode);
        }
    }
    RemoveRuntimeFolder(runtime, framebufferPath, privateControl);
    return exitCode;
}
