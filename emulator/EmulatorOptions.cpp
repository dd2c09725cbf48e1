#include "EmulatorOptions.h"

#include "WireSocket.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace gd::emu {

QString UsageText()
{
    return QStringLiteral("usage: ceemu --listen HOST:PORT --root DIR [--registry FILE] [--type pocketpc|smartphone]\n"
                          "             [--phone-edition] [--os MAJOR.MINOR.BUILD] [--cpu ARCH:LEVEL] [--screen WxH]\n"
                          "             [--picture FILE] [--window] [--control PATH|-] [--exit-with-parent]\n");
}

bool ParseOptions(int argc, char** argv, EmulatorOptions& o, QString& message)
{
    bool haveListen = false;
    auto need = [&](int& i, const char* name, QString& value) {
        if (i + 1 >= argc) {
            message = QStringLiteral("%1 needs a value").arg(QLatin1String(name));
            return false;
        }
        value = QString::fromLocal8Bit(argv[++i]);
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        QString value;
        if (arg == "--listen") {
            if (!need(i, "--listen", value))
                return false;
            activesync::Endpoint endpoint;
            if (!activesync::ParseEndpoint(value.toStdString(), endpoint)) {
                message = QStringLiteral("--listen wants HOST:PORT, not %1").arg(value);
                return false;
            }
            o.listenHost = endpoint.host;
            o.listenPort = endpoint.port;
            haveListen = true;
        } else if (arg == "--root") {
            if (!need(i, "--root", value))
                return false;
            o.root = value;
        } else if (arg == "--registry") {
            if (!need(i, "--registry", value))
                return false;
            o.registry = value;
        } else if (arg == "--type") {
            if (!need(i, "--type", value))
                return false;
            if (value.compare("pocketpc", Qt::CaseInsensitive) == 0)
                o.smartphone = false;
            else if (value.compare("smartphone", Qt::CaseInsensitive) == 0)
                o.smartphone = true;
            else {
                message = QStringLiteral("--type is pocketpc or smartphone, not %1").arg(value);
                return false;
            }
        } else if (arg == "--phone-edition") {
            o.phoneEdition = true;
        } else if (arg == "--os") {
            if (!need(i, "--os", value))
                return false;
            const auto m = QRegularExpression(R"(^(\d{1,3})\.(\d{1,3})(?:\.(\d{1,6}))?$)").match(value);
            if (!m.hasMatch()) {
                message = QStringLiteral("--os wants MAJOR.MINOR.BUILD, not %1").arg(value);
                return false;
            }
            o.osMajor = m.captured(1).toUInt();
            o.osMinor = m.captured(2).toUInt();
            o.osBuild = m.captured(3).isEmpty() ? 0 : m.captured(3).toUInt();
        } else if (arg == "--cpu") {
            if (!need(i, "--cpu", value))
                return false;
            const auto m = QRegularExpression(R"(^(\d{1,5}):(\d{1,5})$)").match(value);
            if (!m.hasMatch() || m.captured(1).toUInt() > 65535 || m.captured(2).toUInt() > 65535) {
                message = QStringLiteral("--cpu wants ARCH:LEVEL (numbers), not %1").arg(value);
                return false;
            }
            o.cpuArchitecture = static_cast<std::uint16_t>(m.captured(1).toUInt());
            o.cpuLevel = static_cast<std::uint16_t>(m.captured(2).toUInt());
        } else if (arg == "--screen") {
            if (!need(i, "--screen", value))
                return false;
            const auto m = QRegularExpression(R"(^(\d{1,4})x(\d{1,4})$)").match(value);
            const int w = m.hasMatch() ? m.captured(1).toInt() : 0;
            const int h = m.hasMatch() ? m.captured(2).toInt() : 0;
            if (w < 16 || h < 16 || w > 4096 || h > 4096) {
                message = QStringLiteral("--screen wants WxH between 16 and 4096, not %1").arg(value);
                return false;
            }
            o.width = w;
            o.height = h;
        } else if (arg == "--picture") {
            if (!need(i, "--picture", value))
                return false;
            o.picture = value;
        } else if (arg == "--exit-with-parent") {
            o.exitWithParent = true;
        } else if (arg == "--window") {
            o.window = true;
        } else if (arg == "--control") {
            if (!need(i, "--control", value))
                return false;
            o.control = value;
        } else {
            message = QStringLiteral("unknown argument %1").arg(arg);
            return false;
        }
    }
    if (!haveListen || o.root.isEmpty()) {
        message = QStringLiteral("--listen and --root are required");
        return false;
    }
    if (!QFileInfo(o.root).isDir()) {
        message = QStringLiteral("--root %1 is not a folder").arg(o.root);
        return false;
    }
    o.root = QDir(o.root).absolutePath();
    if (o.registry.isEmpty())
        o.registry = o.root + QStringLiteral(".registry.reg");
    o.registry = QFileInfo(o.registry).absoluteFilePath();
    // Compared by their real paths, so no link (of the folder or of the file) leads the hive
    // into the root.
    const QString root = QDir(o.root).canonicalPath();
    const QFileInfo hive(o.registry);
    const QString folder = hive.absoluteDir().canonicalPath();
    if (folder.isEmpty()) {
        message = QStringLiteral("--registry %1: its folder does not exist").arg(o.registry);
        return false;
    }
    const QString real = hive.exists() ? hive.canonicalFilePath() : folder + '/' + hive.fileName();
    if (real.startsWith(root.endsWith('/') ? root : root + '/')) {
        message = QStringLiteral("--registry %1 lies inside the device root; name a file outside it").arg(o.registry);
        return false;
    }
    return true;
}

} // namespace gd::emu
