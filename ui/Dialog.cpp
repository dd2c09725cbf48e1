#include "Dialog.h"

#include "LogStream.h"
#include "UIResourceIds.h"
#include "UiServices.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>

// The window of a CDialog: the template is built into it, and everything the dialog decides
// (OK, Cancel, posted messages, painting and mouse) goes to its owner.
class CDialogWindow final : public QDialog {
public:
    CDialogWindow(CDialog& owner, QWidget* parent)
        : QDialog(parent)
        , m_owner(owner)
    {
    }

    // Escape, the close box and the template's buttons arrive here.
    void accept() override { m_owner.OnOK(); }
    void reject() override { m_owner.OnCancel(); }
    void End(int code) { QDialog::done(code); }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == gd::desktop::PostedMessage::EventType()) {
            const auto* message = static_cast<const gd::desktop::PostedMessage*>(event);
            m_owner.OnPostedMessage(message->Message(), message->WParam(), message->LParam());
            return true;
        }
        if (m_owner.OnWindowEvent(event))
            return true;
        return QDialog::event(event);
    }

private:
    CDialog& m_owner;
};

CDialog::CDialog(std::uint32_t nIDTemplate, QWidget* pParentWnd)
    : m_nIDTemplate(nIDTemplate)
    , m_pParentWnd(pParentWnd)
{
}

CDialog::~CDialog()
{
    DestroyDialogWindow();
}

QDialog* CDialog::GetWindow() const
{
    return m_pWnd.data();
}

int CDialog::DoModal()
{
    if (m_pWnd) {
        // Running already: a second run would pull the window from under the first.
        LogAt(1) << "Failed to show dialog " << m_nIDTemplate << ": it is already shown";
        return -1;
    }
    if (!CreateDialogWindow())
        return -1;
    const int result = m_bEnded ? m_nEndCode : m_pWnd->exec();
    DestroyDialogWindow();
    return result;
}

void CDialog::EndDialog(int nResult)
{
    m_bEnded = true;
    m_nEndCode = nResult;
    if (m_pWnd)
        m_pWnd->End(nResult);
}

bool CDialog::CreateDialogWindow()
{
    DestroyDialogWindow();
    m_bEnded = false;
    m_nEndCode = 0;
    QWidget* parent = m_pParentWnd ? m_pParentWnd.data() : UiServices().GetMainWindow();
    QPointer<CDialogWindow> guard = new CDialogWindow(*this, parent);
    if (!BuildWindow(guard)) {
        delete guard.data(); // unless the loader dropped it already
        LogAt(1) << "Failed to load dialog template: " << m_nIDTemplate;
        return false;
    }
    CDialogWindow* window = guard.data();
    m_pWnd = window;
    if (auto* ok = FindControl<QAbstractButton>(window, ids::IDOK))
        QObject::connect(ok, &QAbstractButton::clicked, window, &QDialog::accept);
    if (auto* cancel = FindControl<QAbstractButton>(window, ids::IDCANCEL))
        QObject::connect(cancel, &QAbstractButton::clicked, window, &QDialog::reject);
    m_target.emplace(window);
    m_hWnd = m_target->Handle();
    OnInitDialog();
    return true;
}

// The handle goes first, so that from here on workers' messages are dropped rather than
// queued for a window that is about to disappear.
void CDialog::DestroyDialogWindow()
{
    m_hWnd = 0;
    m_target.reset();
    delete m_pWnd.data();
    m_pWnd = nullptr;
}

bool CDialog::BuildWindow(QDialog* pWnd)
{
    return LoadDialogTemplateInto(m_nIDTemplate, pWnd);
}

void CDialog::OnOK()
{
    EndDialog(ids::IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(ids::IDCANCEL);
}

void CDialog::OnPostedMessage(unsigned, std::uintptr_t, std::intptr_t)
{
}

bool CDialog::OnWindowEvent(QEvent*)
{
    return false;
}

QWidget* CDialog::GetDlgItem(std::uint32_t nID) const
{
    return FindControl<QWidget>(GetWindow(), nID);
}

void CDialog::SetDlgItemText(std::uint32_t nID, const QString& text)
{
    QWidget* control = GetDlgItem(nID);
    if (auto* label = qobject_cast<QLabel*>(control)) {
        // Static text: a string or path that looks like markup is shown as it stands.
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(text);
}

void CDialog::SetWindowText(const QString& text)
{
    if (m_pWnd)
        m_pWnd->setWindowTitle(text);
}
