/*
 * Passes each request straight to the UI services; only the save prompt adds a loop of its own
 * around them.
 */
#include "DocumentUser.h"

#include "StringTable.h"
#include "UIResourceIds.h"
#include "UiServices.h"

#include <QDir>
#include <QFileInfo>

void CDocumentUser::ShowMessage(const QString& text, const QString& caption, Icon icon)
{
    UiServices().ShowMessage(text, caption, icon);
}

bool CDocumentUser::AskYesNo(const QString& text, const QString& caption)
{
    return UiServices().AskYesNo(text, caption);
}

bool CDocumentUser::PromptSaveFile(const SaveDialogRequest& request, SaveDialogAnswer& answer)
{
    // A copy, so the name and filter can be changed for the next round without touching the
    // caller's request.
    SaveDialogRequest again = request;
    for (;;) {
        if (!UiServices().PromptSaveFile(again, answer))
            return false;
        const QFileInfo chosen(answer.path);
        // Cancel already returned false above; without pathMustExist, or with an existing folder,
        // the answer is taken as chosen.
        if (!again.pathMustExist || chosen.absoluteDir().exists())
            return true;
        // The missing folder goes into the warning in native separators, and the loop shows the
        // dialog again until the user cancels or picks a folder that exists.
        const QString folder = QDir::toNativeSeparators(chosen.absolutePath());
        UiServices().MessageBox(FormatMessageText(LoadString(ids::IDS_FOLDER_MISSING), folder),
            QStringLiteral("Glimmerdrift"), CUiServices::Buttons::Ok, CUiServices::MessageIcon::Warning);
        // The same name again, as typed, and the filter the user chose.
        again.fileName = chosen.fileName();
        again.filterIndex = answer.filterIndex;
    }
}

void CDocumentUser::SetWaitCursor(bool on)
{
    UiServices().SetWaitCursor(on);
}

bool CDocumentUser::ConfirmMoveToTrash(const QString& path)
{
    return UiServices().ConfirmMoveToTrash(path);
}
