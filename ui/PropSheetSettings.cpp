/*
 * Builds the settings sheet from its two member pages, then adds the caption's help button after
 * the base class has set up the window.
 */
#include "PropSheetSettings.h"

#include "UIResourceIds.h"

#include <QDialog>

CPropSheetSettings::CPropSheetSettings(QWidget* pParentWnd)
    : CPropertySheet(ids::IDS_SETTINGS_CAPTION, pParentWnd)
{
    AddPage(&m_pageGeneral);
    AddPage(&m_pageLiveMode);
}

bool CPropSheetSettings::OnInitDialog()
{
    const bool result = CPropertySheet::OnInitDialog();
    GetWindow()->setWindowFlag(Qt::WindowContextHelpButtonHint, true);
    return result;
}
