#pragma once
// A device session against a real emulator: a private home and registry, the log at level 3
// in a temporary file, the capture cache in a temporary folder, the English extensions of
// the save formats, and the connection manager and remote API of the build.

#include "ConsoleSessionUI.h"
#include "EmulatorFixture.h"
#include "PPCConnector.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

// A wait that records every message posted to it, in order, with the result code it held
// when the message arrived. It cancels itself, as the user would, when a message matches
// `cancelOn` (if given).
class RecordingWait final : public gd::device::EventLoopWait {
public:
    struct Posted {
        unsigned message;
        std::uintptr_t wParam;
        std::intptr_t lParam;
        int resultCode = 0;
        bool operator==(const Posted&) const = default;
        friend void PrintTo(const Posted& p, std::ostream* os)
        {
            *os << "{message " << p.message << ", " << p.wParam << ", " << p.lParam << ", result " << p.resultCode
                << "}";
        }
    };
    RecordingWait(std::vector<Posted>& log, std::function<bool(const Posted&)> cancelOn)
        : m_log(log)
        , m_cancelOn(std::move(cancelOn))
    {
    }
    bool IsCancelled() const override { return m_bCancelled; }

protected:
    void OnMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override
    {
        m_log.push_back({ message, wParam, lParam, GetResultCode() });
        if (m_cancelOn && m_cancelOn(m_log.back())) {
            m_bCancelled = true;
            EndModal();
        }
    }

private:
    std::vector<Posted>& m_log;
    std::function<bool(const Posted&)> m_cancelOn;
    std::atomic<bool> m_bCancelled { false };
};

class FakeSessionUI : public ISessionUI {
public:
    void ShowGetActiveSyncDlg() override { ++m_nHintDialogs; }
    void ShowHint(std::uint32_t nTextId) override { m_hints.push_back(nTextId); }
    std::unique_ptr<ISessionWait> CreateWait(SessionWaitKind kind) override
    {
        m_waits.push_back(kind);
        return std::make_unique<RecordingWait>(m_posted, m_cancelWaitOn);
    }
    std::vector<std::uint32_t> m_hints;
    std::vector<SessionWaitKind> m_waits;
    std::vector<RecordingWait::Posted> m_posted; // of every wait, in order
    std::function<bool(const RecordingWait::Posted&)> m_cancelWaitOn; // for the waits made from now on
    void SetFrameTimer(unsigned id, int periodMs) override
    {
        m_nTimerId = id;
        m_nTimerPeriod = periodMs;
    }
    int m_nHintDialogs = 0;
    unsigned m_nTimerId = 0;
    int m_nTimerPeriod = 0;
};

class DeviceSessionTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the emulator with the arguments and makes it the device.
    void StartDevice(const QStringList& arguments = {});
    // A connector bound to the build's remote API; Init and wait until the session is set up.
    void Connect(bool expectConnected = true);

    // Replaces the module on the device with the fault module answering mode.
    void UseFaultModule(const QString& mode);
    void SetFaultMode(const QString& mode);

    QString Log() const;
    bool LogHas(const QString& text) const { return Log().contains(text); }
    void ClearLog() const;
    QString CacheFolder() const { return m_cache.path() + "/cache"; }
    QStringList CacheFiles() const;
    QImage FrozenFrame(); // the emulator's current frame, after freezing it

    ScopedTestHome m_home;
    QTemporaryDir m_cache;
    QString m_logPath;
    EmulatorProcess m_emu;
    FakeSessionUI m_ui;
    std::unique_ptr<CPPCConnector> m_pConnector;
};
