#pragma once
// The Settings command's sheet (caption: string 9): the General page and the Live Mode page,
// no Apply button, and the question-mark button in the caption for help on a control. The
// pages store their values when it ends with OK; Cancel stores nothing, not even a folder
// chosen with Browse.

#include "PropPageGeneral.h"
#include "PropPageLiveMode.h"
#include "PropertySheet.h"

class CPropSheetSettings : public CPropertySheet {
public:
    explicit CPropSheetSettings(QWidget* pParentWnd = nullptr);

    CPropPageGeneral m_pageGeneral;
    CPropPageLiveMode m_pageLiveMode;

protected:
    bool OnInitDialog() override;
};
