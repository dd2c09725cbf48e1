#include "PropPageGeneral.h"

#include "CaptureFormats.h"
#include "FileWrites.h"
#include "Folders.h"
#include "GlimmerdriftApp.h"
#include "RegistrySettings.h"
#include "ScreenCapture.h"
#include "StringTable.h"
#include "UIResourceIds.h"
#include "UiServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include <array>
#include <utility>

namespace {

constexpr char kCacheFolderName[] = "CaptureCache";

// Help context of each control (0x80000000 + 0x10000 × 143 + control id) and its popup text.
constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 5> kHelpTexts { {
    { 0x808F03E8, ids::IDS_HELP_DETAILED_LOG },
    { 0x808F03E9, ids::IDS_HELP_SHOW_LOG },
    { 0x808F0409, ids::IDS_HELP_CACHE_FOLDER },
    { 0x808F040A, ids::IDS_HELP_BROWSE },
    { 0x808F040B, ids::IDS_HELP_FORMAT },
} };

// The whole file into `copy`, which replaces an older copy only once it is complete: every
// write, the sync and the close are checked, so a full disk never leaves a cut copy.
bool CopyFile(const QString& source, const QString& copy)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    gd::desktop::PendingFile out = gd::desktop::PendingFile::InFolder(QFileInfo(copy).absolutePath(), 0666);
    char buffer[65536];
    for (qint64 n; (n = in.read(buffer, sizeof buffer)) != 0;) {
        if (n < 0 || !out.Write(QByteArrayView(buffer, n)))
            return false;
    }
    return out.Finish(true) && out.ReplaceAt(copy);
}

} // namespace

CPropPageGeneral::CPropPageGeneral()
    : CPropertyPage(ids::IDD_PROPPAGE_GENERAL)
{
}

QString CPropPageGeneral::CompleteCacheFolder(const QString& folder)
{
    if (folder.endsWith(QLatin1String(kCacheFolderName)))
        return folder;
    QString completed = folder;
    if (!completed.isEmpty() && !completed.endsWith('/'))
        completed += '/';
    return completed + kCacheFolderName;
}

std::uint32_t CPropPageGeneral::HelpTextId(std::uint32_t nContextId)
{
    for (const auto& [context, text] : kHelpTexts)
        if (context == nContextId)
            return text;
    return 0;
}

bool CPropPageGeneral::OnInitDialog()
{
    SetWindowText(LoadString(ids::IDS_PAGE_GENERAL));
    m_strCaptureCache = theSettings.GetString(SettingId::CaptureCache);
    // A folder too long to read shows as empty; left empty, it is kept as it is on OK.
    m_bKeepStoredCache = m_strCaptureCache.isEmpty() && theSettings.IsStoredTextTooLong(SettingId::CaptureCache);
    // Compared unsigned: a negative level counts as detailed.
    m_bDetailedLogging = static_cast<std::uint32_t>(theSettings.GetInt(SettingId::LogLevel)) > 1;
    if (auto* formats = GetDlgItem<QComboBox>(ids::IDC_FORMAT)) {
        formats->clear();
        for (int index = 0; index < CScreenCapture::kFormatCount; ++index)
            formats->addItem(LoadString(gd::store::DescriptionTextId(index)));
    }
    m_nFormatIndex = theSettings.GetInt(SettingId::FormatIndex);
    UpdateData(false);

    if (auto* showLog = GetDlgItem<QPushButton>(ids::IDC_SHOW_LOG))
        QObject::connect(showLog, &QPushButton::clicked, showLog, [this] { OnShowLog(); });
    if (auto* browse = GetDlgItem<QPushButton>(ids::IDC_BROWSE))
        QObject::connect(browse, &QPushButton::clicked, browse, [this] { OnBrowse(); });
    return true;
}

void CPropPageGeneral::DoDataExchange(bool bSaveAndValidate)
{
    auto* folder = GetDlgItem<QLineEdit>(ids::IDC_CACHE_FOLDER);
    auto* detailed = GetDlgItem<QCheckBox>(ids::IDC_DETAILED_LOG);
    auto* formats = GetDlgItem<QComboBox>(ids::IDC_FORMAT);
    if (bSaveAndValidate) {
        if (folder)
            m_strCaptureCache = folder->text();
        if (detailed)
            m_bDetailedLogging = detailed->isChecked();
        if (formats)
            m_nFormatIndex = formats->currentIndex();
        return;
    }
    if (folder)
        folder->setText(m_strCaptureCache);
    if (detailed)
        detailed->setChecked(m_bDetailedLogging);
    // An index the list does not have selects nothing.
    if (formats)
        formats->setCurrentIndex(m_nFormatIndex >= 0 && m_nFormatIndex < formats->count() ? m_nFormatIndex : -1);
}

void CPropPageGeneral::OnOK()
{
    if (!m_bKeepStoredCache || !m_strCaptureCache.isEmpty()) {
        m_strCaptureCache = CompleteCacheFolder(m_strCaptureCache);
        theSettings.SetString(SettingId::CaptureCache, m_strCaptureCache);
    }
    theSettings.SetInt(SettingId::LogLevel, m_bDetailedLogging ? 3 : 1);
    theSettings.SetInt(SettingId::FormatIndex, m_nFormatIndex);
}

void CPropPageGeneral::OnShowLog()
{
    // Where start-up opened the log, by the same rule.
    const QString log = gd::desktop::PrivateTempFolder() + CGlimmerdriftApp::GetLogFileName();
    const QString copy = log + ".txt";
    if (CopyFile(log, copy))
        UiServices().OpenWithDefaultAction(copy);
}

void CPropPageGeneral::OnBrowse()
{
    // What the other controls show now stays as it is when the controls are filled again.
    UpdateData(true);
    const QString folder = UiServices().BrowseForFolder(LoadString(ids::IDS_BROWSE_CACHE_TITLE), m_strCaptureCache);
    if (folder.isEmpty())
        return;
    m_strCaptureCache = CompleteCacheFolder(folder);
    UpdateData(false);
}

void CPropPageGeneral::OnHelpInfo(const HelpInfo& info)
{
    const QWidget* control = info.pControl;
    if (!control)
        return;
    theApp.m_ptHelpPopup = control->mapToGlobal(QPoint(control->width() / 2, control->height() / 2));
    theApp.WinHelp(HelpTextId(info.nContextId), CGlimmerdriftApp::HELP_CONTEXTPOPUP);
}
