#include "GlimmerdriftApp.h"

#include "HtmlHelp.h"
#include "LogStream.h"
#include "StringTable.h"

#include <string>

void CGlimmerdriftApp::SetHtmlHelpFunction(HtmlHelpFunction call)
{
    m_pfnHtmlHelp = call ? call : &gd::desktop::HtmlHelpW;
}

void CGlimmerdriftApp::ShowHelpPage(const QString& page)
{
    const std::u16string file = m_strHelpPath.toStdU16String();
    const std::u16string topic = page.toStdU16String();
    if (!m_pfnHtmlHelp(nullptr, file.c_str(), gd::desktop::HH_DISPLAY_TOPIC, reinterpret_cast<std::uintptr_t>(topic.c_str())))
        LogAt(1) << "Calling HTML help failed: " << m_strHelpPath << " page: " << page
                 << " Error: " << gd::desktop::HtmlHelpLastError();
}

void CGlimmerdriftApp::WinHelp(std::uintptr_t dwData, std::uint32_t nCmd)
{
    using namespace gd::desktop;
    std::uint32_t command = nCmd;
    std::uintptr_t data = 0;
    // Both records and the popup's text must live until the viewer has returned.
    HelpPopupRecord popup;
    HelpSearchRecord search;
    std::u16string popupText;

    switch (nCmd) {
    case HELP_CONTEXT:
        command = HH_HELP_CONTEXT;
        data = dwData;
        break;
    case HELP_CONTENTS:
        if (dwData == 1) {
            command = HH_DISPLAY_INDEX;
            data = 0;
        } else {
            command = HH_DISPLAY_TOC;
            data = dwData;
        }
        break;
    case HELP_CONTEXTPOPUP:
        command = HH_DISPLAY_TEXT_POPUP;
        popupText = LoadString(static_cast<std::uint32_t>(dwData)).toStdU16String();
        popup.text = popupText.c_str();
        popup.position = { m_ptHelpPopup.x(), m_ptHelpPopup.y() };
        data = reinterpret_cast<std::uintptr_t>(&popup);
        break;
    case HELP_FINDER:
        command = HH_DISPLAY_SEARCH;
        data = reinterpret_cast<std::uintptr_t>(&search);
        break;
    default:
        LogAt(1) << "Unknown WinHelp command ID: " << nCmd;
        break;
    }

    const std::u16string file = m_strHelpPath.toStdU16String();
    if (!m_pfnHtmlHelp(nullptr, file.c_str(), command, data)) {
        LogAt(1) << "Calling HTML help failed: " << m_strHelpPath << " cmd: " << command
                 << " data: " << static_cast<std::uint64_t>(data) << " Error: " << HtmlHelpLastError();
    }
}
