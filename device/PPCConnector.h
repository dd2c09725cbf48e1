#pragma once
// The device session: registers with the connection manager, sets up a session with the
// device it reports, puts the capture module on a Pocket PC (a phone edition gets the package
// that installs it) and takes captures.
//
// The session lives on the thread that calls Init (the main thread): the connection
// manager's notifications are dispatched there. CaptureScreen may run on a worker thread
// while the main thread waits; progress reaches the dialog only by posted messages.

#include "DccMan.h"
#include "DeviceSession.h"
#include "RAPIDLL.h"
#include "SessionUI.h"
#include "WindowMessages.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class QSocketNotifier;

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

    const QString& LocalModulePath() const { return m_localModulePath; }
    const QString& RemoteModulePath() const { return m_remoteModulePath; }
    bool IsModuleUploaded() const { return m_bModuleUploaded; }
    CRAPIDLL& Rapi() { return m_RapiDll; }

protected:
    // The Smartphone socket link is not built yet: these report failure (logged), and
    // ShutdownClient has no client to end (it does nothing when no client is connected).
    // Virtual, so tests can stand in for them.
    virtual bool InitSmartphoneApp();
    virtual bool CaptureScreenSocket(gd::desktop::WindowHandle hProgress, QString& strName);
    virtual void ShutdownClient();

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
    // The Pocket PC package on a phone edition: InstallThread behind the UI's install wait
    // (DoModal, then the thread joined), or the install alone without a UI.
    void InstallDevicePackage();
    // InstallPackage's two ways, once the package is written into strFolder.
    bool InstallThroughDesktop(const QString& strFolder);
    bool InstallOnDevice(const QString& strPackage);

    ISessionUI* m_pUI;
    QString m_strModuleName;
    QString m_localModulePath;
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
    int m_nModuleResource = 0; // the resource deployed as the module
    // The Win32 error of the last failed remote call of a capture; set on the capturing thread
    // and read there (captures do not overlap).
    DWORD m_dwInvokeError = 0;
    CEOSVERSIONINFO m_versionInfo {};
    CRAPIDLL m_RapiDll;
};
