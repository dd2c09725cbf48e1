// The device session: construction, registration with the connection manager, the
// notifications, session set-up for a Pocket PC and its end.

#include "PPCConnector.h"

#include "LogStream.h"
#include "RegistrySettings.h"
#include "RemoteCallError.h"
#include "SettingsTable.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <cstring>

namespace {

const char* BoolText(bool b)
{
    return b ? "true" : "false";
}

// Text of a fixed wide buffer up to its first zero.
QString FromWide(const char16_t* text, std::size_t maxChars)
{
    // Stops at maxChars when no zero comes, so a buffer the device filled to the end is never read
    // past.
    std::size_t n = 0;
    while (n < maxChars && text[n] != 0)
        ++n;
    return QString::fromUtf16(text, static_cast<qsizetype>(n));
}

} // namespace

std::u16string CPPCConnector::Wide(const QString& s)
{
    // Copies the UTF-16 units without a terminator; c_str on the result supplies one for the
    // remote calls.
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size()));
}

// Only stores the interface and the library path; nothing is loaded until Init.
CPPCConnector::CPPCConnector(ISessionUI* pUI, QString strRapiLibrary)
    : m_pUI(pUI)
    , m_RapiDll(std::move(strRapiLibrary))
{
    const CLogScope trace("CPPCConnector::CPPCConnector");
}

CPPCConnector::~CPPCConnector()
{
    // EndSession is guarded by m_bShutDown, so after a Shutdown this does nothing more.
    EndSession();
}

void CPPCConnector::Shutdown()
{
    EndSession();
}

void CPPCConnector::EndSession()
{
    // The flag is set first, so every step below runs at most once, even across Shutdown and the
    // destructor.
    if (m_bShutDown)
        return;
    m_bShutDown = true;
    if (!m_localModulePath.isEmpty())
        QFile::remove(m_localModulePath);
    if (!m_sessionFolder.isEmpty())
        QDir().rmdir(m_sessionFolder);
    // The remote module is deleted while RAPI is still initialised, so this comes before
    // CeRapiUninit.
    if (m_bConnected) {
        // Another session on the device may be using the module right now: it stays then.
        if (m_bModuleUploaded && !m_RapiDll.CeDeleteFile(reinterpret_cast<LPCWSTR>(m_remoteModulePath.utf16())))
            LogAt(3) << "The capture module stays on the device: " << static_cast<std::uint32_t>(m_RapiDll.CeGetLastError());
        ShutdownClient();
        m_RapiDll.CeRapiUninit();
        m_bConnected = false;
    } else if (IsSocketServerOpen() || HasClient()) {
        ShutdownClient(); // a server left waiting by a Smartphone set-up that found no client
    }
    // The notifier watches a descriptor taken from the events object, so it is dropped before that
    // object is released.
    m_pNotifier.reset();
    if (m_pDccEvents) {
        m_pDccEvents->Release();
        m_pDccEvents = nullptr;
    }
    if (m_pDccMan) {
        // Unadvise uses the cookie that Advise gave in Init, before the manager's reference is
        // given up.
        m_pDccMan->Unadvise(m_dwCookie);
        m_pDccMan->Release();
        m_pDccMan = nullptr;
    }
    // The RAPI library is unloaded only after every call through it above. COM is uninitialised
    // last, and only if Init's CoInitializeEx succeeded.
    m_RapiDll.Unload();
    if (m_bComInitialized) {
        CoUninitialize();
        m_bComInitialized = false;
    }
}

bool CPPCConnector::Init()
{
    bool bResult = false;
    const CLogScope trace("CPPCConnector::Init", bResult);
    // The module path on the device is built from the setting each time Init runs.
    m_strModuleName = theSettings.GetString(SettingId::PPCDLLName);
    m_remoteModulePath = QStringLiteral("\\Windows\\") + m_strModuleName;

    if (!m_RapiDll.Load()) {
        LogAt(1) << "Failed to load RAPI.DLL - no ActiveSync available";
        if (m_pUI)
            m_pUI->ShowGetActiveSyncDlg();
    } else {
        const HRESULT hrInit = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (FAILED(hrInit)) {
            LogAt(1) << "Failed to initialize the COM library: hr = " << static_cast<std::int32_t>(hrInit);
        } else {
            m_bComInitialized = true;
            void* pObject = nullptr;
            const HRESULT hr = CoCreateInstance(CLSID_DccMan, nullptr, CLSCTX_INPROC_SERVER, IID_IDccMan, &pObject);
            if (FAILED(hr) || !pObject) {
                LogAt(1) << "Failed to create COM Object with IDccMan interface: hr = "
                         << static_cast<std::int32_t>(hr);
            } else {
                m_pDccMan = static_cast<IDccMan*>(pObject);
                m_pDccMan->Advise(this, &m_dwCookie);
                void* pEvents = nullptr;
                if (SUCCEEDED(m_pDccMan->QueryInterface(IID_IDccManEvents, &pEvents)) && pEvents) {
                    m_pDccEvents = static_cast<IDccManEvents*>(pEvents);
                    const int fd = m_pDccEvents->NotificationFd();
                    if (fd >= 0) {
                        // The Qt event loop reads notifications from the manager's descriptor, so
                        // they reach the sink methods below only when events are processed.
                        m_pNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
                        QObject::connect(m_pNotifier.get(), &QSocketNotifier::activated, m_pNotifier.get(),
                            [this] { DispatchNotifications(); });
                    }
                }
            }
            // Success means only that the manager object exists; a failed QueryInterface or a
            // negative descriptor still leaves it true, with no notifications wired.
            bResult = SUCCEEDED(hr) && pObject;
        }
    }

    // The hint timer is set on every path, whether or not loading or COM failed.
    if (m_pUI)
        m_pUI->SetFrameTimer(TIMER_ACTIVESYNC_HINT, kActiveSyncHintDelayMs);
    return bResult;
}

void CPPCConnector::DispatchNotifications()
{
    if (m_pDccEvents)
        m_pDccEvents->DispatchNotifications();
}

HRESULT CPPCConnector::QueryInterface(const IID& iid, void** ppvObject)
{
    HRESULT hr = E_NOINTERFACE;
    const CLogScope trace("CPPCConnector::QueryInterface", ": hr = ", hr);
    if (ppvObject) {
        // Only IUnknown and IDccManSink answer; other interfaces get nullptr and E_NOINTERFACE, as
        // COM requires.
        if (iid == IID_IUnknown || iid == IID_IDccManSink) {
            *ppvObject = static_cast<IDccManSink*>(this);
            AddRef();
            hr = S_OK;
        } else {
            *ppvObject = nullptr;
        }
    } else {
        hr = E_POINTER;
    }
    return hr;
}

ULONG CPPCConnector::AddRef()
{
    return static_cast<ULONG>(++m_nRefCount);
}

// At zero the object deletes itself, and its destructor runs EndSession.
ULONG CPPCConnector::Release()
{
    const std::int32_t count = --m_nRefCount;
    if (count == 0)
        delete this;
    return static_cast<ULONG>(count);
}

HRESULT CPPCConnector::OnLogIpAddr(DWORD dwIpAddr)
{
    const CLogScope trace("CPPCConnector::OnLogIpAddr", ": hr = 0");
    // The one address besides this computer's own that the Smartphone link accepts.
    m_nDeviceIpAddr = dwIpAddr;
    return S_OK;
}

HRESULT CPPCConnector::OnLogTerminated()
{
    const CLogScope trace("CPPCConnector::OnLogTerminated", ": hr = 0");
    // RAPI is released only if a session had been set up; the flag is cleared either way.
    if (m_bConnected)
        m_RapiDll.CeRapiUninit();
    m_bConnected = false;
    return S_OK;
}

HRESULT CPPCConnector::OnLogActive()
{
    const CLogScope trace("CPPCConnector::OnLogActive");
    m_bDeviceActive = true;
    // The kind of set-up follows the DeviceType setting, not anything read from the device.
    if (IsSmartphone())
        InitSmartphoneApp();
    else
        InitPocketPCDLL();
    return S_OK;
}

HRESULT CPPCConnector::OnLogInactive()
{
    const CLogScope trace("CPPCConnector::OnLogInactive", ": hr = 0");
    // Disconnect runs while the device still counts as active; the flag is cleared after it.
    Disconnect();
    m_bDeviceActive = false;
    return S_OK;
}

HRESULT CPPCConnector::OnLogAnswered()
{
    const CLogScope trace("CPPCConnector::OnLogAnswered", ": hr = 0");
    return S_OK;
}

HRESULT CPPCConnector::OnLogListen()
{
    const CLogScope trace("CPPCConnector::OnLogListen", ": hr = 0");
    return S_OK;
}

HRESULT CPPCConnector::OnLogDisconnection()
{
    const CLogScope trace("CPPCConnector::OnLogDisconnection", ": hr = 0");
    Disconnect();
    return S_OK;
}

HRESULT CPPCConnector::OnLogError()
{
    const CLogScope trace("CPPCConnector::OnLogError", ": hr = 0");
    return S_OK;
}

bool CPPCConnector::IsSmartphone() const
{
    // This is a case-sensitive exact match: any other value, empty included, means a Pocket PC
    // set-up.
    return theSettings.GetString(SettingId::DeviceType) == QLatin1StringView("SmartPhone");
}

bool CPPCConnector::IsWM5PhoneEdition()
{
    LogAt(3) << "CPPCConnector::IsWM5PhoneEdition - begin ";
    bool bPhone = false;
    // Relies on m_versionInfo as filled by InitPocketPCDLL: with major version 5 or more, a
    // Phone.dll that opens for reading marks the phone edition.
    if (m_versionInfo.dwMajorVersion >= 5) {
        HANDLE h = m_RapiDll.CeCreateFile(u"\\Windows\\Phone.dll", GENERIC_READ, FILE_SHARE_READ, nullptr,
            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE && h != nullptr) {
            m_RapiDll.CeCloseHandle(h);
            bPhone = true;
        }
    }
    LogAt(3) << "CPPCConnector::IsWM5PhoneEdition - end: " << BoolText(bPhone);
    return bPhone;
}

void CPPCConnector::InitPocketPCDLL()
{
    const CLogScope trace("CPPCConnector::InitPocketPCDLL");
    // On failure nothing is connected and the session stays as it was.
    const HRESULT hr = m_RapiDll.CeRapiInit();
    if (FAILED(hr)) {
        LogAt(1) << "Failed to initialize CeRapi: " << static_cast<std::int32_t>(hr);
        return;
    }
    // The size field must be set before CeGetVersionEx, which fills in the rest.
    m_versionInfo = {};
    m_versionInfo.dwOSVersionInfoSize = sizeof(CEOSVERSIONINFO);
    if (!m_RapiDll.CeGetVersionEx(&m_versionInfo)) {
        LogAt(3) << "Failed to get version info from device ";
        return;
    }

    QString strSystem = QStringLiteral("Unknown");
    CEOSVERSIONINFO describe {};
    describe.dwOSVersionInfoSize = sizeof(CEOSVERSIONINFO);
    // A second query only builds the log line; m_versionInfo stays the one used for decisions.
    if (m_RapiDll.CeGetVersionEx(&describe) && describe.dwPlatformId == VER_PLATFORM_WIN32_CE) {
        strSystem = QStringLiteral("Windows CE %1.%2 (Build %3) - %4")
                        .arg(static_cast<int>(describe.dwMajorVersion))
                        .arg(static_cast<int>(describe.dwMinorVersion))
                        .arg(static_cast<int>(describe.dwBuildNumber))
                        .arg(FromWide(describe.szCSDVersion, 128));
    }
    LogAt(3) << "Device OS: " << strSystem;

    const int nResource = ModuleResourceForProcessor(GetProcessorType());

    if (IsWM5PhoneEdition()) {
        QString strVersion;
        HKEY hKey = nullptr;
        // A result of 0 means the key opened.
        if (m_RapiDll.CeRegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\ZELT\\Glimmerdrift", 0, 0, &hKey) == 0) {
            char16_t buffer[80] = {}; // 160 bytes
            // 80 units are 160 bytes; offering 158 keeps buffer[79] zero, so even a full value
            // ends in a terminator.
            DWORD cbData = sizeof buffer - sizeof buffer[0]; // the last character stays a terminator
            m_RapiDll.CeRegQueryValueEx(hKey, u"Version", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &cbData);
            m_RapiDll.CeRegCloseKey(hKey);
            strVersion = FromWide(buffer, 80);
        }
        // Any version other than 2.0, including a missing key, installs the package. The session
        // then counts as connected whatever the install did, and m_bModuleUploaded stays false, so
        // EndSession deletes no module.
        if (strVersion != QLatin1StringView("2.0"))
            InstallDevicePackage();
        m_bConnected = true;
    } else {
        m_nModuleResource = nResource;
        // Without the module on the device there is nothing to capture with, and nothing of
        // this session's to remove at its end: the session stays unconnected.
        if (UploadCaptureDLL(nResource)) {
            m_bModuleUploaded = true;
            m_bConnected = true;
        } else {
            LogAt(1) << "Failed to deploy the capture module: " << m_remoteModulePath;
        }
    }
}

bool CPPCConnector::CheckVersion()
{
    bool bResult = false;
    const CLogScope trace("CPPCConnector::CheckVersion", bResult);
    if (m_bConnected) {
        DWORD cbOutput = 0;
        BYTE* pOutput = nullptr;
        const std::u16string path = Wide(m_remoteModulePath);
        // Calls RapiGetVersion in the module at m_remoteModulePath; the answer buffer is freed
        // below with LocalFree.
        const HRESULT hr
            = m_RapiDll.CeRapiInvoke(path.c_str(), u"RapiGetVersion", 0, nullptr, &cbOutput, &pOutput, nullptr, 0);
        if (FAILED(hr)) {
            LogAt(1) << "Failed to call RapiGetVersion: " << RemoteCallErrorText(m_RapiDll.CeGetLastError());
        } else if (pOutput) {
            // The answer is untrusted: compare only what it holds, and read no further than it.
            const std::size_t chars = cbOutput / sizeof(char16_t);
            // An odd byte count loses its last byte: 9 bytes give 4 characters, so 8 bytes are
            // copied.
            std::u16string answer(chars, u'\0');
            std::memcpy(answer.data(), pOutput, chars * sizeof(char16_t));
            const QString text = FromWide(answer.c_str(), chars);
            // Only the first four units count, so V2.0 and anything longer that starts with it
            // both pass.
            bResult = chars >= 4 && answer.compare(0, 4, u"V2.0") == 0;
            if (!bResult)
                LogAt(1) << "Found version: " << text;
        }
        // Reached on every path inside the if, whether or not the call succeeded.
        LocalFree(pOutput);
    }
    return bResult;
}

void CPPCConnector::Disconnect()
{
    if (m_bConnected) {
        // A session with a client ends through ShutdownClient; otherwise RAPI is released.
        if (HasClient())
            ShutdownClient();
        else
            m_RapiDll.CeRapiUninit();
    }
    m_bConnected = false;
}

void CPPCConnector::OnConnect()
{
    // Unlike OnLogActive, this leaves m_bDeviceActive as it is, and it does nothing when already
    // connected.
    if (m_bConnected)
        return;
    if (IsSmartphone())
        InitSmartphoneApp();
    else
        InitPocketPCDLL();
}

