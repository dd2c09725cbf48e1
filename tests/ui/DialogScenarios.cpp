/*
 * Builds the list of dialog scenarios and runs one of them modally. Each scenario's make creates
 * the dialog, and some of them change the app's version fields or the stored settings first.
 * ShowScenario cannot act after DoModal because DoModal blocks until the dialog closes, so a 5 ms
 * timer does the work from inside the modal loop. Once the window is visible, the timer runs the
 * optional fill, delivers the posted events and hands the window to inspect, then closes the
 * dialog. ShowScenario puts the three app fields back afterwards; the settings string written by
 * Settings stays set.
 */
#include "DialogScenarios.h"

#include "AboutDlg.h"
#include "ConnectingDialog.h"
#include "DlgMessage.h"
#include "GetActiveSyncDlg.h"
#include "GlimmerdriftApp.h"
#include "ProgressDialog.h"
#include "PropSheetSettings.h"
#include "RegistrySettings.h"
#include "UIResourceIds.h"
#include "WaitUntil.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QTimer>

namespace {

// The flag decides whether the don't-show-again box is shown. The connection and device-center
// hints pass true; the other three pass false.
std::unique_ptr<CDialog> Hint(std::uint32_t textId, bool checkBox)
{
    auto dialog = std::make_unique<CDlgMessage>();
    dialog->m_nTextID = textId;
    dialog->m_bShowCheckBox = checkBox;
    return dialog;
}

// What a worker posts: a status text and a percentage.
std::function<void(CDialog&)> Progress(std::uint32_t statusId, int percent)
{
    // The reference dynamic_cast throws std::bad_cast if this fill is given a dialog that is not a
    // CProgressDialog. The text is posted first and the percentage second, the same order a worker
    // would post them.
    return [statusId, percent](CDialog& dialog) {
        auto& progress = dynamic_cast<CProgressDialog&>(dialog);
        PostProgressText(progress, statusId);
        PostProgressPercent(progress, percent);
    };
}

// The download dialog as a newer or an older system shows it.
std::function<std::unique_ptr<CDialog>()> Download(bool newer)
{
    // The app fields are set when make runs, which is inside ShowScenario after it has saved them,
    // so ShowScenario undoes them. Newer gives a major version of 6; older gives 5.
    return [newer]() -> std::unique_ptr<CDialog> {
        theApp.m_bExtendedVersion = true;
        theApp.m_bModernHost = false;
        theApp.m_osVersion.majorVersion = newer ? 6 : 5;
        return std::make_unique<CGetActiveSyncDlg>();
    };
}

// The settings sheet as a user sees it: a capture cache folder settled at start-up.
std::unique_ptr<CDialog> Settings()
{
    // This writes the stored setting, not an app field. It is not among the values ShowScenario
    // restores, so it stays set after the scenario.
    theSettings.SetString(SettingId::CaptureCache, QStringLiteral("/home/user/Documents/CaptureCache"));
    return std::make_unique<CPropSheetSettings>();
}

} // namespace

// This order is the order of the pictures and of the layout test cases for each language.
// settings_live makes the same sheet as settings_general and then uses fill to switch to the page
// at index 1.
std::vector<DialogScenario> DialogScenarios()
{
    return {
        { "about", [] { return std::make_unique<CAboutDlg>(); }, {} },
        { "hint_connection", [] { return Hint(ids::IDS_ACTIVESYNC_HINT, true); }, {} },
        { "hint_device_center", [] { return Hint(ids::IDS_DEVICECENTER_HINT, true); }, {} },
        { "hint_firewall", [] { return Hint(ids::IDS_FIREWALL_HINT, false); }, {} },
        { "hint_client_install", [] { return Hint(ids::IDS_CLIENT_INSTALL_HINT, false); }, {} },
        { "hint_no_appmanager", [] { return Hint(ids::IDS_NO_APPMANAGER_HINT, false); }, {} },
        { "progress_capture", [] { return std::make_unique<CProgressDialog>(); },
            Progress(ids::IDS_STATUS_CAPTURING, 70) },
        { "progress_install", [] { return std::make_unique<CProgressDialog>(); },
            Progress(ids::IDS_STATUS_INSTALLING, 25) },
        { "progress_starting", [] { return std::make_unique<CProgressDialog>(); },
            Progress(ids::IDS_STATUS_STARTING, 0) },
        { "progress_installed", [] { return std::make_unique<CProgressDialog>(); },
            Progress(ids::IDS_STATUS_INSTALLED, 100) },
        { "connecting", [] { return std::make_unique<CConnectingDialog>(); },
            Progress(ids::IDS_STATUS_WAITING_CLIENT, 0) },
        { "download_newer", Download(true), {} },
        { "download_older", Download(false), {} },
        { "settings_general", Settings, {} },
        { "settings_live", Settings, [](CDialog& dialog) { dynamic_cast<CPropertySheet&>(dialog).SetActivePage(1); } },
    };
}

bool ShowScenario(const DialogScenario& scenario, const std::function<void(QDialog* window)>& inspect)
{
    // The fields are saved before make runs because Download's make overwrites them.
    const auto saved = std::make_tuple(theApp.m_bExtendedVersion, theApp.m_bModernHost, theApp.m_osVersion);
    const std::unique_ptr<CDialog> dialog = scenario.make();
    bool shown = false;
    QTimer poll;
    // The deadline starts before DoModal. If the window has not come up when it expires, the next
    // tick ends the dialog with -2 and shown stays false.
    const QDeadlineTimer deadline(kConditionBound);
    // Each tick first checks the deadline. It then returns until the window exists and is visible.
    // The shown flag makes the fill, inspect and close steps run only once, even if ticks come in
    // before the dialog has finished closing.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QDialog* window = dialog->GetWindow();
        if (deadline.hasExpired()) {
            dialog->EndDialog(-2);
            return;
        }
        if (shown || !window || !window->isVisible())
            return;
        shown = true;
        (void)QTest::qWaitForWindowExposed(window);
        if (scenario.fill)
            scenario.fill(*dialog);
        // fill posts its messages, and those messages cause layout requests. Both have to be
        // handled before inspect, or inspect would see the layout from before the fill.
        DeliverPostedEvents(); // the posted messages, then the layout requests they caused
        inspect(window);
        // Closing with 2 makes DoModal return. The return value of ShowScenario is then decided by
        // shown alone, not by this result code.
        dialog->EndDialog(2);
    });
    poll.start(5);
    dialog->DoModal();
    // The fields are restored whether the dialog was shown or timed out.
    std::tie(theApp.m_bExtendedVersion, theApp.m_bModernHost, theApp.m_osVersion) = saved;
    return shown;
}
