/*
 * Adapts a CPPCConnector to IFrameSession, forwarding Connect, Disconnect and single captures
 * unchanged. The live-frame path wraps the same capture in two device-layer scope objects, so that
 * the picture written to the cache file can be handed back without loading the file again.
 */
#include "FrameSession.h"

#include "CapturePngWriter.h"
#include "PPCConnector.h"
#include "ScreenCapture.h"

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
    bool CaptureLiveFrame(QString& strName, gd::codec::Picture& picture) override
    {
        // Both objects live only for this call, so whatever they change applies to this one
        // capture.
        const gd::device::TransientCaptureWrites transient;
        gd::device::KeepWrittenPicture written;
        // Handle 0: a live frame has no progress window.
        if (!m_connector.CaptureScreen(0, strName))
            return false;
        // Only the picture of the very file the capture named (a format other than PNG is
        // written by the general codec, and nothing is kept).
        const QString& path = written.Path();
        // Compares only the name after the last slash. For example, "/cache/cap12.png" matches
        // strName "cap12.png", and a path with no slash is compared whole. On no match `picture`
        // is left untouched, yet the capture still counts as a success.
        if (!path.isEmpty() && path.mid(path.lastIndexOf('/') + 1) == strName)
            picture = gd::codec::Picture(written.TakePicture());
        return true;
    }

    void SetLiveFramesLossless(bool on) override
    {
        // Off hands -1 to the connector instead of the PNG format index.
        m_connector.SetCaptureFormat(on ? CScreenCapture::FormatIndexFromExtension(QStringLiteral(".png")) : -1);
    }

private:
    CPPCConnector& m_connector;
};

} // namespace

std::unique_ptr<IFrameSession> MakeFrameSession(CPPCConnector& connector)
{
    return std::make_unique<CConnectorSession>(connector);
}
