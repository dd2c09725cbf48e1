#include "WindowStartup.h"

#include "FrameSession.h"
#include "GlimmerdriftApp.h"
#include "GlimmerdriftDoc.h"
#include "GlimmerdriftView.h"
#include "LogStream.h"
#include "MainFrame.h"
#include "PPCConnector.h"
#include "PrinterSetup.h"
#include "StringTable.h"
#include "UIResourceIds.h"
#include "UiServices.h"

#include <QFileInfo>
#include <QPrinter>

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
        // Printed or not, the start-up ends here: the program's work is done.
        m_exitCode = PrintFromCommandLine();
        return false;
    }
    m_pFrame->InitialUpdate();

    m_pFrame->show();
    m_pFrame->repaint();
    return true;
}

int CWindowStartup::PrintFromCommandLine()
{
    const QFileInfo file(m_commandLine.m_strFileName);
    // The messages are the command line's, in the user's language.
    const auto fail = [&file](const QString& reason) {
        const QString text = CommandLineMessageText({ ids::IDS_CMD_NOT_PRINTED, { file.filePath(), reason } });
        std::fprintf(stderr, "Glimmerdrift: %s\n", qPrintable(text));
        LogAt(1) << "Failed to print " << file.filePath() << ": " << reason;
        return kExitPrintFailed;
    };
    // Checked here: the document's own answer to a file of no known format is a message box,
    // which nobody would see.
    if (!CScreenCapture::IsCaptureFileName(file.fileName()))
        return fail(LoadString(ids::IDS_CMD_NOT_A_PICTURE_FILE));
    m_pDoc->OnOpenDocument(file.absoluteFilePath());
    m_pFrame->InitialUpdate();
    const CScreenCapture* pCurrent = m_pDoc->GetCurrent();
    if (!pCurrent || pCurrent->GetWidth() == 0)
        return fail(LoadString(ids::IDS_CMD_UNREADABLE_PICTURE));

    QPrinter& printer = AppPrinter();
    const QString fallbackPdf = file.absolutePath() + '/' + file.completeBaseName() + QStringLiteral(".pdf");
    QString error;
    if (!SelectPrintTarget(printer, m_commandLine.m_strPrinterName, fallbackPdf, error))
        return fail(error);
    if (!m_pFrame->GetScreenshotView()->PrintTo(printer))
        return fail(LoadString(ids::IDS_CMD_PRINTER_DID_NOT_START));
    if (printer.outputFormat() == QPrinter::PdfFormat)
        std::printf("Glimmerdrift: %s\n",
            qPrintable(CommandLineMessageText({ ids::IDS_CMD_PRINTED_TO, { file.filePath(), printer.outputFileName() } })));
    return 0;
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
