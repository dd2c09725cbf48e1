/*
 * Turns argv into EmulatorOptions and writes the texts for --help and --version. ParseOptions runs
 * QCommandLineParser, returns early for help or version, requires --listen and a non-empty --root,
 * then hands each set option that carries a value to its reader, which fills its fields or writes
 * the message. After that it copies the plain fields, makes root and registry absolute and refuses
 * a registry whose real path lies inside the root. Options left unset keep the defaults of
 * EmulatorOptions.
 */
#include "EmulatorOptions.h"

#include "ControlChannel.h"
#include "Folders.h"
#include "VersionNote.h"
#include "WireSocket.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace gd::emu {
namespace {

// Options named without a value name are flags; the others take one value each.
struct Options {
    QCommandLineOption help { QStringList { "h", "help" } };
    QCommandLineOption version { QStringList { "v", "version" } };
    QCommandLineOption listen { QStringLiteral("listen"), {}, QStringLiteral("HOST:PORT") };
    QCommandLineOption root { QStringLiteral("root"), {}, QStringLiteral("DIR") };
    QCommandLineOption registry { QStringLiteral("registry"), {}, QStringLiteral("FILE") };
    QCommandLineOption type { QStringLiteral("type"), {}, QStringLiteral("TYPE") };
    QCommandLineOption phoneEdition { QStringLiteral("phone-edition") };
    QCommandLineOption os { QStringLiteral("os"), {}, QStringLiteral("MAJOR.MINOR.BUILD") };
    QCommandLineOption cpu { QStringLiteral("cpu"), {}, QStringLiteral("ARCH:LEVEL") };
    QCommandLineOption screen { QStringLiteral("screen"), {}, QStringLiteral("WxH") };
    QCommandLineOption picture { QStringLiteral("picture"), {}, QStringLiteral("FILE") };
    QCommandLineOption idle { QStringLiteral("idle") };
    QCommandLineOption window { QStringLiteral("window") };
    QCommandLineOption control { QStringLiteral("control"), {}, QStringLiteral("PATH") };
    QCommandLineOption exitWithParent { QStringLiteral("exit-with-parent") };

    // The full set handed to the parser; an option missing here would make parse fail as unknown.
    QList<QCommandLineOption> All() const
    {
        return { help, version, listen, root, registry, type, phoneEdition, os, cpu, screen, picture, idle, window,
            control, exitWithParent };
    }
};

// Each reader takes the option's value and says what is wrong with it, if anything.
bool ReadListen(const QString& value, EmulatorOptions& o, QString& message)
{
    activesync::Endpoint endpoint;
    // The endpoint parser decides which HOST:PORT forms pass; only its host and port are kept.
    if (!activesync::ParseEndpoint(value.toStdString(), endpoint)) {
        message = QStringLiteral("--listen wants HOST:PORT, not %1").arg(value);
        return false;
    }
    o.listenHost = endpoint.host;
    o.listenPort = endpoint.port;
    return true;
}

bool ReadType(const QString& value, EmulatorOptions& o, QString& message)
{
    // Case is ignored, so "PocketPC" and "SMARTPHONE" are accepted.
    if (value.compare("pocketpc", Qt::CaseInsensitive) == 0)
        o.smartphone = false;
    else if (value.compare("smartphone", Qt::CaseInsensitive) == 0)
        o.smartphone = true;
    else {
        message = QStringLiteral("--type is pocketpc or smartphone, not %1").arg(value);
        return false;
    }
    return true;
}

bool ReadOs(const QString& value, EmulatorOptions& o, QString& message)
{
    // One to three digits for major and minor and up to six for the build, which may be left out
    // and then is 0: "5.2" gives 5.2.0.
    const auto m = QRegularExpression(R"(^(\d{1,3})\.(\d{1,3})(?:\.(\d{1,6}))?$)").match(value);
    if (!m.hasMatch()) {
        message = QStringLiteral("--os wants MAJOR.MINOR.BUILD, not %1").arg(value);
        return false;
    }
    o.osMajor = m.captured(1).toUInt();
    o.osMinor = m.captured(2).toUInt();
    o.osBuild = m.captured(3).isEmpty() ? 0 : m.captured(3).toUInt();
    return true;
}

bool ReadCpu(const QString& value, EmulatorOptions& o, QString& message)
{
    const auto m = QRegularExpression(R"(^(\d{1,5}):(\d{1,5})$)").match(value);
    // The pattern allows up to 99999, so the 65535 test is what keeps each number inside uint16:
    // "70000:5" is refused.
    if (!m.hasMatch() || m.captured(1).toUInt() > 65535 || m.captured(2).toUInt() > 65535) {
        message = QStringLiteral("--cpu wants ARCH:LEVEL (numbers), not %1").arg(value);
        return false;
    }
    o.cpuArchitecture = static_cast<std::uint16_t>(m.captured(1).toUInt());
    o.cpuLevel = static_cast<std::uint16_t>(m.captured(2).toUInt());
    return true;
}

bool ReadScreen(const QString& value, EmulatorOptions& o, QString& message)
{
    const auto m = QRegularExpression(R"(^(\d{1,4})x(\d{1,4})$)").match(value);
    // A value that does not match becomes 0x0 and fails the range test, so both cases share one
    // message; "10x20" matches but fails on the 10.
    const int w = m.hasMatch() ? m.captured(1).toInt() : 0;
    const int h = m.hasMatch() ? m.captured(2).toInt() : 0;
    if (w < 16 || h < 16 || w > 4096 || h > 4096) {
        message = QStringLiteral("--screen wants WxH between 16 and 4096, not %1").arg(value);
        return false;
    }
    o.width = w;
    o.height = h;
    return true;
}

} // namespace

QString UsageText()
{
    return QStringLiteral("usage: ceemu --listen HOST:PORT --root DIR [--registry FILE] [--type pocketpc|smartphone]\n"
                          "             [--phone-edition] [--os MAJOR.MINOR.BUILD] [--cpu ARCH:LEVEL] [--screen WxH]\n"
                          "             [--picture FILE | --idle] [--window] [--control PATH|-] [--exit-with-parent]\n"
                          "       ceemu --help | --version\n");
}

// The usage lines, then the option text, then the control command list taken from ControlChannel,
// then signals and exit codes.
QString HelpText()
{
    return UsageText()
        + QStringLiteral(
            "\n"
            "An emulated Windows CE device for Glimmerdrift's device link. It serves the remote API\n"
            "on HOST:PORT to desktop programs of the same user, keeps the device's files in DIR and\n"
            "draws its screen ten times a second (a clock, \"Today\" items, a moving block).\n"
            "\n"
            "Options:\n"
            "  --listen HOST:PORT      where desktop programs connect; port 0 picks a free one, and\n"
            "                          the address is printed as \"ceemu: listening on HOST:PORT\"\n"
            "  --root DIR              the folder that stands for the device's \"\\\"; an empty folder\n"
            "                          gets the device's standard folders (\\Windows, \\My Documents, ...)\n"
            "  --registry FILE         the device registry's hive, outside DIR so no file call can\n"
            "                          rewrite it (default DIR.registry.reg, beside the root)\n"
            "  --type pocketpc|smartphone\n"
            "                          the kind of device (default pocketpc)\n"
            "  --phone-edition         a Pocket PC phone edition: remote calls need rights, and\n"
            "                          \\Windows\\Phone.dll exists; reports OS 5.1.1700 unless --os\n"
            "  --os MAJOR.MINOR.BUILD  the Windows CE version it reports (default 4.21.1088)\n"
            "  --cpu ARCH:LEVEL        processor architecture and level (default 5:5, ARM)\n"
            "  --screen WxH            screen size, 16 to 4096 a side (default 240x320)\n"
            "  --picture FILE          show FILE, scaled to the screen, instead of the animation\n"
            "  --idle                  the animation with nothing moving but the clock (an idle device)\n"
            "  --window                show the screen in a window (needs a display)\n"
            "  --control PATH|-        also take control commands on the Unix socket PATH, or on\n"
            "                          standard input (-, answers on standard output)\n"
            "  --exit-with-parent      end when the process that started it ends\n"
            "  -h, --help              show this help and end\n"
            "  -v, --version           show the version and end\n"
            "\n"
            "It prints \"ceemu: control PATH\" (the control socket), \"ceemu: screen PATH\" (the\n"
            "framebuffer file) and \"ceemu: device control PATH\". Control commands, one a line, one\n"
            "answer line each (\"ok ...\" or \"error ...\"):\n")
        + QString::fromStdString(ControlChannel::CommandSummary())
        + QStringLiteral("\n"
                         "SIGTERM and SIGINT end it as \"quit\" does: a goodbye on every link.\n"
                         "Exit codes: 0 ended, 1 could not start, 2 bad command line.\n");
}

// Reads the version note of the running program's own file; when there is none, every part stays
// 0.
QString VersionText()
{
    desktop::FourPartVersion v { 0, 0, 0, 0 };
    if (auto note = desktop::ReadVersionNote(QFile::encodeName(desktop::ProgramFilePath()).toStdString()))
        v = note->fileVersion;
    return QString::asprintf("ceemu %ld.%ld.%ld.%04ld\n", long { v[0] }, long { v[1] }, long { v[2] }, long { v[3] });
}

bool ParseOptions(const QStringList& arguments, EmulatorOptions& o, EmulatorCommand& command, QString& message)
{
    const Options options;
    QCommandLineParser parser;
    parser.addOptions(options.All());
    // Set before any return, so a failed parse still leaves a defined command.
    command = EmulatorCommand::Run;
    if (!parser.parse(arguments)) {
        message = parser.errorText();
        return false;
    }
    // Help is checked before version and before every other test, so "--help" alone needs no
    // --listen or --root, and with both flags help wins.
    if (parser.isSet(options.help)) {
        command = EmulatorCommand::ShowHelp;
        return true;
    }
    if (parser.isSet(options.version)) {
        command = EmulatorCommand::ShowVersion;
        return true;
    }
    if (const QStringList extra = parser.positionalArguments(); !extra.isEmpty()) {
        message = QStringLiteral("unexpected argument %1").arg(extra.first());
        return false;
    }
    // A --root given with an empty value counts as missing.
    if (!parser.isSet(options.listen) || !parser.isSet(options.root) || parser.value(options.root).isEmpty()) {
        message = QStringLiteral("--listen and --root are required");
        return false;
    }
    // Each reader runs only for an option that is set, in this order, and the first failure stops
    // parsing with its message.
    const struct {
        const QCommandLineOption& option;
        bool (*read)(const QString&, EmulatorOptions&, QString&);
    } readers[] = {
        { options.listen, ReadListen },
        { options.type, ReadType },
        { options.os, ReadOs },
        { options.cpu, ReadCpu },
        { options.screen, ReadScreen },
    };
    for (const auto& reader : readers) {
        if (parser.isSet(reader.option) && !reader.read(parser.value(reader.option), o, message))
            return false;
    }
    o.root = parser.value(options.root);
    o.phoneEdition = parser.isSet(options.phoneEdition);
    // A phone edition is a Windows Mobile 5 device: without --os it reports that system, so the
    // desktop recognises it as one (a version 4 device with Phone.dll is an ordinary Pocket PC).
    if (o.phoneEdition && !parser.isSet(options.os)) {
        o.osMajor = 5;
        o.osMinor = 1;
        o.osBuild = 1700;
    }
    o.picture = parser.value(options.picture);
    o.idle = parser.isSet(options.idle);
    o.window = parser.isSet(options.window);
    o.control = parser.value(options.control);
    o.exitWithParent = parser.isSet(options.exitWithParent);
    // The root must already exist as a folder; a relative one is made absolute against the current
    // folder only after this test.
    if (!QFileInfo(o.root).isDir()) {
        message = QStringLiteral("--root %1 is not a folder").arg(o.root);
        return false;
    }
    o.root = QDir(o.root).absolutePath();
    o.registry = parser.value(options.registry);
    if (o.registry.isEmpty())
        o.registry = o.root + QStringLiteral(".registry.reg");
    o.registry = QFileInfo(o.registry).absoluteFilePath();
    // Compared by their real paths, so no link (of the folder or of the file) leads the hive
    // into the root.
    const QString root = QDir(o.root).canonicalPath();
    const QFileInfo hive(o.registry);
    const QString folder = hive.absoluteDir().canonicalPath();
    // canonicalPath is empty for a folder that does not exist, so a hive in a missing folder is
    // refused here.
    if (folder.isEmpty()) {
        message = QStringLiteral("--registry %1: its folder does not exist").arg(o.registry);
        return false;
    }
    // A hive not yet made has no canonical path, so its name is joined to the real folder; an
    // existing hive that is a link is followed to its target.
    const QString real = hive.exists() ? hive.canonicalFilePath() : folder + '/' + hive.fileName();
    // The added '/' keeps a sibling with a shared prefix apart: for root /d/dev,
    // /d/dev.registry.reg passes while /d/dev/x.reg is refused; a root of "/" already ends in '/'.
    if (real.startsWith(root.endsWith('/') ? root : root + '/')) {
        message = QStringLiteral("--registry %1 lies inside the device root; name a file outside it").arg(o.registry);
        return false;
    }
    return true;
}

} // namespace gd::emu
