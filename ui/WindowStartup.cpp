#include "WindowStartup.h"

#include "FrameSession.h"
#include "GlimmerdriftApp.h"
#include "GlimmerdriftDoc.h"
#include "LogStream.h"
#include "MainFrame.h"
#include "PPCConnector.h"
#include "UiServices.h"

#include <cstdio>

CWindowStartup::CWindowStartup(CCommandLineInfo commandLine)
    : m_commandLine(std::move(commandLine))
    , m_strRapiLibrary(QStringLiteral("RAPI.DLL"))
{
}

CWindowStartup::~CWindowStartup()
{
    DestroyWindow();
}

bool CWindowStartup::CreateDocumentAndWindow(CGlimmerdriftApp&)
{
    // The single-document template's work: document, frame and panes together.
    m_pDoc = std::make_unique<CGlimmerdriftDoc>();
    m_pFrame = std::make_unique<CMainFrame>(m_pDoc.get());
    if (!m_pFrame->Create()) {
        LogAt(1) << "Failed to create the main window";
        return false;
    }
    UiServices().SetMainWindow(m_pFrame.get());

    switch (m_commandLine.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        m_pDoc->OnNewDocument();
        break;
    case CCommandLineInfo::FileOpen:
        m_pDoc->OnOpenDocument(m_commandLine.m_strFileName);
        break;
    case CCommandLineInfo::FilePrint:
    case CCommandLineInfo::FilePrintTo:
        std::fprintf(stderr,
            "Glimmerdrift: printing from the command line is not available in this version; %s was not printed\n",
            qPrintable(m_commandLine.m_strFileName));
        LogAt(1) << "Failed to print " << m_commandLine.m_strFileName << ": printing is not available";
        m_nExitCode = kExitPrintingUnavailable;
        return false;
    }
    m_pFrame->InitialUpdate();

    m_pFrame->show();
    m_pFrame->repaint();
    return true;
}

bool CWindowStartup::CreateDeviceSession(CGlimmerdriftApp& app)
{
    // The application owns the session; the frame holds its commands and is its user
    // interface. The session outlives the frame (it goes with the application object).
    auto pConnector = std::make_unique<CPPCConnector>(m_pFrame.get(), m_strRapiLibrary);
    CPPCConnector& connector = *pConnector;
    app.SetDeviceSession(std::move(pConnector));
    m_pSession = MakeFrameSession(connector);
    if (m_pFrame)
        m_pFrame->SetSession(m_pSession.get());
    return connector.Init();
}

void CWindowStartup::DestroyWindow()
{
    if (m_pFrame) {
        m_pFrame->SetSession(nullptr);
        if (UiServices().GetMainWindow() == m_pFrame.get())
            UiServices().SetMainWindow(nullptr);
    }
    m_pFrame.reset();
    m_pDoc.reset();
    m_pSession.reset();
}
