#include "PropertyPage.h"

#include "LogStream.h"

#include <QEvent>
#include <QKeyEvent>
#include <QObject>

#include <memory>

namespace {

// The control id a widget's object name gives; 0 for static texts ("-1") and anything else.
std::uint32_t ControlIdOf(const QObject* object)
{
    bool ok = false;
    const int id = object->objectName().toInt(&ok);
    return ok && id > 0 ? static_cast<std::uint32_t>(id) : 0;
}

// Watches the page's controls for help requests: F1 while a control has the focus, a click in
// question-mark mode (which Qt hands to the control under the mouse, or, when that piece of a
// control does not take it, to the control it belongs to).
class CHelpRequestFilter final : public QObject {
public:
    CHelpRequestFilter(CPropertyPage& page, QWidget* parent)
        : QObject(parent)
        , m_page(page)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* control = qobject_cast<QWidget*>(watched);
        if (!control)
            return false;
        switch (event->type()) {
        case QEvent::QueryWhatsThis:
            event->accept(); // the question-mark cursor over every control
            return true;
        case QEvent::WhatsThis:
            Request(control);
            event->accept();
            return true;
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
                return false;
            Request(control);
            return true;
        }
        default:
            return false;
        }
    }

private:
    void Request(QWidget* control)
    {
        HelpInfo info;
        info.nCtrlId = ControlIdOf(control);
        info.nContextId = m_page.HelpContextId(info.nCtrlId);
        info.pControl = control;
        m_page.OnHelpInfo(info);
    }

    CPropertyPage& m_page;
};

} // namespace

CPropertyPage::CPropertyPage(std::uint32_t nIDTemplate)
    : m_nIDTemplate(nIDTemplate)
{
}

CPropertyPage::~CPropertyPage() = default;

std::uint32_t CPropertyPage::HelpContextId(std::uint32_t nCtrlId) const
{
    return 0x80000000u + 0x10000u * m_nIDTemplate + nCtrlId;
}

bool CPropertyPage::Create(QWidget* pParent)
{
    std::unique_ptr<QWidget> window = LoadDialogTemplate(m_nIDTemplate, pParent);
    if (!window) {
        LogAt(1) << "Failed to load dialog template: " << m_nIDTemplate;
        return false;
    }
    m_pWnd = window.release();
    WatchHelpRequests();
    return true;
}

void CPropertyPage::WatchHelpRequests()
{
    auto* filter = new CHelpRequestFilter(*this, m_pWnd);
    for (QWidget* control : m_pWnd->findChildren<QWidget*>())
        if (ControlIdOf(control) != 0)
            control->installEventFilter(filter);
}

QString CPropertyPage::GetTitle() const
{
    return m_pWnd ? m_pWnd->windowTitle() : QString();
}

void CPropertyPage::SetWindowText(const QString& text)
{
    if (m_pWnd)
        m_pWnd->setWindowTitle(text);
}
