// One capture: the remote call to the capture module (stream form first, buffer form when the
// module refuses the stream), unpacking the CompressedPicture and storing the capture file.

#include "PPCConnector.h"

#include "CaptureCache.h"
#include "CaptureFileName.h"
#include "CapturePngWriter.h"
#include "CompressedPicture.h"
#include "LogStream.h"
#include "ProgressWindow.h"
#include "RegistrySettings.h"
#include "RemoteCallError.h"
#include "ScreenCapture.h"
#include "SettingsTable.h"
#include "UIResourceIds.h"

#include <QDateTime>
#include <QDir>
#include <QImage>

#include <memory>

namespace {

void LogInvokeError(DWORD dwError)
{
    switch (dwError) {
    case ERROR_FILE_NOT_FOUND:
        LogAt(1) << "file not found";
        break;
    case ERROR_SHARING_VIOLATION: // tried again for a while (RetryWhileInUse)
        LogAt(3) << "The capture module is in use on the device";
        break;
    case ERROR_CALL_NOT_IMPLEMENTED:
        LogAt(1) << "call not implemented";
        break;
    case ERROR_EXCEPTION_IN_SERVICE:
        LogAt(1) << "exception";
        break;
    default:
        LogAt(1) << "Failed to call remote DLL: " << RemoteCallErrorText(dwError);
        break;
    }
}

struct StreamRelease {
    void operator()(IRAPIStream* p) const
    {
        if (p)
            p->Release();
    }
};

struct LocalRelease {
    void operator()(BYTE* p) const { LocalFree(p); }
};

} // namespace

void CPPCConnector::PostProgress(gd::desktop::WindowHandle hProgress, std::uintptr_t nKind, std::intptr_t nValue)
{
    if (hProgress != 0 && gd::desktop::IsWindow(hProgress))
        gd::desktop::PostMessage(hProgress, WM_PROGRESS_UPDATE, nKind, nValue);
}

bool CPPCConnector::CaptureScreen(gd::desktop::WindowHandle hProgress, QString& strName)
{
    bool bResult = false;
    const CLogScope trace("CPPCConnector::CaptureScreen", bResult);
    PostProgress(hProgress, PROGRESS_TEXT, ids::IDS_STATUS_CAPTURING);
    PostProgress(hProgress, PROGRESS_PERCENT, 25);
    if (IsSmartphone()) {
        bResult = CaptureScreenSocket(hProgress, strName);
        return bResult;
    }
    const QDeadlineTimer inUse(kModuleInUseWaitMs);
    do {
        m_dwInvokeError = 0;
        bResult = CaptureScreenStream(hProgress, strName);
    } while (!bResult && RetryWhileInUse(m_dwInvokeError, inUse));
    // Another session on the same device deletes the module when it ends; this one puts it
    // back and tries once more instead of failing with "file not found" from now on. (While
    // another session writes it, the device refuses it as in use: that is waited out above.)
    if (!bResult && m_dwInvokeError == ERROR_FILE_NOT_FOUND && RedeployModule())
        bResult = CaptureScreenStream(hProgress, strName);
    return bResult;
}

bool CPPCConnector::RedeployModule()
{
    if (!m_bModuleUploaded)
        return false; // a module this session did not put there is not its to replace
    LogAt(3) << "The capture module is gone from the device; deploying it again";
    return UploadCaptureDLL(m_nModuleResource);
}

bool CPPCConnector::CaptureScreenStream(gd::desktop::WindowHandle hProgress, QString& strName)
{
    const std::u16string path = Wide(m_remoteModulePath);
    IRAPIStream* pRaw = nullptr;
    const HRESULT hr
        = m_RapiDll.CeRapiInvoke(path.c_str(), u"RapiAcquireScreenShotStream", 0, nullptr, nullptr, nullptr, &pRaw, 0);
    const std::unique_ptr<IRAPIStream, StreamRelease> pStream(pRaw);
    if (FAILED(hr) || !pStream) {
        const DWORD dwError = FAILED(hr) ? m_RapiDll.CeGetLastError() : ERROR_INVALID_HANDLE;
        if (dwError == ERROR_INVALID_PARAMETER)
            return CaptureScreenBuffer(hProgress, strName);
        m_dwInvokeError = dwError;
        LogInvokeError(dwError);
        return false;
    }

    BYTE sizeWord[4] = {};
    ULONG nRead = 0;
    const HRESULT hrSize = pStream->Read(sizeWord, sizeof sizeWord, &nRead);
    if (hrSize != S_OK || nRead != sizeof sizeWord) {
        LogAt(1) << "Failed to get data size: " << static_cast<std::int32_t>(hrSize);
        return false;
    }
    const std::uint32_t nSize = static_cast<std::uint32_t>(sizeWord[0]) | static_cast<std::uint32_t>(sizeWord[1]) << 8
        | static_cast<std::uint32_t>(sizeWord[2]) << 16 | static_cast<std::uint32_t>(sizeWord[3]) << 24;
    if (nSize < 4) {
        LogAt(1) << gd::device::UnpackProblemText(gd::device::UnpackResult::TooShort) << ": "
                 << static_cast<std::uint32_t>(nSize);
        return false;
    }
    if (nSize > gd::device::kMaxCompressedBytes) {
        LogAt(1) << "Failed to get data: the announced length " << static_cast<std::uint32_t>(nSize)
                 << " is larger than a capture can be";
        return false;
    }
    QByteArray data(static_cast<qsizetype>(nSize), Qt::Uninitialized);
    PostProgress(hProgress, PROGRESS_PERCENT, 70);
    const HRESULT hrData = pStream->Read(data.data(), nSize, &nRead);
    if (hrData != S_OK || nRead != nSize) {
        LogAt(1) << "Failed to get data";
        return false;
    }
    return UnpackAndStore(reinterpret_cast<const BYTE*>(data.constData()), nSize, true, hProgress, strName);
}

bool CPPCConnector::CaptureScreenBuffer(gd::desktop::WindowHandle hProgress, QString& strName)
{
    bool bResult = false;
    const CLogScope trace("CPPCConnector::CaptureScreenBuffer", bResult);
    const std::u16string path = Wide(m_remoteModulePath);
    DWORD cbOutput = 0;
    BYTE* pRaw = nullptr;
    const HRESULT hr = m_RapiDll.CeRapiInvoke(
        path.c_str(), u"RapiAcquireScreenShotBuffer", 0, nullptr, &cbOutput, &pRaw, nullptr, 0);
    const std::unique_ptr<BYTE, LocalRelease> pOutput(pRaw);
    if (FAILED(hr)) {
        m_dwInvokeError = m_RapiDll.CeGetLastError();
        LogInvokeError(m_dwInvokeError);
    } else
        bResult = StoreScreenShot(pOutput.get(), cbOutput, hProgress, strName);
    return bResult;
}

bool CPPCConnector::StoreScreenShot(
    const BYTE* pData, std::size_t nSize, gd::desktop::WindowHandle hProgress, QString& strName)
{
    return UnpackAndStore(pData, nSize, false, hProgress, strName);
}

bool CPPCConnector::UnpackAndStore(
    const BYTE* pData, std::size_t nSize, bool bStreamForm, gd::desktop::WindowHandle hProgress, QString& strName)
{
    using gd::device::UnpackResult;
    QByteArray picture;
    if (!bStreamForm)
        PostProgress(hProgress, PROGRESS_PERCENT, 70);
    const UnpackResult unpacked = gd::device::UnpackCompressedPicture(pData, nSize, picture);
    if (unpacked != UnpackResult::Ok) {
        // A damaged stream is reported by the stream form only; the buffer and socket forms
        // fail silently there, as callers expect. The length problems are always reported.
        if (unpacked != UnpackResult::ZlibError || bStreamForm)
            LogAt(1) << gd::device::UnpackProblemText(unpacked);
        return false;
    }

    QString problem;
    const QString strFolder = CaptureCacheFolder(&problem);
    if (strFolder.size() > gd::device::kMaxCapturePathChars)
        problem = strFolder.left(gd::device::kMaxCapturePathChars) + " (longer than 519 characters)";
    else if (strFolder.isEmpty() && problem.isEmpty())
        problem = " (not set)";
    if (!problem.isEmpty()) {
        LogAt(1) << "Failed to use the capture cache folder: " << problem;
        return false;
    }
    if (!QDir(strFolder).exists() && !QDir().mkpath(strFolder)) {
        LogAt(1) << "Failed to create Capture Cache: " << strFolder;
        return false;
    }
    const int nChosen = m_nCaptureFormat;
    const std::int32_t nFormat = nChosen >= 0 ? nChosen : theSettings.GetInt(SettingId::FormatIndex);
    const QString strExtension = CScreenCapture::FormatExtension(nFormat);
    if (strExtension.isEmpty()) {
        // Without an extension the writer could not tell the format, and the name would not
        // be listed as a capture.
        LogAt(1) << "Failed to get the file extension of save format: " << nFormat;
        return false;
    }
    QString strWanted;
    MakeCaptureFileName(strFolder, QStringLiteral("GD_"), strExtension, strWanted);
    PostProgress(hProgress, PROGRESS_PERCENT, bStreamForm ? 90 : 80);

    // The whole file in memory first. PNG, the default save format, goes through the fast
    // writer; whatever it does not take, and every other format, through the capture item's
    // codec. Only a complete file then gets a capture's name.
    using gd::device::KeepWrittenPicture;
    using gd::device::PngWriteResult;
    KeepWrittenPicture::Record({}, {});
    QImage decoded;
    QByteArrayView file;
    QByteArray general;
    PngWriteResult fast = PngWriteResult::NotDeviceLayout;
    if (CScreenCapture::FormatFromName(strExtension) == CScreenCapture::FormatPng)
        fast = gd::device::EncodeCapturePng(picture, file, KeepWrittenPicture::Wanted() ? &decoded : nullptr);
    if (fast == PngWriteResult::NotDeviceLayout) {
        if (CScreenCapture::EncodeReceived(
                strWanted, picture.constData(), static_cast<std::size_t>(picture.size()), general))
            fast = PngWriteResult::Written;
        file = general;
    }
    QString errorText = QStringLiteral("the picture could not be encoded");
    const QString strPath = fast == PngWriteResult::Written
        ? gd::device::StoreCaptureFile(strWanted, file, !gd::device::TransientCaptureWrites::Active(), errorText)
        : QString();
    PostProgress(hProgress, PROGRESS_PERCENT, 90);
    if (strPath.isEmpty()) {
        LogAt(1) << "Saving failed: " << strWanted.left(gd::device::kMaxCapturePathChars) << " Error: " << errorText;
        return false;
    }
    KeepWrittenPicture::Record(strPath, std::move(decoded));
    strName = strPath.mid(strPath.lastIndexOf('/') + 1);
    return true;
}

void CPPCConnector::MakeCaptureFileName(
    const QString& strFolder, const QString& strPrefix, const QString& strExtension, QString& strPath)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    // Joined piece by piece: the folder may hold '%' and must not be read as a format.
    const QString stamp = QStringLiteral("%1%2%3_%4%5%6")
                              .arg(d.year())
                              .arg(d.month(), 2, 10, QChar('0'))
                              .arg(d.day(), 2, 10, QChar('0'))
                              .arg(t.hour(), 2, 10, QChar('0'))
                              .arg(t.minute(), 2, 10, QChar('0'))
                              .arg(t.second(), 2, 10, QChar('0'));
    strPath = strFolder + '/' + strPrefix + stamp + strExtension;
}
