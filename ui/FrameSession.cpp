#include "FrameSession.h"

#include "CapturePngWriter.h"
#include "PPCConnector.h"

namespace {

class CConnectorSession final : public IFrameSession {
public:
    explicit CConnectorSession(CPPCConnector& connector)
        : m_connector(connector)
    {
    }
    void Connect() override { m_connector.OnConnect(); }
    void Disconnect() override { m_connector.Disconnect(); }
    bool CaptureScreen(gd::desktop::WindowHandle hProgress, QString& strName) override
    {
        return m_connector.CaptureScreen(hProgress, strName);
    }
    bool CaptureLiveFrame(QString& strName) override
    {
        const gd::device::TransientCaptureWrites transient;
        return m_connector.CaptureScreen(0, strName);
    }

private:
    CPPCConnector& m_connector;
};

} // namespace

std::unique_ptr<IFrameSession> MakeFrameSession(CPPCConnector& connector)
{
    return std::make_unique<CConnectorSession>(connector);
}
