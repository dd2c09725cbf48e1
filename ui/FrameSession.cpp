#include "FrameSession.h"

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

private:
    CPPCConnector& m_connector;
};

} // namespace

std::unique_ptr<IFrameSession> MakeFrameSession(CPPCConnector& connector)
{
    return std::make_unique<CConnectorSession>(connector);
}
