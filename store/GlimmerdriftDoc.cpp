#include "GlimmerdriftDoc.h"

#include "CaptureCache.h"
#include "FileMoves.h"
#include "GlimmerdriftApp.h"
#include "LogStream.h"
#include "RegistrySettings.h"
#include "StringTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

namespace {

constexpr char kProductName[] = "Glimmerdrift";
constexpr std::uint32_t kIdsDeleteCacheQuestion = 12;
constexpr std::uint32_t kIdsTitlePrefix = 133;
constexpr std::uint32_t kIdsNotAPicture = 172;
constexpr qsizetype kMaxPatternLength = 520;

} // namespace

CGlimmerdriftDoc::CGlimmerdriftDoc() = default;

CGlimmerdriftDoc::~CGlimmerdriftDoc()
{
    // A recording under way is kept: it ends here as if stopped, without asking anybody.
    m_pUser = nullptr;
    m_pViews = nullptr;
    StopRecording();
    if (!m_strLastLiveFile.isEmpty())
        QFile::remove(m_strLastLiveFile);
    m_pCurrent = nullptr;
    m_captures.clear();
}

bool CGlimmerdriftDoc::OnNewDocument()
{
    const CLogScope trace("CGlimmerdriftDoc::OnNewDocument", ": TRUE");
    if (m_pViews)
        m_pViews->ResetScrollSizes();
    m_pCurrent = nullptr;
    ReadCaptureCache();
    return true;
}

void CGlimmerdriftDoc::ReadCaptureCache()
{
    const CLogScope trace("CGlimmerdriftDoc::ReadCaptureCache");
    const QString folder = CaptureCacheFolder();
    DestroyAllItems();
    // An empty setting names no folder (not the working directory).
    if (!folder.isEmpty()) {
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
        names.removeIf([](const QString& name) { return !CScreenCapture::IsCaptureFileName(name); });
        // No file is read here: an item decodes its picture when it is first needed, and the
        // thumbnail list draws its thumbnails on the worker threads.
        for (const QString& name : names)
            m_captures.push_back(std::make_unique<CScreenCapture>(folder, name));
    }
}

void CGlimmerdriftDoc::DestroyAllItems()
{
    // The current item goes with the list; it must not be left pointing into it.
    m_pCurrent = nullptr;
    m_captures.clear();
}

void CGlimmerdriftDoc::SelectItem(int index)
{
    const CLogScope trace("CGlimmerdriftDoc::SelectItem");
    m_pCurrent = nullptr;
    IThumbnailList* pList = GetThumbnailView();
    CScreenCapture* pFound = pList ? pList->GetItemCapture(index) : nullptr;
    // Only an item of ours may become current, whatever a stale list hands back.
    const bool ours = pFound && std::any_of(m_captures.begin(), m_captures.end(), [pFound](const auto& item) {
        return item.get() == pFound;
    });
    if (ours) {
        m_pCurrent = pFound;
        if (m_bLiveMode) {
            StopRecording();
            m_bLiveMode = false;
            SelectItem(0);
            if (m_pTimers)
                m_pTimers->KillTimer(kLiveTimerId);
        }
        UpdateAllViews();
    }
}

void CGlimmerdriftDoc::AddFile(const QString& folder, const QString& name)
{
    if (!CScreenCapture::IsCaptureFileName(name)) {
        if (m_pUser)
            m_pUser->ShowMessage(LoadString(kIdsNotAPicture), kProductName, IDocumentUser::Icon::Error);
        return;
    }
    // One file, one item: a capture that replaced an older file of the same second, or a file
    // opened twice, takes the place of the item that already shows that file.
    const QString path = QDir::cleanPath(folder + '/' + name);
    m_captures.remove_if([&](const std::unique_ptr<CScreenCapture>& item) {
        if (QDir::cleanPath(item->GetPath()) != path)
            return false;
        if (m_pCurrent == item.get())
            m_pCurrent = nullptr;
        return true;
    });

    auto pItem = std::make_unique<CScreenCapture>(folder, name);
    m_pCurrent = pItem.get();
    m_captures.push_front(std::move(pItem));
    if (IThumbnailList* pList = GetThumbnailView()) {
        m_nThumbCount = pList->Rebuild();
        pList->SelectIndex(GetCurrentIndex());
    }
}

void CGlimmerdriftDoc::AddCapture(const QString& name)
{
    AddFile(CaptureCacheFolder(), name);
}

bool CGlimmerdriftDoc::OnOpenDocument(const QString& path)
{
    const QFileInfo info(path);
    AddFile(info.path(), info.fileName());
    return true;
}

void CGlimmerdriftDoc::DeleteCurrent()
{
    if (!m_pCurrent || !m_pUser)
        return;
    if (!m_pCurrent->Delete(*m_pUser))
        return;

    const int position = GetCurrentIndex();
    CScreenCapture* pGone = m_pCurrent;
    m_pCurrent = nullptr;
    m_captures.remove_if([pGone](const auto& item) { return item.get() == pGone; });
    const int left = static_cast<int>(m_captures.size());

    IThumbnailList* pList = GetThumbnailView();
    if (left > 0) {
        if (pList)
            m_nThumbCount = pList->Rebuild();
        const int next = std::min(position, left - 1);
        SelectItem(next);
        if (pList)
            pList->SelectIndex(next);
    } else {
        if (pList)
            m_nThumbCount = pList->Rebuild();
        UpdateAllViews();
    }
}

void CGlimmerdriftDoc::DeleteCaptureCache()
{
    const QString folder = CaptureCacheFolder();
    if (!m_pUser || !m_pUser->AskYesNo(LoadString(kIdsDeleteCacheQuestion) + folder, kProductName))
        return;

    const QString extension = CScreenCapture::FormatExtension(theSettings.GetInt(SettingId::FormatIndex));
    const QString pattern = folder + "/*" + extension;
    int error = 0;
    int moved = 0;
    // Without an extension the pattern would take every file of the folder, pictures of other
    // formats and foreign files alike; only the chosen format's captures may go.
    if (folder.isEmpty() || extension.isEmpty() || pattern.size() > kMaxPatternLength) {
        error = EINVAL;
    } else if (!QFileInfo(folder).isDir()) {
        error = ENOENT;
    } else {
        const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
        for (const QString& name : names) {
            if (!name.endsWith(extension, Qt::CaseInsensitive))
                continue;
            const gd::store::TrashResult result = gd::store::MoveToTrash(folder + '/' + name);
            if (result.ok)
                ++moved;
            else if (error == 0)
                error = result.error;
        }
    }
    if (error != 0) {
        LogAt(1) << "Failed to delete capture cache: " << pattern;
        LogAt(1) << "Error: " << static_cast<std::int32_t>(error);
        // When part of the files went, the list must still lose them.
        if (moved == 0)
            return;
    }
    m_pCurrent = nullptr;
    DestroyAllItems();
    ReadCaptureCache();
    RefreshThumbnails();
    UpdateAllViews();
}

void CGlimmerdriftDoc::RefreshThumbnails()
{
    if (IThumbnailList* pList = GetThumbnailView()) {
        m_nThumbCount = pList->Rebuild();
        pList->SelectIndex(GetCurrentIndex());
    }
}

IThumbnailList* CGlimmerdriftDoc::GetThumbnailView() const
{
    return m_pViews ? m_pViews->GetThumbnailView() : nullptr;
}

int CGlimmerdriftDoc::GetCurrentIndex() const
{
    const IThumbnailList* pList = GetThumbnailView();
    return pList ? pList->IndexOfCapture(m_pCurrent) : 0;
}

void CGlimmerdriftDoc::UpdateAllViews()
{
    if (m_pViews)
        m_pViews->UpdateAllViews();
}

void CGlimmerdriftDoc::SetTitle(const QString& /*ignored*/)
{
    m_strTitle = QString::fromLatin1(kProductName) + " - " + LoadString(kIdsTitlePrefix)
        + CGlimmerdriftApp::GetAppVersion() + ' ';
}
