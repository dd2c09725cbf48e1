// The device session against a real emulator: set-up, deployment of the capture module,
// captures in every save format, rotation, and the end of the session.

#include "DeviceSessionFixture.h"

#include "CaseName.h"
#include "GlimmerdriftApp.h"
#include "RegistrySettings.h"
#include "SettingsTable.h"
#include "WindowMessages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <cstdlib>
#include <unistd.h>

namespace {

// Largest per-channel difference of two pictures of the same size; -1 when the sizes differ.
int MaxChannelDifference(const QImage& a, const QImage& b)
{
    // Both pictures are converted to RGB32, so pictures stored in different formats compare
    // channel by channel and alpha plays no part.
    if (a.size() != b.size())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            // Keeps the largest of the running worst and this pixel's three channel differences;
            // pixels (10,20,30) and (12,15,30) give 5.
            worst = std::max({ worst, std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                std::abs(qBlue(p[col]) - qBlue(q[col])) });
        }
    }
    return worst;
}

// Mean absolute difference over all channels.
double MeanDifference(const QImage& a, const QImage& b)
{
    // Walks a's rows and columns and reads b at the same positions, so both must be the same size;
    // the one caller asserts that first.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col]))
                + std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    // Divides by three channels per pixel: for a 2x1 picture whose channel differences sum to 12,
    // the mean is 12 / 6 = 2.
    return sum / (3.0 * x.width() * x.height());
}

// screen is the emulator's --screen argument, formatIndex the FormatIndex setting, and extension
// the suffix the stored name must end with. The two limits bound how far the stored file may
// differ from the frozen frame.
struct FormatCase {
    const char* screen;
    int formatIndex;
    const char* extension;
    int maxChannelDifference; // lossless: 0
    double maxMeanDifference;
};

class CaptureFormats : public DeviceSessionTest, public ::testing::WithParamInterface<FormatCase> { };

} // namespace

// Connecting with the chosen format uploads the capture module, whose device copy must match the
// connector's local copy byte for byte, and the log shows what the session read from the device.
// The capture is then compared with the emulator's own dump of the frozen frame.
TEST_P(CaptureFormats, UploadsTheModuleAndStoresTheFrozenFrame)
{
    const FormatCase& c = GetParam();
    StartDevice({ "--screen", c.screen });
    theSettings.SetInt(SettingId::FormatIndex, c.formatIndex);
    Connect();

    EXPECT_TRUE(m_pConnector->IsDeviceActive());
    EXPECT_TRUE(m_pConnector->IsModuleUploaded());
    EXPECT_TRUE(QFile::exists(m_emu.HostPath("\\Windows\\PPCCapture.dll")));
    EXPECT_EQ(
        ReadFileBytes(m_emu.HostPath("\\Windows\\PPCCapture.dll")), ReadFileBytes(m_pConnector->LocalModulePath()));
    EXPECT_TRUE(LogHas("CPPCConnector::OnLogActive - begin"));
    EXPECT_TRUE(LogHas("Device OS: Windows CE 4.21"));
    EXPECT_TRUE(LogHas("ARMV4I"));
    EXPECT_TRUE(LogHas("nID: 133"));
    EXPECT_TRUE(LogHas("Remote Capture DLL: \\Windows\\PPCCapture.dll"));
    EXPECT_TRUE(LogHas("File successfully uploaded"));

    // Freezing before the capture keeps the screen from changing between the reference dump and
    // the capture.
    const QImage frame = FrozenFrame();
    ASSERT_FALSE(frame.isNull());
    QString strName;
    ASSERT_TRUE(m_pConnector->CaptureScreen(0, strName)) << Log().toStdString();
    EXPECT_TRUE(strName.startsWith("GD_")) << strName.toStdString();
    EXPECT_TRUE(strName.endsWith(c.extension)) << strName.toStdString();
    // The name must be as long as the sample name plus the extension, for example 18 + 4 = 22 for
    // ".png", so no suffix such as "_2" was added.
    EXPECT_EQ(strName.size(), QStringLiteral("GD_20070917_143005").size() + qsizetype(std::strlen(c.extension)));

    const QImage stored(CacheFolder() + '/' + strName);
    ASSERT_EQ(stored.size(), frame.size());
    const int worst = MaxChannelDifference(stored, frame);
    // Lossless cases allow no difference at all; the lossy ones let single channels differ freely
    // but bound the mean.
    EXPECT_LE(worst, c.maxChannelDifference);
    EXPECT_LE(MeanDifference(stored, frame), c.maxMeanDifference);
    EXPECT_TRUE(LogHas("CPPCConnector::CaptureScreen - end: true"));
}

// The GIF case gets a much looser mean limit than the JPEG cases.
INSTANTIATE_TEST_SUITE_P(Screens, CaptureFormats,
    ::testing::Values(FormatCase { "240x320", 1, ".png", 0, 0.0 }, FormatCase { "480x800", 1, ".png", 0, 0.0 },
        FormatCase { "240x320", 0, ".bmp", 0, 0.0 }, FormatCase { "240x320", 2, ".jpg", 255, 4.0 },
        FormatCase { "480x800", 4, ".jpeg", 255, 4.0 }, FormatCase { "240x320", 3, ".gif", 255, 24.0 }),
    [](const ::testing::TestParamInfo<FormatCase>& c) {
        // Screen and extension together keep the names unique, because the two PNG cases differ
        // only in their screen.
        return CaseName(std::string(c.param.screen) + c.param.extension);
    });

// A capture given a live target's handle posts its progress to that target. Once the target is
// gone, the same handle receives nothing and the capture still succeeds.
TEST_F(DeviceSessionTest, ProgressGoesOnlyToALiveDialogWindow)
{
    StartDevice();
    Connect();

    struct Receiver : QObject {
        bool event(QEvent* e) override
        {
            // Other events go to QObject's default handling; posted messages are recorded as
            // (message, wParam, lParam).
            if (e->type() != gd::desktop::PostedMessage::EventType())
                return QObject::event(e);
            const auto* m = static_cast<gd::desktop::PostedMessage*>(e);
            seen.push_back({ m->Message(), m->WParam(), m->LParam() });
            return true;
        }
        std::vector<std::tuple<unsigned, std::uintptr_t, std::intptr_t>> seen;
    } receiver;
    gd::desktop::WindowHandle handle = 0;
    {
        // The target lives only inside this block, so after the block the handle names no live
        // window.
        gd::desktop::MessageTarget target(&receiver);
        handle = target.Handle();
        QString strName;
        ASSERT_TRUE(m_pConnector->CaptureScreen(handle, strName));
        // The result of the wait is not asserted, because the comparison below reports a short or
        // wrong sequence.
        ProcessEventsUntil([&] { return receiver.seen.size() >= 5; });
    }
    using M = std::tuple<unsigned, std::uintptr_t, std::intptr_t>;
    const std::vector<M> expected { { 0x401, 1, 159 }, { 0x401, 2, 25 }, { 0x401, 2, 70 }, { 0x401, 2, 90 },
        { 0x401, 2, 90 } };
    EXPECT_EQ(receiver.seen, expected);

    // The dialog is gone: the capture works the same and posts nothing.
    receiver.seen.clear();
    QString strName;
    EXPECT_TRUE(m_pConnector->CaptureScreen(handle, strName));
    // A single pass delivers anything already posted, so an empty list shows that the second
    // capture posted nothing.
    QCoreApplication::processEvents();
    EXPECT_TRUE(receiver.seen.empty());
}

TEST_F(DeviceSessionTest, TwoCapturesInOneSecondKeepTwoFiles)
{
    StartDevice();
    Connect();
    // Freezes the screen first, so both captures come from an unchanging frame.
    FrozenFrame();
    QString first, second;
    ASSERT_TRUE(m_pConnector->CaptureScreen(0, first));
    ASSERT_TRUE(m_pConnector->CaptureScreen(0, second));
    EXPECT_NE(first, second);
    EXPECT_EQ(CacheFiles().size(), 2);
    EXPECT_FALSE(QImage(CacheFolder() + '/' + first).isNull());
    EXPECT_FALSE(QImage(CacheFolder() + '/' + second).isNull());
    // The names share their first 18 characters only when both captures fall within the same
    // second. The second name must then carry "_2" before ".png". When the captures fall in
    // different seconds, this check is skipped.
    if (first.left(18) == second.left(18)) {
        EXPECT_EQ(second, first.left(18) + "_2.png");
    }
}

TEST_F(DeviceSessionTest, MissingCacheFolderIsCreatedWithItsParents)
{
    StartDevice();
    const QString folder = m_cache.path() + "/a/b/c";
    // Three levels of folder below one that exists, all of which the capture must create.
    theSettings.SetString(SettingId::CaptureCache, folder);
    Connect();
    QString strName;
    ASSERT_TRUE(m_pConnector->CaptureScreen(0, strName));
    EXPECT_TRUE(QFileInfo(folder + '/' + strName).isFile());
}

TEST_F(DeviceSessionTest, RotationFollowsTheBufferFormButNotTheStreamForm)
{
    StartDevice();
    Connect();
    QString strName;
    // The first capture loads the module while the screen is still upright.
    ASSERT_TRUE(m_pConnector->CaptureScreen(0, strName)); // loads the module: 240 x 320
    ASSERT_EQ(m_emu.Control("rotate"), "ok");

    // After rotation the stream form still gives the upright 240 x 320 size.
    ASSERT_TRUE(m_pConnector->CaptureScreenStream(0, strName));
    EXPECT_EQ(QImage(CacheFolder() + '/' + strName).size(), QSize(240, 320));

    // Makes the emulator's stream call fail, so the next CaptureScreen must take the buffer form,
    // which the two log lines then confirm.
    ASSERT_EQ(m_emu.Control("fail RapiAcquireScreenShotStream 87"), "ok");
    // Cleared so the log checks below see only this capture.
    ClearLog();
    ASSERT_TRUE(m_pConnector->CaptureScreen(0, strName));
    EXPECT_EQ(QImage(CacheFolder() + '/' + strName).size(), QSize(320, 240));
    EXPECT_TRUE(LogHas("CPPCConnector::CaptureScreenBuffer - begin"));
    EXPECT_TRUE(LogHas("CPPCConnector::CaptureScreenBuffer - end: true"));
}

TEST_F(DeviceSessionTest, DestructionRemovesTheUploadedModuleAndItsLocalCopy)
{
    StartDevice();
    Connect();
    const QString local = m_pConnector->LocalModulePath();
    ASSERT_TRUE(QFile::exists(local));
    ASSERT_TRUE(QFile::exists(m_emu.HostPath("\\Windows\\PPCCapture.dll")));
    // Resetting the pointer runs the connector's destructor, which must delete both the device
    // copy and the local copy of the module.
    m_pConnector.reset();
    EXPECT_FALSE(QFile::exists(m_emu.HostPath("\\Windows\\PPCCapture.dll")));
    EXPECT_FALSE(QFile::exists(local));
}

// A session type that stands in for the client link, counting its shutdowns.
class CountingShutdownConnector : public CPPCConnector {
public:
    // Takes the count by reference, so the test can read it after the session has been handed to
    // theApp.
    CountingShutdownConnector(ISessionUI* pUI, int& nShutdowns)
        : CPPCConnector(pUI, EmulatorProcess::RapiLibraryPath())
        , m_nShutdowns(nShutdowns)
    {
    }

protected:
    // Counts the call instead of shutting down a client link.
    void ShutdownClient() override { ++m_nShutdowns; }

private:
    int& m_nShutdowns;
};

// The application ends the session it owns before deleting it, so the session's end reaches
// the derived session's ShutdownClient (a destructor would bind to the base class's), once.
TEST_F(DeviceSessionTest, EndingTheOwnedSessionReachesTheOverriddenClientShutdown)
{
    StartDevice();
    int nShutdowns = 0;
    // A reference kept before ownership moves to theApp; it is used only until theApp's session is
    // replaced.
    auto pOwned = std::make_unique<CountingShutdownConnector>(&m_ui, nShutdowns);
    CountingShutdownConnector& connector = *pOwned;
    theApp.SetDeviceSession(std::move(pOwned));
    ASSERT_TRUE(connector.Init());
    ASSERT_TRUE(ProcessEventsUntil([&] { return connector.IsDeviceConnected(); })) << Log().toStdString();
    // The explicit Shutdown is the one counted call; it also disconnects and removes the uploaded
    // module.
    connector.Shutdown();
    EXPECT_EQ(nShutdowns, 1);
    EXPECT_FALSE(connector.IsDeviceConnected());
    EXPECT_FALSE(QFile::exists(m_emu.HostPath("\\Windows\\PPCCapture.dll")));
    // The count stays at 1, so neither the repeated Shutdown nor the destructor calls
    // ShutdownClient again.
    theApp.SetDeviceSession(nullptr); // Shutdown again, and the destructor: nothing more
    EXPECT_EQ(nShutdowns, 1);

    // This second session is never shut down explicitly. Handing theApp nullptr alone must end it
    // through the override and raise the count to 2.
    auto pSecond = std::make_unique<CountingShutdownConnector>(&m_ui, nShutdowns);
    CountingShutdownConnector& second = *pSecond;
    theApp.SetDeviceSession(std::move(pSecond));
    ASSERT_TRUE(second.Init());
    ASSERT_TRUE(ProcessEventsUntil([&] { return second.IsDeviceConnected(); })) << Log().toStdString();
    theApp.SetDeviceSession(nullptr);
    EXPECT_EQ(nShutdowns, 2);
    EXPECT_FALSE(QFile::exists(m_emu.HostPath("\\Windows\\PPCCapture.dll")));
}

// Any resource can be written to a file of any plain name, whatever the module is called; a
// path that names no file is refused.
TEST_F(DeviceSessionTest, WriteResourceToFileChecksTheFileItWrites)
{
    // An empty module name shows that WriteResourceToFile does not depend on it.
    theSettings.SetString(SettingId::PPCDLLName, QString()); // not looked at
    CPPCConnector connector(&m_ui);
    const QString package = m_cache.path() + "/setup.cab";
    EXPECT_TRUE(connector.WriteResourceToFile(131, package)) << Log().toStdString();
    EXPECT_GT(QFileInfo(package).size(), 0);
    // A trailing separator or ".." makes each path name a folder rather than a file, and "/x/"
    // also names a folder that does not exist. Each must fail, and the log must name the path and
    // the error.
    for (const QString& bad : { m_cache.path() + "/", m_cache.path() + "/..", m_cache.path() + "/x/" }) {
        ClearLog();
        EXPECT_FALSE(connector.WriteResourceToFile(131, bad)) << bad.toStdString();
        EXPECT_TRUE(LogHas("Failed to create file: " + bad + " Error: 206")) << Log().toStdString();
    }
}

// A second name of another file (a hard link) planted where the module's copy goes is
// replaced, never written through.
TEST_F(DeviceSessionTest, WriteResourceToFileNeverWritesThroughAHardLink)
{
    CPPCConnector connector(&m_ui);
    const QString victim = m_cache.path() + "/victim";
    const QString copy = m_cache.path() + "/PPCCapture.dll";
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not to be changed");
    }
    // link gives the victim's data a second name at the copy's path; it returns 0 on success.
    ASSERT_EQ(::link(QFile::encodeName(victim).constData(), QFile::encodeName(copy).constData()), 0);
    EXPECT_TRUE(connector.WriteResourceToFile(131, copy)) << Log().toStdString();
    // The victim keeps its contents, so the write replaced the name instead of writing into the
    // existing file.
    EXPECT_EQ(ReadFileBytes(victim), "not to be changed");
    // More than 100 bytes shows that the resource really went into the new file.
    EXPECT_GT(QFileInfo(copy).size(), 100);
}

// A relative capture cache lies in the home folder, wherever the program runs.
TEST_F(DeviceSessionTest, ARelativeCaptureCacheLiesInTheHomeFolder)
{
    StartDevice();
    Connect();
    // Set after Connect, so the capture itself must read the setting and resolve it against the
    // home folder.
    theSettings.SetString(SettingId::CaptureCache, "relative/shots");
    QString strName;
    ASSERT_TRUE(m_pConnector->CaptureScreen(0, strName)) << Log().toStdString();
    EXPECT_TRUE(QFileInfo(m_home.Home() + "/relative/shots/" + strName).isFile());
    // Nothing may appear under the working directory.
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + "/relative"));
}

// A capture cache setting too long to read fails the capture with that reason.
TEST_F(DeviceSessionTest, ACaptureCacheTooLongToReadFailsTheCaptureWithThatReason)
{
    StartDevice();
    Connect();
    // The home path plus 300 characters is longer than the 259-character limit that the log
    // message names.
    theSettings.SetString(SettingId::CaptureCache, m_home.Home() + '/' + QString(300, 'x'));
    ClearLog();
    QString strName;
    EXPECT_FALSE(m_pConnector->CaptureScreen(0, strName));
    EXPECT_TRUE(
        LogHas("Failed to use the capture cache folder: the CaptureCache setting is longer than 259 characters"))
        << Log().toStdString();
}

TEST_F(DeviceSessionTest, DisconnectionKeepsTheDeviceActiveAndInactiveEndsIt)
{
    StartDevice();
    Connect();
    // Called directly, as the connection manager would call it.
    m_pConnector->OnLogDisconnection();
    EXPECT_FALSE(m_pConnector->IsDeviceConnected());
    EXPECT_TRUE(m_pConnector->IsDeviceActive());
    EXPECT_TRUE(LogHas("CPPCConnector::OnLogDisconnection - end: hr = 0"));

    // Reconnects while the device is still active, without a new Init.
    m_pConnector->OnConnect(); // the Connect command sets the session up again
    EXPECT_TRUE(m_pConnector->IsDeviceConnected());

    // Going inactive clears the connected and active flags together.
    m_pConnector->OnLogInactive();
    EXPECT_FALSE(m_pConnector->IsDeviceConnected());
    EXPECT_FALSE(m_pConnector->IsDeviceActive());
}

TEST_F(DeviceSessionTest, InitStartsTheHintTimerAndRegistersAsSink)
{
    m_pConnector = std::make_unique<CPPCConnector>(&m_ui, EmulatorProcess::RapiLibraryPath());
    EXPECT_TRUE(m_pConnector->Init());
    // Init hands the UI timer 2 with a 3000 ms period and shows no hint dialog when the library
    // loads.
    EXPECT_EQ(m_ui.m_nTimerId, 2u);
    EXPECT_EQ(m_ui.m_nTimerPeriod, 3000);
    EXPECT_EQ(m_ui.m_nHintDialogs, 0);
    EXPECT_EQ(m_pConnector->RemoteModulePath(), "\\Windows\\PPCCapture.dll");
    EXPECT_TRUE(LogHas("CPPCConnector::Init - end: true"));

    void* p = nullptr;
    // Asking for the sink interface returns the connector's IDccManSink base and adds a reference,
    // which Release gives back. An interface the connector does not offer gives E_NOINTERFACE and
    // a null out pointer.
    EXPECT_EQ(m_pConnector->QueryInterface(IID_IDccManSink, &p), S_OK);
    EXPECT_EQ(p, static_cast<IDccManSink*>(m_pConnector.get()));
    m_pConnector->Release();
    EXPECT_EQ(m_pConnector->QueryInterface(IID_IDccMan, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
}

TEST_F(DeviceSessionTest, MissingRemoteApiLibraryShowsTheHintAndFails)
{
    // A library path inside a folder that does not exist, so loading the remote API must fail.
    m_pConnector = std::make_unique<CPPCConnector>(&m_ui, m_cache.path() + "/nowhere/librapi.so");
    EXPECT_FALSE(m_pConnector->Init());
    EXPECT_EQ(m_ui.m_nHintDialogs, 1);
    EXPECT_EQ(m_ui.m_nTimerId, 2u); // started whatever the result
    EXPECT_TRUE(LogHas("Failed to load RAPI.DLL - no ActiveSync available"));
    EXPECT_TRUE(LogHas("CPPCConnector::Init - end: false"));
}

namespace {

// os is the emulator's --os argument, and versionInRegistry says whether the device hive gets a
// package version. logged is a line the log must contain.
struct PhoneCase {
    const char* os;
    bool versionInRegistry;
    bool uploaded; // the module is copied (not a phone edition)
    const char* logged;
};

class PhoneEdition : public DeviceSessionTest, public ::testing::WithParamInterface<PhoneCase> { };

} // namespace

// A phone edition without the package installs it (DeviceInstallTest.cpp).
TEST_P(PhoneEdition, InstalledPackageOrUpload)
{
    const PhoneCase& c = GetParam();
    StartDevice({ "--phone-edition", "--os", c.os });
    // The hive is replaced by one holding only the package version, which the phone-edition case
    // needs so that the session uses the installed package instead of uploading the module.
    if (c.versionInRegistry) {
        QFile hive(m_emu.RegistryPath());
        ASSERT_TRUE(hive.open(QIODevice::WriteOnly | QIODevice::Truncate));
        hive.write("Windows Registry Editor Version 5.00\r\n\r\n"
                   "[HKEY_CURRENT_USER\\Software\\ZELT\\Glimmerdrift]\r\n\"Version\"=\"2.0\"\r\n");
    }
    Connect();
    EXPECT_EQ(m_pConnector->IsModuleUploaded(), c.uploaded);
    EXPECT_EQ(QFile::exists(m_emu.HostPath("\\Windows\\PPCCapture.dll")), c.uploaded);
    EXPECT_TRUE(LogHas(c.logged));
}

INSTANTIATE_TEST_SUITE_P(Table, PhoneEdition,
    ::testing::Values(PhoneCase { "4.21.1088", false, true, "CPPCConnector::IsWM5PhoneEdition - end: false" },
        PhoneCase { "5.1.70", true, false, "CPPCConnector::IsWM5PhoneEdition - end: true" }),
    [](const ::testing::TestParamInfo<PhoneCase>& c) {
        return "Os" + CaseName(c.param.os)
            + (c.param.versionInRegistry ? "_VersionInRegistry" : "_NoVersionInRegistry");
    });
