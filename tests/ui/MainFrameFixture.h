#pragma once
// The main window on the built English language library, with a private home, the log at
// level 3 in a temporary file and a temporary capture cache; optionally connected to a real
// emulated Pocket PC through the device session of the build.

#include "EmulatorFixture.h"
#include "FrameSession.h"
#include "GlimmerdriftDoc.h"
#include "MainFrame.h"
#include "PPCConnector.h"
#include "UiTestSupport.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class QWidget;

// Acts on the next modal window that is neither `ignore` nor already handled: polls every
// 5 ms, calls `action` once with the window, and gives up after five seconds (a failure).
class ModalWatcher {
public:
    explicit ModalWatcher(std::function<void(QWidget* modal)> action);
    ~ModalWatcher();
    bool Acted() const { return m_bActed; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
    bool m_bActed = false;
};

class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new document and frame, created, filled from the cache and shown.
    void MakeFrame();
    void DestroyFrame();
    // Starts the emulator, connects a device session to it and waits for the session.
    void ConnectDevice(const QStringList& emulatorArguments = {});
    void DropSession();
    // A session bound to the build's remote API, initialised, with the frame as its user interface.
    void MakeSession();

    // Writes a small picture as a capture file of the cache; returns its name.
    QString PutCapture(const QString& name, int seconds = 0);
    QStringList CacheFiles() const;
    QString CacheFolder() const { return m_cache.path() + "/cache"; }
    QString Log() const;

    ScopedDialogTest m_dialogs;
    QTemporaryDir m_cache;
    QString m_logPath;
    EmulatorProcess m_emu;
    std::unique_ptr<CGlimmerdriftDoc> m_pDoc;
    std::unique_ptr<CMainFrame> m_pFrame;
    CPPCConnector* m_pConnector = nullptr; // owned by the application object
    std::unique_ptr<IFrameSession> m_pSession;
};
