// ceappmgr: the desktop's device application manager, as far as the program needs one. Given
// the description file of an application (DescriptionFile.h), it copies the application's
// cabinet, found beside that file, to the connected device and starts the device's installer
// on it (DeviceInstall.h). The program finds it through the machine hive (App Paths key of
// "CEAPPMGR.EXE") and runs it with the description file as its only argument.
//
//   ceappmgr [--help] [--version] DESCRIPTION_FILE
//
// The device is the one the remote API reaches (GLIMMERDRIFT_DEVICE). Exit codes: 0 the
// installer started on the device; 2 bad command line; 3 the description file cannot be read
// or names no cabinet; 4 the cabinet is not beside it; 5 no device answers; 6 the cabinet did
// not reach the device; 7 the installer did not start. Every failure is one line on standard
// error.

#include "DescriptionFile.h"
#include "DeviceInstall.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

enum ExitCode : int {
    kExitStarted = 0,
    kExitBadCommandLine = 2,
    kExitBadDescription = 3,
    kExitCabinetMissing = 4,
    kExitNoDevice = 5,
    kExitUploadFailed = 6,
    kExitInstallerNotStarted = 7,
};

int Fail(int code, const QString& why)
{
    std::fprintf(stderr, "ceappmgr: %s\n", qPrintable(why));
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ceappmgr"));
    QCoreApplication::setApplicationVersion(QStringLiteral(GD_APPMGR_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Installs the application a description file names on the connected device."));
    // Its own help option: the parser's would also offer Qt's options (--help-all).
    const QCommandLineOption help({ QStringLiteral("h"), QStringLiteral("help") }, QStringLiteral("Shows this help."));
    parser.addOption(help);
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("description"),
        QStringLiteral("The application's description file (INI); its cabinet lies beside it."));
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "ceappmgr: %s\n%s", qPrintable(parser.errorText()), qPrintable(parser.helpText()));
        return kExitBadCommandLine;
    }
    if (parser.isSet(help))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() != 1 || arguments[0].isEmpty()) {
        std::fprintf(stderr, "ceappmgr: expected one description file\n%s", qPrintable(parser.helpText()));
        return kExitBadCommandLine;
    }

    const QString description = QFileInfo(arguments[0]).absoluteFilePath();
    QString cabinetName;
    QString error;
    if (!gd::appmgr::ReadDescriptionFile(description, cabinetName, error))
        return Fail(kExitBadDescription, error);
    const QString cabinet = QFileInfo(description).absoluteDir().filePath(cabinetName);
    if (!QFileInfo(cabinet).isFile())
        return Fail(kExitCabinetMissing, QStringLiteral("the cabinet %1 is missing").arg(cabinet));

    switch (gd::appmgr::InstallOnDevice(cabinet, error)) {
    case gd::appmgr::InstallStep::Started:
        std::fprintf(stderr, "ceappmgr: installing %s on the device\n", qPrintable(cabinetName));
        return kExitStarted;
    case gd::appmgr::InstallStep::NoDevice:
        return Fail(kExitNoDevice, error);
    case gd::appmgr::InstallStep::UploadFailed:
        return Fail(kExitUploadFailed, error);
    case gd::appmgr::InstallStep::InstallerNotStarted:
        return Fail(kExitInstallerNotStarted, error);
    }
    return Fail(kExitInstallerNotStarted, error);
}
