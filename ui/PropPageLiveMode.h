#pragma once
// The settings sheet's Live Mode page (template 150): how many pictures live mode takes each
// second, 1 to 30. A stored value outside that range shows clamped into it. Stored only when
// the sheet ends with OK; live mode reads it each time it is switched on.

#include "PropertyPage.h"

class CPropPageLiveMode : public CPropertyPage {
public:
    static constexpr int kMinCapturesPerSecond = 1;
    static constexpr int kMaxCapturesPerSecond = 30;

    CPropPageLiveMode();

    int m_nCapturesPerSecond = 2;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(bool bSaveAndValidate) override;
};
