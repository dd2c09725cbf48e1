// Saving a copy of the current capture: the save dialog's set-up and the name it returns.
#include "GlimmerdriftDoc.h"

#include "StringTable.h"

#include <QFileInfo>

#include <algorithm>

namespace {

constexpr std::uint32_t kIdsSaveTitle = 171;
constexpr std::uint32_t kIdsFirstFrameSaved = 197;
constexpr char kProductName[] = "Glimmerdrift";
constexpr qsizetype kMaxSuggestedName = 259; // the dialog's name buffer holds 260 with the NUL

// The name cut before its last dot, and once more when what remains still holds a dot.
QString SuggestedName(const QString& name)
{
    QString suggested = name;
    for (int cut = 0; cut < 2; ++cut) {
        const qsizetype dot = suggested.lastIndexOf('.');
        if (dot < 0)
            break;
        suggested.truncate(dot);
    }
    suggested.truncate(kMaxSuggestedName);
    return suggested;
}

// A typed name keeps its own extension when it has one of 3 or 4 letters after the dot;
// otherwise the chosen format's extension text is appended.
QString CompletedPath(const QString& typedPath, const QString& extension)
{
    const QString fileName = QFileInfo(typedPath).fileName();
    const qsizetype dot = fileName.lastIndexOf('.');
    const qsizetype length = dot < 0 ? 0 : fileName.size() - dot;
    if (dot < 0 || (length != 4 && length != 5))
        return typedPath + extension;
    return typedPath;
}

} // namespace

bool CGlimmerdriftDoc::DoSave()
{
    if (!m_pCurrent)
        return false;
    QString path;
    if (!PromptFileName(m_pCurrent->GetName(), path))
        return false;
    if (m_pUser)
        m_pUser->SetWaitCursor(true);
    const bool ok = OnSaveDocument(path);
    if (m_pUser)
        m_pUser->SetWaitCursor(false);
    return ok;
}

bool CGlimmerdriftDoc::OnSaveDocument(const QString& path)
{
    bool firstFrameOnly = false;
    const bool saved = m_pCurrent && m_pCurrent->SaveAs(path, &firstFrameOnly);
    // A recording in a still format keeps one picture of it: the user hears which.
    if (saved && firstFrameOnly && m_pUser)
        m_pUser->ShowMessage(LoadString(kIdsFirstFrameSaved).arg(m_pCurrent->GetName(), path), kProductName,
            IDocumentUser::Icon::Information);
    return saved;
}

bool CGlimmerdriftDoc::PromptFileName(const QString& name, QString& path)
{
    if (!m_pUser)
        return false;
    const qsizetype dot = name.lastIndexOf('.');
    SaveDialogRequest request;
    request.title = LoadString(kIdsSaveTitle);
    request.defaultExtension = dot < 0 ? QString() : name.mid(dot);
    if (m_nSaveFilterIndex == -1)
        m_nSaveFilterIndex = CScreenCapture::FormatIndexFromExtension(request.defaultExtension);
    request.filterIndex = m_nSaveFilterIndex + 1;
    request.filter = CScreenCapture::BuildFileFilter();
    request.folder = m_pCurrent ? m_pCurrent->GetFolder() : QString();
    request.fileName = SuggestedName(name);

    for (;;) {
        SaveDialogAnswer answer;
        if (!m_pUser->PromptSaveFile(request, answer))
            return false;
        m_nSaveFilterIndex = std::clamp(answer.filterIndex - 1, 0, CScreenCapture::kFormatCount - 1);
        path = CompletedPath(answer.path, CScreenCapture::FormatExtension(m_nSaveFilterIndex));
        // The dialog asked about the name as typed; a completed name that already exists was
        // never asked about, so the dialog comes again with that name and asks itself.
        if (path == answer.path || !QFileInfo::exists(path))
            return true;
        const QFileInfo completed(path);
        request.folder = completed.path();
        request.fileName = completed.fileName();
        request.filterIndex = m_nSaveFilterIndex + 1;
    }
}
