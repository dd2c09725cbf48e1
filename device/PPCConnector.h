#pragma once
// The device session: registers with the connection manager, sets up a session with the
// device it reports, puts the capture module on a Pocket PC (a phone edition gets the package
// that installs it) and takes captures.
//
// The session lives on the thread that calls Init (the main thread): the connection
// manager's notifications are dispatched there. CaptureScreen may run on a worker thread
// while the main thread waits; progress reaches the dialog only by posted messages.
//
// A Smartphone is reached through its client program, which connects to a TCP server of
// this session (PPCConnectorSocket.cpp). The server accepts only this computer and the
// device the connection manager reported (OnLogIpAddr). The environment may move it:
//   GLIMMERDRIFT_SP_PORT        the server's port, default "5432" (the client reads the same)
//   GLIMMERDRIFT_SP_ACCEPT_MS   how long AcceptClient waits for the client, default 30000
// and every receive from the client is bounded like a remote call, by
// GLIMMERDRIFT_DEVICE_TIMEOUT_MS (default 10000; a picture gets one more second for every
// 64 KiB it announces).

#include "DccMan.h"
#include "DeviceSession.h"
#include "RAPIDLL.h"
#include "SessionUI.h"
#include "WakeEvent.h"
#include "WindowMessages.h"

#include <QDeadlineTimer>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class QSocketNotifier;
namespace gd::device {
class LinkSocket;
class SocketServer;
} // namespace gd::device

class CPPCConnector : public IDccManSink, public IDeviceSession {
public:
    // The session binds "RAPI.DLL"; tests may name another library.
    explicit CPPCConnector(ISessionUI* pUI = nullptr, QString strRapiLibrary = QStringLiteral("RAPI.DLL"));
    virtual ~CPPCConnector();
    CPPCConnector(const CPPCConnector&) = delete;
    CPPCConnector& operator=(const CPPCConnector&) = delete;

    bool Init();

    // IUnknown
    HRESULT QueryInterface(const IID& iid, void** ppvObject) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IDccManSink
    HRESULT OnLogIpAddr(DWORD dwIpAddr) override;
    HRESULT OnLogTerminated() override;
    HRESULT OnLogActive() override;
    HRESULT OnLogInactive() override;
    HRESULT OnLogAnswered() override;
    HRESULT OnLogListen() override;
    HRESULT OnLogDisconnection() override;
    HRESULT OnLogError() override;

    // IDeviceSession
    bool IsDeviceActive() const override { return m_bDeviceActive; }
    bool IsDeviceConnected() const override { return m_bConnected; }
    // The session's end, once: the local module copy removed; when connected, the module
    // deleted from the device, the client link ended (ShutdownClient) and the remote API
    // session closed; then the connection manager registration, the library and COM. The
    // destructor runs whatever is left, but there ShutdownClient binds to this class's own:
    // owners of a derived session call Shutdown first.
    void Shutdown() override;

    void InitPocketPCDLL();
    bool CheckVersion();
    void Disconnect();
    void OnConnect(); // the Connect command
    bool IsSmartphone() const;
    bool IsWM5PhoneEdition();

    // Deployment of the capture module.
    int GetProcessorType();
    static int ModuleResourceForProcessor(int nProcessorIndex); // 0 for none
    bool Extract(int nID);
    bool WriteResourceToFile(int nID, const QString& strPath);
    bool UploadCaptureDLL(int nID);
    bool UploadFile(const QString& strLocalPath, const QString& strDevicePath);
    // Installs a package resource, written to the private temporary folder as "setup.cab"
    // (a path that does not fit 260 characters fails). Through the desktop (bDesktop): the
    // description file beside it as "setup.ini", then the application manager named by the
    // machine hive (App Paths of "CEAPPMGR.EXE") runs with it, the folder as its working
    // folder, and is waited for at most 120 s; without a manager on a newer system hint 181
    // is shown instead. On the device: uploaded as "\Glimmerdrift.cab", the device's installer
    // started on it, then after 2 s up to five calls into the module 1 s apart until one
    // answers. True unless writing or uploading the package failed; the manager's and the
    // installer's own outcomes are not examined.
    bool InstallPackage(int nID, bool bDesktop);
    // The phone-edition install on a thread of its own, reaching the wait only by posted
    // messages: text 14 and 25 %, the Pocket PC package installed on the device, then 50, 75
    // and 100 % 250 ms apart, text 182, and the close 500 ms later. When the install fails it
    // ends there and the wait stays for the user to close.
    static void InstallThread(IProgressWindow& dialog, CPPCConnector& connector);

    // Captures. hProgress is the progress dialog's window (0: none). On success strName
    // holds the new file's name without its folder.
    bool CaptureScreen(gd::desktop::WindowHandle hProgress, QString& strName);
    bool CaptureScreenStream(gd::desktop::WindowHandle hProgress, QString& strName);
    bool CaptureScreenBuffer(gd::desktop::WindowHandle hProgress, QString& strName);
    bool StoreScreenShot(const BYTE* pData, std::size_t nSize, gd::desktop::WindowHandle hProgress, QString& strName);
    static void MakeCaptureFileName(
        const QString& strFolder, const QString& strPrefix, const QString& strExtension, QString& strPath);
    // The save format of this session's captures, a save-format index (0 BMP, 1 PNG, 2 GIF,
    // 3 JPG, 4 JPEG); -1, the default, takes the FormatIndex setting at every capture.
    void SetCaptureFormat(int nFormatIndex) { m_nCaptureFormat = nFormatIndex; }

    // The Smartphone link. InitSmartphoneApp sets the session up: the server, the connecting
    // wait for the client (installing the client package when none or an old one answers);
    // connected exactly when a client is connected at its end. AcceptClient waits for the
    // client (replacing any earlier connection); IsClientOutdated asks its version ("GET_VERSION",
    // below 201001 is old); ShutdownClient sends "SHUTDOWN", ends the connection and the server
    // (any thread; a capture in progress fails at once). Virtual, so tests can stand in for them.
    virtual bool InitSmartphoneApp();
    bool InitSocketServer();
    bool AcceptClient();
    bool IsClientOutdated();
    virtual void ShutdownClient();
    // One capture over the link: up to ten attempts, each failed send followed by a wait for
    // the client to connect again.
    virtual bool CaptureScreenSocket(gd::desktop::WindowHandle hProgress, QString& strName);
    bool HasClient() const;
    bool IsSocketServerOpen() const;

    const QString& LocalModulePath() const { return m_localModulePath; }
    const QString& RemoteModulePath() const { return m_remoteModulePath; }
    bool IsModuleUploaded() const { return m_bModuleUploaded; }
    CRAPIDLL& Rapi() { return m_RapiDll; }

private:
    bool UnpackAndStore(const BYTE* pData, std::size_t nSize, bool bLogZlibError, gd::desktop::WindowHandle hProgress,
        QString& strName);
    static void PostProgress(gd::desktop::WindowHandle hProgress, std::uintptr_t nKind, std::intptr_t nValue);
    static std::u16string Wide(const QString& s); // a device path for the remote calls
    void DispatchNotifications();
    // Puts the module this session deployed back on the device (UploadCaptureDLL with the
    // same resource); false when the session did not deploy one or the upload failed.
    bool RedeployModule();
    // Shutdown's steps; ShutdownClient dispatches as the object's type at the time of the call.
    void EndSession();
    // This session's own folder in the private temporary folder (with a trailing '/'), made at
    // first use and removed when the session ends, so that two runs of the program never
    // replace, upload or remove each other's copy of the module. Empty when it cannot be made.
    QString SessionFolder();
    // Whether to try again a device call that the device refused with a sharing violation:
    // another session of the program on the same device is writing or loading the module, which
    // takes moments. Waits a little and answers true until the deadline; logs the giving up.
    bool RetryWhileInUse(DWORD dwError, const QDeadlineTimer& deadline);
    // How long a module in use on the device is waited for.
    static constexpr int kModuleInUseWaitMs = 10000;
    // The Pocket PC package on a phone edition: InstallThread behind the UI's install wait
    // (DoModal, then the thread joined), or the install alone without a UI.
    void InstallDevicePackage();
    // InstallPackage's two ways, once the package is written into strFolder.
    bool InstallThroughDesktop(const QString& strFolder);
    bool InstallOnDevice(const QString& strPackage);

    // The Smartphone link's own steps (PPCConnectorSocket.cpp).
    // One connecting wait: WaitForClientThread on a thread of its own while the wait is shown
    // (without a user interface, on this thread). Returns the thread's result code; bEnded
    // when the wait ended without a result to act on (the user closed it, or it failed).
    int RunClientWait(bool& bEnded);
    // The thread body: waits for the client and asks its version. Stores the result code in
    // the wait (if any) before it closes the wait, and returns it; 0 when told to stop.
    int WaitForClientThread(IConnectingWindow* pDialog);
    // AcceptClient until the deadline; pAbort, when set, ends the wait.
    bool AcceptClientUntil(std::chrono::steady_clock::time_point deadline, const gd::device::WakeEvent* pAbort);
    // The answer to "CAPTURE" (LinkAnswers.h), stored as a capture.
    bool ReceiveCapture(gd::device::LinkSocket& client, gd::desktop::WindowHandle hProgress, QString& strName);
    std::shared_ptr<gd::device::LinkSocket> Client() const;
    // Ends this connection, if it is still the client: "SHUTDOWN" (unless bQuiet), then shut down.
    void DropClient(const std::shared_ptr<gd::device::LinkSocket>& pClient, bool bQuiet);

    ISessionUI* m_pUI;
    QString m_strModuleName;
    QString m_localModulePath;
    QString m_sessionFolder; // SessionFolder(), once made
    QString m_remoteModulePath;
    std::atomic<std::int32_t> m_nRefCount { 1 };
    IDccMan* m_pDccMan = nullptr;
    IDccManEvents* m_pDccEvents = nullptr;
    std::unique_ptr<QSocketNotifier> m_pNotifier;
    DWORD m_dwCookie = 0;
    bool m_bComInitialized = false;
    std::atomic<bool> m_bConnected { false };
    std::atomic<bool> m_bDeviceActive { false };
    bool m_bModuleUploaded = false;
    bool m_bShutDown = false;
    std::atomic<int> m_nCaptureFormat { -1 };
    int m_nModuleResource = 0; // the resource deployed as the module
    // The Win32 error of the last failed remote call of a capture; set on the capturing thread
    // and read there (captures do not overlap).
    DWORD m_dwInvokeError = 0;
    CEOSVERSIONINFO m_versionInfo {};
    CRAPIDLL m_RapiDll;

    // The Smartphone link. The server and the client are replaced and ended by any thread
    // under the lock; users take their own reference, so an end elsewhere never closes a
    // descriptor under them.
    mutable std::mutex m_linkMutex;
    std::shared_ptr<gd::device::SocketServer> m_pServer;
    std::shared_ptr<gd::device::LinkSocket> m_pClient;
    // Tells the client-wait thread to stop; reset before each wait, set when it is over.
    gd::device::WakeEvent m_terminateEvent;
    std::atomic<std::uint32_t> m_nDeviceIpAddr { 0 };
};
