// Sockets with the desktop partner's name, and the configuration call.

#include "DeviceConfiguration.h"
#include "DeviceEnvironment.h"
#include "DeviceOS.h"

#include <QXmlStreamReader>

#include <cstdlib>
#include <cstring>

// Nothing to start, since sockets are the host's; it reports the requested version and 0x0202 as
// the highest, and always succeeds.
int WSAStartup(WORD version, WSADATA* data)
{
    if (data)
        *data = WSADATA { version, 0x0202 };
    return 0;
}

int WSACleanup()
{
    return 0;
}

// Only "PPP_PEER" is rewritten, to the peer from kEnvPeer or to loopback when that is unset or
// empty; any other host goes to the host's getaddrinfo unchanged.
int DeviceGetAddrInfo(const char* host, const char* service, const addrinfo* hints, addrinfo** result)
{
    const char* peer = std::getenv(gd::device::kEnvPeer);
    if (host && std::strcmp(host, "PPP_PEER") == 0)
        host = peer && *peer ? peer : "127.0.0.1";
    return ::getaddrinfo(host, service, hints, result);
}

HRESULT DMProcessConfigXML(LPCWSTR xmlIn, DWORD, LPWSTR* xmlOut)
{
    if (xmlOut)
        *xmlOut = nullptr;
    if (!xmlIn)
        return E_INVALIDARG;
    const QString document = QString::fromStdU16String(xmlIn);
    gd::device::DeviceRegistry registry = gd::device::RegistryFromEnvironment();
    QXmlStreamReader xml(document);
    // Set to the depth of the Metabase element and cleared when that element ends, so RAPI entries
    // count only inside it.
    int metabaseDepth = 0; // > 0 inside <characteristic type="Metabase">
    int depth = 0;
    QString module; // the RAPI entry being read
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            const QString type = xml.attributes().value(QStringLiteral("type")).toString();
            // A type like "RAPI\x.exe\*" (12 characters) gives mid(4, 6) = "\x.exe", the module
            // path with its leading backslash.
            const bool rapiEntry = type.startsWith(QStringLiteral("RAPI\\"), Qt::CaseInsensitive)
                && type.endsWith(QStringLiteral("\\*"));
            if (xml.name() == QStringLiteral("characteristic") && type.compare("Metabase", Qt::CaseInsensitive) == 0)
                metabaseDepth = depth;
            else if (metabaseDepth && xml.name() == QStringLiteral("characteristic") && rapiEntry)
                module = type.mid(4, type.size() - 6);
            else if (metabaseDepth && xml.name() == QStringLiteral("nocharacteristic") && rapiEntry)
                gd::device::RemoveRemoteCallRights(registry, type.mid(4, type.size() - 6));
            else if (!module.isEmpty() && xml.name() == QStringLiteral("parm")
                && xml.attributes().value(QStringLiteral("name")) == QStringLiteral("rw-access")) {
                bool ok = false;
                const DWORD access = xml.attributes().value(QStringLiteral("value")).toUInt(&ok);
                // A non-numeric rw-access or a failed store returns E_FAIL at once; rights set by
                // earlier entries stay.
                if (!ok || gd::device::SetRemoteCallRights(registry, module, access) != 0)
                    return E_FAIL;
            }
        } else if (xml.isEndElement()) {
            if (depth == metabaseDepth)
                metabaseDepth = 0;
            // The end of any characteristic, nested or not, ends the current entry.
            if (xml.name() == QStringLiteral("characteristic"))
                module.clear();
            --depth;
        }
    }
    // A parse error is reported after the changes read so far were already applied.
    if (xml.hasError())
        return static_cast<HRESULT>(0x86000000u); // the document does not parse
    if (xmlOut) {
        const std::u16string copy = document.toStdU16String();
        // std::malloc'ed as the header says, to be freed with LocalFree; the copy includes the
        // terminator.
        auto* out = static_cast<LPWSTR>(std::malloc((copy.size() + 1) * sizeof(WCHAR)));
        if (!out)
            return E_OUTOFMEMORY;
        std::memcpy(out, copy.c_str(), (copy.size() + 1) * sizeof(WCHAR));
        *xmlOut = out;
    }
    return S_OK;
}
