/*
 * Reads the live-mode rate and recording format from the settings, clamped into range, into the
 * page's fields. It exchanges these fields with the spin box and the list, and on OK writes them
 * back, clamped again.
 */
#include "PropPageLiveMode.h"

#include "RegistrySettings.h"
#include "UIResourceIds.h"

#include <QComboBox>
#include <QSpinBox>

#include <algorithm>

CPropPageLiveMode::CPropPageLiveMode()
    : CPropertyPage(ids::IDD_PROPPAGE_LIVEMODE)
{
}

bool CPropPageLiveMode::OnInitDialog()
{
    // The range is set before the value is exchanged, so the spin box itself limits what the user
    // can enter.
    if (auto* rate = GetDlgItem<QSpinBox>(ids::IDC_CAPTURES_PER_SECOND))
        rate->setRange(kMinCapturesPerSecond, kMaxCapturesPerSecond);
    m_nCapturesPerSecond
        = std::clamp(theSettings.GetInt(SettingId::CapturesPerSecond), kMinCapturesPerSecond, kMaxCapturesPerSecond);
    // Example: a stored 5 shows as 1, animated GIF.
    m_nRecordingFormat = std::clamp(theSettings.GetInt(SettingId::RecordingFormat), 0, 1);
    UpdateData(false);
    return true;
}

void CPropPageLiveMode::DoDataExchange(bool bSaveAndValidate)
{
    if (auto* rate = GetDlgItem<QSpinBox>(ids::IDC_CAPTURES_PER_SECOND)) {
        if (bSaveAndValidate)
            m_nCapturesPerSecond = rate->value();
        else
            rate->setValue(m_nCapturesPerSecond);
    }
    if (auto* format = GetDlgItem<QComboBox>(ids::IDC_RECORDING_FORMAT)) {
        // max turns the list's -1 for no selection into 0.
        if (bSaveAndValidate)
            m_nRecordingFormat = std::max(0, format->currentIndex());
        else
            format->setCurrentIndex(m_nRecordingFormat);
    }
}

void CPropPageLiveMode::OnOK()
{
    // Clamped again because the fields are public and may be set without going through the
    // controls.
    theSettings.SetInt(
        SettingId::CapturesPerSecond, std::clamp(m_nCapturesPerSecond, kMinCapturesPerSecond, kMaxCapturesPerSecond));
    theSettings.SetInt(SettingId::RecordingFormat, std::clamp(m_nRecordingFormat, 0, 1));
}
