/*
 * Sets up and tears down the device session fixture. A Qt core application is made once per
 * process. Each test gets a level-3 log file in its temporary folder, English save-format
 * extensions as the string source, a capture cache under that folder, and the connection manager
 * library from EmulatorProcess registered as the in-process server for CLSID_DccMan. Tests call
 * StartDevice before Connect. Connect builds a connector on the remote API library from
 * EmulatorProcess and pumps events until the session is connected or active. TearDown prints the
 * log of a failed test and resets the connector before the string source and log are closed.
 */
#include "DeviceSessionFixture.h"

#include "ComLite.h"
#include "DccMan.h"
#include "LogStream.h"
#include "RegistrySettings.h"
#include "SettingsTable.h"
#include "StringTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Creates an application only when none exists yet. argc and argv are static because
// QCoreApplication keeps references to them for its whole life. The function-local static makes
// the check run once, and later calls return the same instance.
QCoreApplication& EnsureApplication()
{
    static int argc = 1;
    static char name[] = "device_tests";
    static char* argv[] = { name, nullptr };
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

// Only these ids answer with an extension; any other id gives an empty string.
QString EnglishString(std::uint32_t id)
{
    // The save formats' extensions, as the English language library has them.
    switch (id) {
    case 165:
        return ".bmp";
    case 166:
        return ".png";
    case 168:
        return ".jpg";
    case 167:
        return ".gif";
    case 169:
        return ".jpeg";
    default:
        return {};
    }
}

} // namespace

void DeviceSessionTest::SetUp()
{
    EnsureApplication();
    m_logPath = m_cache.path() + "/test.log";
    theLog.Open(m_logPath, 3, 64 << 20);
    SetStringSource(EnglishString);
    theSettings.SetString(SettingId::CaptureCache, CacheFolder());
    gd::desktop::ComRegisterInprocServer(CLSID_DccMan, EmulatorProcess::DccManLibraryPath());
}

void DeviceSessionTest::TearDown()
{
    // Printed only when the test has failed, and before the connector is reset and the log closed.
    if (HasFailure())
        std::fprintf(stderr, "--- log ---\n%s\n", qPrintable(Log()));
    // The connector is destroyed while the string source and log are still set, so anything it
    // does on destruction still finds them.
    m_pConnector.reset();
    SetStringSource({});
    theLog.Close();
}

void DeviceSessionTest::StartDevice(const QStringList& arguments)
{
    // A failed ASSERT in a void helper only returns from the helper; the calling test carries on
    // unless it checks for a fatal failure.
    ASSERT_TRUE(m_emu.StartDevice(arguments, 3000));
}

void DeviceSessionTest::Connect(bool expectConnected)
{
    m_pConnector = std::make_unique<CPPCConnector>(&m_ui, EmulatorProcess::RapiLibraryPath());
    ASSERT_TRUE(m_pConnector->Init());
    // When no connection is expected, this waits only for the device to turn active and ignores a
    // timeout, since such a session may never connect.
    if (expectConnected) {
        ASSERT_TRUE(ProcessEventsUntil([this] { return m_pConnector->IsDeviceConnected(); })) << Log().toStdString();
    } else {
        ProcessEventsUntil([this] { return m_pConnector->IsDeviceActive(); });
    }
}

void DeviceSessionTest::SetFaultMode(const QString& mode)
{
    // The mode goes to the host file that HostPath gives for the device path, replacing any mode
    // written earlier.
    QFile file(m_emu.HostPath("\\fault.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(mode.toUtf8());
}

void DeviceSessionTest::UseFaultModule(const QString& mode)
{
    SetFaultMode(mode);
    // The build's fault module then replaces the module at the device path the session uses for
    // its capture module.
    ASSERT_TRUE(m_emu.PutFile(QStringLiteral(GD_FAULT_MODULE), "\\Windows\\PPCCapture.dll"));
}

QString DeviceSessionTest::Log() const
{
    return QString::fromUtf8(ReadFileBytes(m_logPath));
}

void DeviceSessionTest::ClearLog() const
{
    QFile::resize(m_logPath, 0);
}

QStringList DeviceSessionTest::CacheFiles() const
{
    // Names of plain files only, sorted by name; a missing folder gives an empty list.
    return QDir(CacheFolder()).entryList(QDir::Files, QDir::Name);
}

QImage DeviceSessionTest::FrozenFrame()
{
    EXPECT_EQ(m_emu.Control("freeze on"), "ok");
    // A frame drawn while the screen froze may still be on its way to the framebuffer that
    // device programs read; it is there once the screen has ticked again.
    const auto ticks = [this] {
        // Reads the number after the seven characters of " ticks=", so a status containing
        // "ticks=120" gives 120. When the marker is missing it gives -1, and the wait below can
        // then never succeed.
        const std::string status = m_emu.Control("status");
        const std::size_t at = status.find(" ticks=");
        return at == std::string::npos ? -1LL : std::atoll(status.c_str() + at + 7);
    };
    const long long frozenAt = ticks();
    // At least one tick must pass after freezing, so the frame being drawn when the screen froze
    // has reached the framebuffer before the dump.
    EXPECT_TRUE(WaitUntil([&] { return ticks() > frozenAt; }));
    const QString path = m_cache.path() + "/frame.png";
    EXPECT_EQ(m_emu.Control("dump " + path.toStdString()), "ok");
    return QImage(path);
}
