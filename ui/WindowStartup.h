#pragma once
// The window steps of the start-up (IStartupStages): the document, the main frame and its
// panes made together, the command line's shell command, the window shown, and last the
// device session, whose initialisation result ends the start-up. After the message loop,
// DestroyWindow takes the frame and the document down, before ExitInstance.

#include "CommandLineInfo.h"
#include "ProgramCommandLine.h" // kExitPrintFailed
#include "StartupStages.h"

#include <QString>

#include <memory>
#include <optional>

class CGlimmerdriftDoc;
class CMainFrame;
class IFrameSession;

class CWindowStartup final : public IStartupStages {
public:
    explicit CWindowStartup(CCommandLineInfo commandLine = {});
    ~CWindowStartup() override;
    CWindowStartup(const CWindowStartup&) = delete;
    CWindowStartup& operator=(const CWindowStartup&) = delete;

    bool CreateDocumentAndWindow(CGlimmerdriftApp& app) override;
    bool CreateDeviceSession(CGlimmerdriftApp& app) override;
    // The frame (it stores nothing more: its close did) and then the document.
    void DestroyWindow();

    CMainFrame* GetMainFrame() const { return m_pFrame.get(); }
    CGlimmerdriftDoc* GetDocument() const { return m_pDoc.get(); }
    // The program's exit code when the start-up ended because of what the command line asked
    // (the print verbs: the file printed, or not); nothing otherwise.
    std::optional<int> GetExitCode() const { return m_exitCode; }
    // The remote API library the session binds (the program's is "RAPI.DLL").
    void SetRapiLibrary(QString strLibrary) { m_strRapiLibrary = std::move(strLibrary); }

private:
    // /p and /pt: the file joins the document without the capture cache, the screenshot view
    // prints it (no window shows) and the program ends. The exit code.
    int PrintFromCommandLine();

    CCommandLineInfo m_commandLine;
    QString m_strRapiLibrary;
    std::unique_ptr<CGlimmerdriftDoc> m_pDoc;
    std::unique_ptr<CMainFrame> m_pFrame;
    std::unique_ptr<IFrameSession> m_pSession;
    std::optional<int> m_exitCode;
};
