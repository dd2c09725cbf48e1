// The start-up with its window steps (document, frame, command line, window, device session)
// and the shut-down order, in this process against a real emulator, and the program itself
// for the print verbs.

#include "BuiltLanguages.h"
#include "ComLite.h"
#include "CommandLineInfo.h"
#include "DccMan.h"
#include "EmulatorFixture.h"
#include "GlimmerdriftApp.h"
#include "GlimmerdriftDoc.h"
#include "LogStream.h"
#include "MainFrame.h"
#include "MainFrameFixture.h"
#include "PPCConnector.h"
#include "PdfPages.h"
#include "ResourceHandler.h"
#include "ThumbnailView.h"
#include "UIResourceIds.h"
#include "UiTestSupport.h"
#include "WaitUntil.h"
#include "WindowStartup.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Each hive written in SetUp starts with this header and a blank line, so the file reads as a
// registry export.
const QByteArray kHeader = "Windows Registry Editor Version 5.00\r\n\r\n";

// Fixture for the start-ups in this process. Each test gets a private home whose machine hive
// points at the language library of the build, an emulator, and a window-startup object that
// TearDown dismantles even when a test ends early on a failed ASSERT.
class StartupWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The widget application has to exist before any frame, dialog or watcher is made.
        WidgetApplication();
        // The language library of the build (this test program's name would give another
        // prefix), the log at level 3.
        m_home.WriteHive("system.reg",
            kHeader
                + "[HKEY_LOCAL_MACHINE\\Software\\ZELT\\Glimmerdrift2]\r\n"
                  "\"ResorceDLLPath\"=\""
                + QFileInfo(BuiltLanguageLibrary("EN")).absolutePath().toUtf8()
                + "\"\r\n"
                  "\"ResouceDLLPrefix\"=\"Glimmerdrift_\"\r\n\r\n"
                  "[HKEY_LOCAL_MACHINE\\Software\\ZELT\\Glimmerdrift2\\Logging]\r\n"
                  "\"LogLevel\"=dword:00000003\r\n\"ListLoadedDLLs\"=dword:00000000\r\n");
        // Registers the emulator's DccMan library as the in-process server of CLSID_DccMan before
        // any test starts the application, so the class resolves to that library.
        gd::desktop::ComRegisterInprocServer(CLSID_DccMan, EmulatorProcess::DccManLibraryPath());
    }
    void TearDown() override
    {
        // The window goes first, then the application forgets the stages and the device session,
        // and the language library is released last, so no test leaves any of them behind for the
        // next one.
        m_stages.DestroyWindow();
        theApp.SetStartupStages(nullptr);
        theApp.SetDeviceSession(nullptr);
        theApp.GetResourceHandler()->Release();
    }
    void StartDevice()
    {
        // Starts the emulator, makes it the device and points the fixture's stages at the
        // emulator's remote API library; tests that build their own stages set that library
        // themselves.
        ASSERT_TRUE(m_emu.Start());
        m_emu.UseAsDevice(3000);
        m_stages.SetRapiLibrary(EmulatorProcess::RapiLibraryPath());
    }
    QString Log() const
    {
        // The log sits in a per-user folder under the temp base, named with the numeric user id:
        // uid 1000 gives glimmerdrift-1000/Glimmerdrift.log. The file is read afresh on every
        // call.
        return QString::fromUtf8(
            ReadFileBytes(m_home.TempBase() + "/glimmerdrift-" + QString::number(::getuid()) + "/Glimmerdrift.log"));
    }

    ScopedTestHome m_home;
    EmulatorProcess m_emu;
    std::unique_ptr<CWindowStartup> m_pStages = std::make_unique<CWindowStartup>();
    // A reference to the heap-held object, so tests use it like a member. The pointer above must
    // be declared first, because members are initialised in declaration order.
    CWindowStartup& m_stages = *m_pStages;
};

// Start-up with a remote API library that does not exist: the main frame is already visible when
// the hint dialog comes up, cancelling it makes InitInstance fail, and the log names the cause.
TEST_F(StartupWindowTest, WithoutTheRemoteApiLibraryTheWindowAppearsThenTheHintAndStartUpFails)
{
    m_stages.SetRapiLibrary(m_home.Root() + "/no-such/librapi.so");
    theApp.SetStartupStages(&m_stages);
    bool frameShown = false;
    QString dialog;
    // The watcher gets the modal widget. It records whether the frame was visible at that moment
    // and the dialog's object name, which is its template id as a number, and then presses Cancel.
    ModalWatcher watcher([&](QWidget* modal) {
        frameShown = m_stages.GetMainFrame() && m_stages.GetMainFrame()->isVisible();
        dialog = modal->objectName();
        FindControl<QAbstractButton>(modal, ids::IDCANCEL)->click();
    });
    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_TRUE(frameShown);
    EXPECT_EQ(dialog, QString::number(ids::IDD_GET_ACTIVESYNC));
    // Log lines end in CRLF, so the match includes the "\r\n".
    EXPECT_TRUE(Log().contains(" : Failed to load RAPI.DLL - no ActiveSync available\r\n")) << Log().toStdString();
    // After the failed InitInstance the test still destroys the window and calls ExitInstance
    // itself.
    m_stages.DestroyWindow();
    theApp.ExitInstance();
}

// A picture saved in a temporary folder outside the home and named on the command line becomes the
// document's only capture and its current one; the thumbnail pane shows the file name.
TEST_F(StartupWindowTest, AFileOnTheCommandLineIsAddedAndTheSessionConnects)
{
    StartDevice();
    QTemporaryDir elsewhere;
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString path = elsewhere.path() + "/GD_20230405_060708.png";
    ASSERT_TRUE(picture.save(path));
    CCommandLineInfo commandLine;
    commandLine.m_nShellCommand = CCommandLineInfo::FileOpen;
    commandLine.m_strFileName = path;
    // These local stages, not the fixture's, carry the command line. They get the remote API
    // library themselves and are detached from the application before they go out of scope.
    CWindowStartup stages(commandLine);
    stages.SetRapiLibrary(EmulatorProcess::RapiLibraryPath());
    theApp.SetStartupStages(&stages);

    ASSERT_TRUE(theApp.InitInstance()) << Log().toStdString();
    CMainFrame* frame = stages.GetMainFrame();
    CGlimmerdriftDoc* doc = stages.GetDocument();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    ASSERT_EQ(doc->GetCaptures().size(), 1u);
    EXPECT_EQ(doc->GetCurrent()->GetPath(), path);
    EXPECT_EQ(frame->GetThumbnailPane()->item(0)->text(), "GD_20230405_060708.png");
    // The device connects while events run, so events are processed until the application reports
    // it connected; only then is the capture command expected to be enabled.
    ASSERT_TRUE(ProcessEventsUntil([] { return theApp.IsDeviceConnected(); })) << Log().toStdString();
    EXPECT_TRUE(frame->QueryCommandState(ids::ID_CAPTURE).bEnabled);
    stages.DestroyWindow();
    theApp.SetStartupStages(nullptr);
    theApp.ExitInstance();
}

// Shut-down: the frame closes (storing its layout), frame and document go, ExitInstance closes
// the log, and the device session ends last, when the application object lets it go: it still
// removes its module from the device, and whatever it logs then is dropped.
TEST_F(StartupWindowTest, TheSessionEndsAfterExitInstanceAndItsLinesAreDropped)
{
    StartDevice();
    theApp.SetStartupStages(&m_stages);
    ASSERT_TRUE(theApp.InitInstance()) << Log().toStdString();
    ASSERT_TRUE(ProcessEventsUntil([] { return theApp.IsDeviceConnected(); })) << Log().toStdString();
    // HostPath maps the device path to the emulator's file on the host, so the module the session
    // put on the device can be checked on disk.
    const QString module = m_emu.HostPath("\\Windows\\PPCCapture.dll");
    ASSERT_TRUE(QFile::exists(module));

    m_stages.GetMainFrame()->close();
    m_stages.DestroyWindow();
    theApp.SetStartupStages(nullptr);
    theApp.ExitInstance();
    const QString closed = Log();
    // The log is read right after ExitInstance, and ExitInstance's own line has to be its last.
    EXPECT_TRUE(closed.endsWith(" : ExitInstance\r\n")) << closed.right(300).toStdString();

    // Logged after the log was closed: this line must not reach the file.
    LogAt(1) << "a late line";
    // Releasing the device session ends it: its module goes from the device, and the log file
    // stays exactly as it was after ExitInstance.
    theApp.SetDeviceSession(nullptr);
    EXPECT_FALSE(QFile::exists(module));
    EXPECT_EQ(Log(), closed);
}

TEST(ShellCommand, ParsesTheCommandLine)
{
    struct Case {
        QStringList arguments;
        bool ok;
        CCommandLineInfo::ShellCommand command;
        const char* file;
        const char* printer;
    };
    // Each case gives the arguments, whether parsing succeeds and, on success, the command, file
    // and printer. The print switch matches in either case and on either side of the file; a /p
    // without a file, a /pt without a printer, two files or an unknown switch fail.
    const Case cases[] = {
        { {}, true, CCommandLineInfo::FileNew, "", "" },
        { { "/home/u/pic.png" }, true, CCommandLineInfo::FileOpen, "/home/u/pic.png", "" },
        { { "/p", "a.png" }, true, CCommandLineInfo::FilePrint, "a.png", "" },
        { { "a.png", "/P" }, true, CCommandLineInfo::FilePrint, "a.png", "" },
        { { "/pt", "a.png", "Office" }, true, CCommandLineInfo::FilePrintTo, "a.png", "Office" },
        { { "/p" }, false, CCommandLineInfo::FileNew, "", "" },
        { { "/pt", "a.png" }, false, CCommandLineInfo::FileNew, "", "" },
        { { "a.png", "b.png" }, false, CCommandLineInfo::FileNew, "", "" },
        { { "-x" }, false, CCommandLineInfo::FileNew, "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        CCommandLineInfo info;
        CCommandLineMessage error;
        // On a failing case only a non-zero text id is required, and the info is not checked.
        ASSERT_EQ(ParseShellCommand(c.arguments, info, error), c.ok) << error.m_nTextId;
        if (!c.ok) {
            EXPECT_NE(error.m_nTextId, 0u);
            continue;
        }
        EXPECT_EQ(info.m_nShellCommand, c.command);
        EXPECT_EQ(info.m_strFileName, c.file);
        EXPECT_EQ(info.m_strPrinterName, c.printer);
    }
}

// Red after the PDF's colour conversions.
bool IsRed(QRgb pixel)
{
    // The thresholds allow for the colour shifts of the PDF conversion: (245, 10, 10) still counts
    // as red, (230, 0, 0) does not.
    return qRed(pixel) > 240 && qGreen(pixel) < 16 && qBlue(pixel) < 16;
}

// The print verbs print the file and end the program: 0 when printed, 3 with the reason on
// stderr when not. The system's printers are out of reach (a print server that is not there):
// /p falls back to a PDF file beside the picture, /pt names a PDF file or an unknown printer.
class ProgramCommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Points CUPS at a socket that does not exist, so no system printer can be reached and the
        // program takes its fallbacks.
        m_environment.insert("CUPS_SERVER", m_home.Root() + "/no-print-server.sock");
        // 240 × 320 red pixels, which the page check expects as about 120 × 160 dots at 48 per
        // inch.
        QImage picture(240, 320, QImage::Format_RGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(Picture()));
    }
    QString Picture() const { return m_home.Root() + "/GD_20240101_101010.png"; }
    // Runs the program; its exit code, or -1 when it did not end normally.
    int Run(const QStringList& arguments)
    {
        QProcess program;
        program.setProcessEnvironment(m_environment);
        program.start(GLIMMERDRIFT_EXE, arguments);
        // The 20-second bound keeps a hung program from stalling the test. A timeout and a crash
        // both give -1, and m_stderr then still holds the previous run's output.
        if (!program.waitForFinished(20000) || program.exitStatus() != QProcess::NormalExit)
            return -1;
        m_stderr = program.readAllStandardError();
        return program.exitCode();
    }
    // The page shows the picture at its size on screen (1/96 inch a pixel), centred on the
    // background colour.
    void ExpectPrintedPage(const QString& pdf)
    {
        const std::optional<QImage> page = RenderPdfPage(pdf, 48);
        // Without a PDF renderer the page check is skipped, not failed.
        if (!page)
            GTEST_SKIP() << kNoPdfRenderer;
        ASSERT_FALSE(page->isNull());
        QRect red;
        for (int y = 0; y < page->height(); ++y)
            for (int x = 0; x < page->width(); ++x)
                if (IsRed(page->pixel(x, y)))
                    red |= QRect(x, y, 1, 1);
        EXPECT_NEAR(red.width(), 120, 2); // 240 pixels, 2.5 inches
        EXPECT_NEAR(red.height(), 160, 2);
        EXPECT_NEAR(red.center().x(), page->width() / 2, 8); // centred within the margins
        EXPECT_EQ(page->pixel(red.left() - 10, red.center().y()), qRgb(224, 255, 255));
    }

    ScopedTestHome m_home;
    // A copy of this process's environment; SetUp adds the print server setting to it.
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();
    QByteArray m_stderr;
};

TEST_F(ProgramCommandLine, PrintWithoutAPrinterWritesAPdfBesideThePicture)
{
    // With no reachable printer, /p must still exit with 0 and leave a PDF named after the picture
    // in the same folder.
    ASSERT_EQ(Run({ "/p", Picture() }), 0) << m_stderr.toStdString();
    const QString pdf = m_home.Root() + "/GD_20240101_101010.pdf";
    ASSERT_TRUE(QFile::exists(pdf));
    ExpectPrintedPage(pdf);
}

TEST_F(ProgramCommandLine, PrintToAPdfName)
{
    // The upper-case extension still names a PDF file and not a printer.
    const QString pdf = m_home.Root() + "/out/Printed.PDF";
    ASSERT_TRUE(QDir().mkpath(m_home.Root() + "/out"));
    ASSERT_EQ(Run({ "/pt", Picture(), pdf }), 0) << m_stderr.toStdString();
    ExpectPrintedPage(pdf);
}

TEST_F(ProgramCommandLine, NothingPrintedEndsWithExitCode3)
{
    // A file that exists but holds text, for the "not a picture" reason.
    QFile notes(m_home.Root() + "/notes.txt");
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly) && notes.write("not a picture") > 0);
    notes.close();
    const struct {
        QStringList arguments;
        const char* reason;
    } cases[] = {
        { { "/pt", Picture(), "No Such Printer" }, "there is no printer named No Such Printer" },
        { { "/p", m_home.Root() + "/notes.txt" }, "it is not a picture file" },
        { { "/p", m_home.Root() + "/missing.png" }, "it cannot be read as a picture" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // Each failed print ends with the print-failure code, and its reason appears on stderr.
        EXPECT_EQ(Run(c.arguments), kExitPrintFailed);
        EXPECT_TRUE(m_stderr.contains(c.reason)) << m_stderr.toStdString();
    }
    // An unknown switch fails parsing and ends with 2, a code apart from a failed print.
    EXPECT_EQ(Run({ "-x" }), 2);
}

} // namespace
