// The device link failing while a call is in flight: the emulator stopped (it no longer
// answers, the connection stays open), killed (the connection is reset) or its cable pulled
// (every link cut at once), during a 1 MB upload and during a capture. The call fails within
// its bound with a log line, the session notices the device is gone, and once the device is
// back the session is set up again and the next capture succeeds.

#include "DeviceSessionFixture.h"

#include "CaseName.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <chrono>
#include <csignal>
#include <future>
#include <string>

namespace {

using namespace std::chrono_literals;

constexpr int kCallTimeoutMs = 2000;
// What a loaded machine may add to a bound before the call has noticed it ran out.
constexpr auto kSlack = 1500ms;

enum class Fault { Stopped, Killed, CablePulled };
enum class Call { Upload, Capture };

struct LinkFaultCase {
    Fault fault;
    Call call;
    const char* name;
};

class LinkFault : public DeviceSessionTest, public ::testing::WithParamInterface<LinkFaultCase> {
protected:
    // Holds the call's request at the device, so the fault lands while it is in flight: the
    // upload once half of the file has gone (4 KiB a write), the capture before the module runs.
    void HoldTheCall(Call call)
    {
        ASSERT_EQ(m_emu.Control(call == Call::Upload ? "hold WriteFile 128" : "hold Invoke"), "ok");
        m_held = call == Call::Upload ? " held=WriteFile" : " held=Invoke";
    }
    bool CallIsHeld() const { return m_emu.Control("status").find(m_held) != std::string::npos; }

    void Inflict(Fault fault)
    {
        switch (fault) {
        case Fault::Stopped:
            ASSERT_TRUE(m_emu.Freeze());
            break;
        case Fault::Killed:
            ASSERT_TRUE(m_emu.Signal(SIGKILL));
            break;
        case Fault::CablePulled:
            ASSERT_EQ(m_emu.Control("cable pull"), "ok");
            break;
        }
    }

    void Mend(Fault fault)
    {
        switch (fault) {
        case Fault::Stopped:
            ASSERT_TRUE(m_emu.Thaw());
            break;
        case Fault::Killed:
            ASSERT_TRUE(m_emu.Restart());
            break;
        case Fault::CablePulled:
            ASSERT_EQ(m_emu.Control("cable plug"), "ok");
            break;
        }
    }

    // Every file in the cache, hidden ones (a temporary file left behind) included.
    QStringList AllCacheFiles() const
    {
        return QDir(CacheFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    std::string m_held;
};

struct CallResult {
    bool succeeded = false;
    std::chrono::steady_clock::duration took {};
};

} // namespace

TEST_P(LinkFault, FailsTheCallInItsBoundThenReconnectsAndCaptures)
{
    const LinkFaultCase& c = GetParam();
    ASSERT_TRUE(m_emu.StartDevice({}, kCallTimeoutMs));
    Connect();
    const QString local = m_cache.path() + "/upload.bin";
    {
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray bytes(1 << 20, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    HoldTheCall(c.call);
    ClearLog();

    auto call = std::async(std::launch::async, [&] {
        CallResult result;
        const auto start = std::chrono::steady_clock::now();
        QString name;
        result.succeeded = c.call == Call::Upload ? m_pConnector->UploadFile(local, "\\My Documents\\upload.bin")
                                                  : m_pConnector->CaptureScreen(0, name);
        result.took = std::chrono::steady_clock::now() - start;
        return result;
    });
    ASSERT_TRUE(ProcessEventsUntil([this] { return CallIsHeld(); })) << "the call never reached the device";
    Inflict(c.fault);
    ASSERT_TRUE(ProcessEventsUntil([&] { return call.wait_for(0s) == std::future_status::ready; },
        std::chrono::milliseconds(kCallTimeoutMs) + kSlack))
        << "the call outlived its bound";
    const CallResult result = call.get();
    EXPECT_FALSE(result.succeeded);
    // A link that is gone fails the call at once; only a device that stopped answering costs
    // the whole bound.
    if (c.fault != Fault::Stopped) {
        EXPECT_LT(result.took, std::chrono::milliseconds(kCallTimeoutMs));
    }
    const QString expected = c.fault == Fault::Stopped
        ? QStringLiteral("the device did not answer within %1 ms").arg(kCallTimeoutMs)
        : QStringLiteral("the link to the device was lost");
    EXPECT_TRUE(LogHas(
        (c.call == Call::Upload ? "Failed to write file on the device: " : "Failed to call remote DLL: ") + expected))
        << Log().toStdString();
    EXPECT_TRUE(AllCacheFiles().isEmpty()) << AllCacheFiles().join(' ').toStdString();

    ASSERT_TRUE(ProcessEventsUntil([this] { return !m_pConnector->IsDeviceConnected(); }))
        << "the session did not notice the device is gone";
    Mend(c.fault);
    ASSERT_TRUE(ProcessEventsUntil([this] { return m_pConnector->IsDeviceConnected(); }))
        << "the session was not set up again";
    QString name;
    ASSERT_TRUE(m_pConnector->CaptureScreen(0, name)) << Log().toStdString();
    EXPECT_EQ(AllCacheFiles(), QStringList { name });
}

INSTANTIATE_TEST_SUITE_P(Table, LinkFault,
    ::testing::Values(LinkFaultCase { Fault::Stopped, Call::Upload, "Stopped during an upload" },
        LinkFaultCase { Fault::Killed, Call::Upload, "Killed during an upload" },
        LinkFaultCase { Fault::CablePulled, Call::Upload, "Cable pulled during an upload" },
        LinkFaultCase { Fault::Stopped, Call::Capture, "Stopped during a capture" },
        LinkFaultCase { Fault::Killed, Call::Capture, "Killed during a capture" },
        LinkFaultCase { Fault::CablePulled, Call::Capture, "Cable pulled during a capture" }),
    [](const ::testing::TestParamInfo<LinkFaultCase>& c) { return CaseName(c.param.name); });
