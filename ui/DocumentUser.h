#pragma once
// The document's user (IDocumentUser) in the main window: message boxes, the yes/no and
// trash questions and the wait cursor go to the UI services; the save dialog honours
// pathMustExist, which Qt's dialog does not (it accepts a name in a folder that does not
// exist): such an answer is refused with a message and the dialog comes again.

#include "DocumentPorts.h"

class CDocumentUser final : public IDocumentUser {
public:
    void ShowMessage(const QString& text, const QString& caption, Icon icon) override;
    bool AskYesNo(const QString& text, const QString& caption) override;
    bool PromptSaveFile(const SaveDialogRequest& request, SaveDialogAnswer& answer) override;
    void SetWaitCursor(bool on) override;
    bool ConfirmMoveToTrash(const QString& path) override;
};
