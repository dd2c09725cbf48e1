#pragma once
// The settings sheet's Live Mode page (template 150): how many pictures live mode takes each
// second, 1 to 30, and the format of recordings (0 animated PNG, 1 animated GIF). A stored
// value outside its range shows clamped into it. Stored only when the sheet ends with OK; live
// mode reads the rate each time it is switched on, Record the format each time it starts.

#include "PropertyPage.h"

class CPropPageLiveMode : public CPropertyPage {
public:
    static constexpr int kMinCapturesPerSecond = 1;
    static constexpr int kMaxCapturesPerSecond = 30;

    CPropPageLiveMode();

    int m_nCapturesPerSecond = 2;
    int m_nRecordingFormat = 0;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(bool bSaveAndValidate) override;
};
