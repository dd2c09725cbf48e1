#pragma once
// The settings sheet's General page (template 143): the capture cache folder with a folder
// browser, the format of new captures, detailed logging, and a button that opens a copy of the
// log. It validates nothing: any folder text is taken (the capture creates the folder when it
// writes there) and the format is whatever item is selected, -1 for none. Values are stored
// only when the sheet ends with OK; new captures then go to the new folder in the new format,
// and the log takes the new level at the next start. A stored folder too long to be read
// shows as an empty field and is kept unless a folder is entered.

#include "PropertyPage.h"

#include <QString>

#include <cstdint>

class CPropPageGeneral : public CPropertyPage {
public:
    CPropPageGeneral();

    // The folder as the capture cache is kept: a folder whose text does not end in
    // "CaptureCache" (compared case-sensitively) gets a "/" (unless empty or already ending in
    // one) and "CaptureCache". Completing a completed folder changes nothing.
    static QString CompleteCacheFolder(const QString& folder);
    // The popup text for a help context; 0 for a context the page does not know.
    static std::uint32_t HelpTextId(std::uint32_t nContextId);

    // Button 1001: copies the log to the same path with ".txt" appended (replacing an older
    // copy) and opens the copy with the desktop's default action; nothing when the log cannot
    // be copied. The application keeps writing the log itself meanwhile.
    void OnShowLog();
    // Button 1034: the folder dialog; a chosen folder becomes the capture cache folder,
    // completed. Cancel changes nothing.
    void OnBrowse();

    QString m_strCaptureCache;
    bool m_bDetailedLogging = false;
    int m_nFormatIndex = -1; // -1: no item selected
    bool m_bKeepStoredCache = false; // the stored folder is too long to show

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    // The popup text of the control at its centre, through the application's WinHelp.
    void OnHelpInfo(const HelpInfo& info) override;
    void DoDataExchange(bool bSaveAndValidate) override;
};
