// The Smartphone link: the socket server the phone's client program connects to, the
// connecting wait for it (with the install of the client package when none or an old one
// answers), its version, the captures over the link and the link's end.
//
// Threads: the client-wait thread runs while the main thread shows the connecting wait; a
// capture runs on the capture worker or, in live mode, on the main thread; ShutdownClient may
// come from a device notification on the main thread at any time. The server and the client
// connection are swapped under m_linkMutex and used through references of their own (see
// LinkSocket.h), so an end elsewhere only makes a send or receive in progress fail.

#include "PPCConnector.h"

#include "BinaryResources.h"
#include "LinkAnswers.h"
#include "LinkSocket.h"
#include "LogStream.h"
#include "ProgressWindow.h"
#include "RegistrySettings.h"
#include "SettingsTable.h"
#include "SocketServer.h"
#include "UIResourceIds.h"

#include <QByteArray>

#include <algorithm>
#include <thread>

namespace {

using gd::device::LinkClock;
using gd::device::LinkIo;
using gd::device::LinkSocket;
using gd::device::SocketServer;
using namespace std::chrono_literals;

constexpr const char* kDefaultPort = "5432";
constexpr int kDefaultAcceptMs = 30000;
constexpr int kDefaultReceiveMs = 10000;
constexpr int kCaptureAttempts = 10;
// The oldest client whose answers this desktop understands.
constexpr std::int32_t kClientVersion = 201001;
// How long the client-wait thread looks for the terminate event after a failed accept.
constexpr auto kTerminateWait = 100ms;
constexpr auto kWindowPollInterval = 10ms;

int EnvironmentMs(const char* name, int nDefault)
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue(name, &ok);
    return ok && ms > 0 ? std::min(ms, gd::device::kMaxLinkWaitMs) : nDefault;
}

QByteArray ServerPort()
{
    const QByteArray port = qgetenv("GLIMMERDRIFT_SP_PORT");
    return port.isEmpty() ? QByteArray(kDefaultPort) : port;
}

LinkClock::time_point AcceptDeadline()
{
    return LinkClock::now() + std::chrono::milliseconds(EnvironmentMs("GLIMMERDRIFT_SP_ACCEPT_MS", kDefaultAcceptMs));
}

int ReceiveBoundMs()
{
    return EnvironmentMs("GLIMMERDRIFT_DEVICE_TIMEOUT_MS", kDefaultReceiveMs);
}

} // namespace

std::shared_ptr<LinkSocket> CPPCConnector::Client() const
{
    const std::lock_guard lock(m_linkMutex);
    return m_pClient;
}

bool CPPCConnector::HasClient() const
{
    return Client() != nullptr;
}

bool CPPCConnector::IsSocketServerOpen() const
{
    const std::lock_guard lock(m_linkMutex);
    return m_pServer != nullptr;
}

void CPPCConnector::DropClient(const std::shared_ptr<LinkSocket>& pClient, bool bQuiet)
{
    if (!pClient)
        return;
    {
        const std::lock_guard lock(m_linkMutex);
        if (m_pClient == pClient)
            m_pClient.reset();
    }
    if (!bQuiet)
        pClient->SendCommand("SHUTDOWN", LinkClock::now()); // only if it goes at once
    pClient->Shutdown();
}

bool CPPCConnector::InitSmartphoneApp()
{
    LogAt(3) << "CPPCConnector::InitSmartphoneApp - begin";
    DropClient(Client(), false);
    m_terminateEvent.Reset();

    // Without a user interface nobody would see the hint; it stays due for the window.
    if (m_pUI && theSettings.GetBool(SettingId::ShowFirewallHint)) {
        m_pUI->ShowHint(ids::IDS_FIREWALL_HINT);
        theSettings.SetBool(SettingId::ShowFirewallHint, false);
    }

    if (InitSocketServer()) {
        bool bEnded = false;
        const int nResult = RunClientWait(bEnded);
        if (!bEnded && (nResult == CLIENT_NOT_FOUND || nResult == CLIENT_OUTDATED)) {
            if (m_pUI)
                m_pUI->ShowHint(ids::IDS_CLIENT_INSTALL_HINT);
            InstallPackage(gd::resources::IDR_PACKAGE_SMARTPHONE, true);
            RunClientWait(bEnded); // a second miss is not acted on
        }
        m_terminateEvent.Set();
    }

    m_bConnected = HasClient();
    LogAt(3) << "CPPCConnector::InitSmartphoneApp - end: connected = " << (m_bConnected ? "true" : "false");
    return m_bConnected;
}

int CPPCConnector::RunClientWait(bool& bEnded)
{
    m_terminateEvent.Reset();
    bEnded = false;
    if (!m_pUI)
        return WaitForClientThread(nullptr); // nobody watches: the thread's body, joined at once

    const std::unique_ptr<ISessionWait> pWait = m_pUI->CreateWait(SessionWaitKind::Connecting);
    ISessionWait& wait = *pWait;
    std::thread worker([this, &wait] {
        try {
            WaitForClientThread(&wait);
        } catch (...) {
            LogAt(1) << "Caught an exception while in WaitForClientThread()";
        }
        wait.WorkerEnded();
    });
    bool bFailed = false;
    try {
        wait.DoModal();
    } catch (...) {
        LogAt(1) << "Caught an exception while in ProgressDlg.DoModal( )";
        bFailed = true;
    }
    const bool bCancelled = wait.IsCancelled();
    // The wait is over: a thread still waiting for the client (the user closed the dialog, or
    // it failed) stops. After a result the thread is past its last wait, and this changes
    // nothing.
    m_terminateEvent.Set();
    if (bCancelled)
        ShutdownClient();
    worker.join();
    bEnded = bCancelled || bFailed;
    return wait.GetResultCode();
}

int CPPCConnector::WaitForClientThread(IConnectingWindow* pDialog)
{
    if (pDialog) {
        pDialog->SetResultCode(0);
        // The caller shows the window; when its wait ends without one, it sets the terminate
        // event, so this look ends either way.
        while (pDialog->GetSafeHwnd() == 0 && !m_terminateEvent.IsSet(kWindowPollInterval)) { }
        PostProgressText(*pDialog, ids::IDS_STATUS_WAITING_CLIENT);
    }

    int nResult = 0;
    if (AcceptClientUntil(AcceptDeadline(), &m_terminateEvent)) {
        if (IsClientOutdated()) {
            // The old client's connection is not used: it is told to close, and the
            // session waits for the client the package brings.
            DropClient(Client(), false);
            m_bConnected = false;
            nResult = CLIENT_OUTDATED;
        } else {
            nResult = CLIENT_CONNECTED;
        }
    } else if (m_terminateEvent.Wait(kTerminateWait)) {
        LogAt(3) << "Received terminate thread event";
        return 0;
    } else {
        nResult = CLIENT_NOT_FOUND;
    }

    if (pDialog) {
        // The result first: the caller reads it as soon as the close has ended its wait.
        pDialog->SetResultCode(nResult);
        if (!pDialog->IsCancelled())
            PostProgressClose(*pDialog);
    }
    return nResult;
}

bool CPPCConnector::InitSocketServer()
{
    bool bResult = false;
    const CLogScope trace("CPPCConnector::InitSocketServer", bResult);
    std::shared_ptr<SocketServer> pOld;
    {
        const std::lock_guard lock(m_linkMutex);
        pOld = std::exchange(m_pServer, nullptr);
    }
    // Every set-up opens the server anew; an earlier one gives its port up first.
    if (pOld)
        pOld->Stop();
    auto pServer = std::make_shared<SocketServer>();
    bResult = pServer->Open(ServerPort().constData());
    if (bResult) {
        const std::lock_guard lock(m_linkMutex);
        m_pServer = pServer;
    }
    return bResult;
}

bool CPPCConnector::AcceptClient()
{
    return AcceptClientUntil(AcceptDeadline(), nullptr);
}

bool CPPCConnector::AcceptClientUntil(LinkClock::time_point deadline, const gd::device::WakeEvent* pAbort)
{
    std::shared_ptr<SocketServer> pServer;
    {
        const std::lock_guard lock(m_linkMutex);
        pServer = m_pServer;
    }
    if (!pServer)
        return false;
    gd::desktop::UniqueFd fd = pServer->Accept(
        deadline,
        [this](const sockaddr_storage& peer) { return gd::device::IsTrustedPeer(peer, m_nDeviceIpAddr.load()); },
        pAbort);
    if (!fd.valid())
        return false;
    auto pClient = std::make_shared<LinkSocket>(std::move(fd));
    std::shared_ptr<LinkSocket> pOld;
    {
        const std::lock_guard lock(m_linkMutex);
        if (m_pServer != pServer)
            return false; // the link ended meanwhile; the connection closes with pClient
        pOld = std::exchange(m_pClient, pClient);
    }
    if (pOld)
        pOld->Shutdown();
    return true;
}

bool CPPCConnector::IsClientOutdated()
{
    const std::shared_ptr<LinkSocket> pClient = Client();
    if (!pClient)
        return false;
    const int nBoundMs = ReceiveBoundMs();
    if (pClient->SendCommand("GET_VERSION", LinkClock::now() + std::chrono::milliseconds(nBoundMs)) != 0)
        return false;
    std::int32_t nVersion = 0;
    if (!gd::device::ReceiveVersionAnswer(*pClient, nBoundMs, nVersion))
        return false;
    LogAt(3) << "Client version: " << nVersion;
    return nVersion < kClientVersion;
}

void CPPCConnector::ShutdownClient()
{
    std::shared_ptr<SocketServer> pServer;
    {
        const std::lock_guard lock(m_linkMutex);
        pServer = std::exchange(m_pServer, nullptr);
    }
    DropClient(Client(), false);
    if (pServer)
        pServer->Stop();
}

bool CPPCConnector::CaptureScreenSocket(gd::desktop::WindowHandle hProgress, QString& strName)
{
    std::shared_ptr<LinkSocket> pClient = Client();
    if (!pClient)
        return false;
    for (int nAttempt = 0; nAttempt < kCaptureAttempts; ++nAttempt) {
        const int nError = pClient
            ? pClient->SendCommand("CAPTURE", LinkClock::now() + std::chrono::milliseconds(ReceiveBoundMs()))
            : ENOTCONN;
        if (nError == 0)
            return ReceiveCapture(*pClient, hProgress, strName);
        LogAt(1) << "Failed to contact client: " << static_cast<std::int32_t>(nError);
        DropClient(pClient, true);
        if (!IsSocketServerOpen())
            return false; // the link has ended: nobody to wait for
        AcceptClient();
        pClient = Client();
    }
    return false;
}

bool CPPCConnector::ReceiveCapture(LinkSocket& client, gd::desktop::WindowHandle hProgress, QString& strName)
{
    QByteArray data;
    if (!gd::device::ReceiveCaptureAnswer(client, ReceiveBoundMs(), data))
        return false;
    return StoreScreenShot(
        reinterpret_cast<const BYTE*>(data.constData()), static_cast<std::size_t>(data.size()), hProgress, strName);
}
