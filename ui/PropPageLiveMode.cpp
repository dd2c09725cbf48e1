#include "PropPageLiveMode.h"

#include "RegistrySettings.h"
#include "UIResourceIds.h"

#include <QSpinBox>

#include <algorithm>

CPropPageLiveMode::CPropPageLiveMode()
    : CPropertyPage(ids::IDD_PROPPAGE_LIVEMODE)
{
}

bool CPropPageLiveMode::OnInitDialog()
{
    if (auto* rate = GetDlgItem<QSpinBox>(ids::IDC_CAPTURES_PER_SECOND))
        rate->setRange(kMinCapturesPerSecond, kMaxCapturesPerSecond);
    m_nCapturesPerSecond
        = std::clamp(theSettings.GetInt(SettingId::CapturesPerSecond), kMinCapturesPerSecond, kMaxCapturesPerSecond);
    UpdateData(false);
    return true;
}

void CPropPageLiveMode::DoDataExchange(bool bSaveAndValidate)
{
    auto* rate = GetDlgItem<QSpinBox>(ids::IDC_CAPTURES_PER_SECOND);
    if (!rate)
        return;
    if (bSaveAndValidate)
        m_nCapturesPerSecond = rate->value();
    else
        rate->setValue(m_nCapturesPerSecond);
}

void CPropPageLiveMode::OnOK()
{
    theSettings.SetInt(
        SettingId::CapturesPerSecond, std::clamp(m_nCapturesPerSecond, kMinCapturesPerSecond, kMaxCapturesPerSecond));
}
