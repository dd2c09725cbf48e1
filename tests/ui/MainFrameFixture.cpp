/*
 * Test fixture for the main window, built on a temporary folder: SetUp checks the dialog library,
 * points the capture cache setting at a fresh folder, opens a log file and registers the
 * in-process server under CLSID_DccMan. MakeFrame builds the document and frame, and ConnectDevice
 * adds an emulator-backed session. TearDown dumps the log when a test failed, then tears down the
 * frame before the session. ModalWatcher acts on modal windows opened by the command under test.
 */
#include "MainFrameFixture.h"

#include "ComLite.h"
#include "DccMan.h"
#include "GlimmerdriftApp.h"
#include "LogStream.h"
#include "RegistrySettings.h"
#include "UiServices.h"
#include "WaitUntil.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <cstdio>

struct ModalWatcher::Impl {
    QTimer poll;
    // The five-second deadline starts when the watcher is constructed, not when polling first
    // finds nothing.
    QDeadlineTimer deadline { 5000 };
};

ModalWatcher::ModalWatcher(std::function<void(QWidget* modal)> action)
    : m_pImpl(std::make_unique<Impl>())
{
    QObject::connect(&m_pImpl->poll, &QTimer::timeout, [this, action = std::move(action)] {
        // The action runs at most once; this also ignores a tick that was already queued before
        // the timer stopped.
        if (m_bActed)
            return;
        if (m_pImpl->deadline.hasExpired()) {
            m_pImpl->poll.stop();
            ADD_FAILURE() << "no modal window appeared within five seconds";
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        // A modal that exists but is not yet shown is skipped until a later tick.
        if (!modal || !modal->isVisible())
            return;
        // The flag is set and polling stopped before the action runs, so ticks arriving while it
        // runs do nothing.
        m_bActed = true;
        m_pImpl->poll.stop();
        action(modal);
    });
    // Polling starts at once, so the watcher must exist before the command that opens the modal.
    m_pImpl->poll.start(5);
}

ModalWatcher::~ModalWatcher() = default;

void MainFrameTest::SetUp()
{
    ASSERT_TRUE(m_dialogs.Loaded());
    ASSERT_TRUE(QDir().mkpath(CacheFolder()));
    theSettings.SetString(SettingId::CaptureCache, CacheFolder());
    // The hint about missing connection software comes 3 s after a session starts while no
    // device is active; on a busy machine a connection can take longer, and a modal hint that
    // no test expects would wait forever. Tests of the hint switch it on (HintTest).
    theSettings.SetBool(SettingId::ShowActiveSyncHint, false);
    m_logPath = m_cache.path() + "/test.log";
    theLog.Open(m_logPath, 3, 64 << 20);
    gd::desktop::ComRegisterInprocServer(CLSID_DccMan, EmulatorProcess::DccManLibraryPath());
}

void MainFrameTest::TearDown()
{
    if (HasFailure())
        std::fprintf(stderr, "--- log ---\n%s\n", qPrintable(Log()));
    // Since the frame is gone first, DropSession skips detaching the session from it.
    DestroyFrame();
    DropSession();
    theLog.Close();
}

void MainFrameTest::MakeFrame()
{
    m_pDoc = std::make_unique<CGlimmerdriftDoc>();
    m_pFrame = std::make_unique<CMainFrame>(m_pDoc.get());
    ASSERT_TRUE(m_pFrame->Create());
    UiServices().SetMainWindow(m_pFrame.get());
    m_pFrame->SetSession(m_pSession.get());
    m_pDoc->OnNewDocument();
    m_pFrame->InitialUpdate();
    m_pFrame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pFrame.get()));
}

void MainFrameTest::DestroyFrame()
{
    // Cleared before the frame is freed, so UiServices never holds a destroyed window.
    UiServices().SetMainWindow(nullptr);
    m_pFrame.reset();
    m_pDoc.reset();
}

void MainFrameTest::ConnectDevice(const QStringList& emulatorArguments)
{
    ASSERT_TRUE(m_emu.Start(emulatorArguments));
    m_emu.UseAsDevice(3000);
    MakeSession();
    ASSERT_TRUE(ProcessEventsUntil([this] { return m_pConnector->IsDeviceConnected(); })) << Log().toStdString();
}

void MainFrameTest::MakeSession()
{
    // Owned by the application object, as in the program; the frame is its user interface.
    auto pConnector = std::make_unique<CPPCConnector>(m_pFrame.get(), EmulatorProcess::RapiLibraryPath());
    // The raw pointer is taken before ownership moves to theApp.
    m_pConnector = pConnector.get();
    theApp.SetDeviceSession(std::move(pConnector));
    m_pSession = MakeFrameSession(*m_pConnector);
    // Without a frame yet, MakeFrame attaches m_pSession later.
    if (m_pFrame)
        m_pFrame->SetSession(m_pSession.get());
    ASSERT_TRUE(m_pConnector->Init());
}

void MainFrameTest::DropSession()
{
    if (m_pFrame)
        m_pFrame->SetSession(nullptr);
    // The session, made from the connector, is released before theApp drops the connector.
    m_pSession.reset();
    m_pConnector = nullptr;
    theApp.SetDeviceSession(nullptr);
}

QString MainFrameTest::PutCapture(const QString& name, int seconds)
{
    QImage picture(24, 32, QImage::Format_RGB32);
    // Hue is seconds times 37 modulo 360: 1 gives 37, 10 gives 10.
    picture.fill(QColor::fromHsv((seconds * 37) % 360, 200, 200));
    EXPECT_TRUE(picture.save(CacheFolder() + '/' + name));
    return name;
}

QStringList MainFrameTest::CacheFiles() const
{
    return QDir(CacheFolder()).entryList(QDir::Files, QDir::Name);
}

QString MainFrameTest::Log() const
{
    return QString::fromUtf8(ReadFileBytes(m_logPath));
}
