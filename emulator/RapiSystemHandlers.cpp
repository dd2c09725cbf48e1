// The handshake and what the device says about itself; starting a program.

#include "ProgramLauncher.h"
#include "RapiHandlers.h"

namespace gd::emu {

using namespace activesync;

// A request that does not decode, or that names another protocol version, gets
// ERROR_NOT_SUPPORTED, and the link is closed after that reply. Otherwise the reply describes the
// device from its options.
void ServeHello(const RapiDevice& device, RapiSession& session, PayloadReader& request, RapiAnswer& answer)
{
    HelloRequest hello;
    if (!HelloRequest::Decode(request, hello) || hello.version != kProtocolVersion) {
        answer.Put(HelloReply { ERROR_NOT_SUPPORTED });
        answer.closeAfter = true;
        return;
    }
    const EmulatorOptions& o = device.state.Options();
    HelloReply reply;
    reply.identity.deviceType = device.state.DeviceType().toStdU16String();
    // Only the smartphone option picks the OEM string. The other identity fields are copied from
    // the options as they stand.
    reply.identity.oemInfo = o.smartphone ? u"Glimmerdrift Emulator Smartphone" : u"Glimmerdrift Emulator Pocket PC";
    reply.identity.osMajor = o.osMajor;
    reply.identity.osMinor = o.osMinor;
    reply.identity.osBuild = o.osBuild;
    reply.identity.processorArchitecture = o.cpuArchitecture;
    reply.identity.processorLevel = o.cpuLevel;
    answer.Put(reply);
    // Only a successful Hello marks the session greeted; a failed one leaves it as it was.
    session.greeted = true;
}

void ServePing(const RapiDevice&, RapiSession&, const PingRequest&, RapiAnswer& answer)
{
    answer.Put(PingReply {});
}

void ServeGetVersion(const RapiDevice& device, RapiSession&, const GetVersionRequest&, RapiAnswer& answer)
{
    const EmulatorOptions& o = device.state.Options();
    answer.Put(GetVersionReply {
        .major = o.osMajor, .minor = o.osMinor, .build = o.osBuild, .platformId = VER_PLATFORM_WIN32_CE });
}

void ServeGetSystemInfo(const RapiDevice& device, RapiSession&, const GetSystemInfoRequest&, RapiAnswer& answer)
{
    const EmulatorOptions& o = device.state.Options();
    // Only architecture and level come from the options. Revision 0, a 4096-byte page and a single
    // processor are always reported.
    answer.Put(GetSystemInfoReply {
        .architecture = o.cpuArchitecture, .level = o.cpuLevel, .revision = 0, .pageSize = 4096, .processorCount = 1 });
}

void ServeCreateProcess(const RapiDevice& device, RapiSession&, const CreateProcessRequest& request, RapiAnswer& answer)
{
    CreateProcessReply reply;
    // The launcher's code goes into the reply unchanged. RunStartupPrograms also takes a nonzero
    // code from this launcher as a failed start.
    reply.error
        = LaunchDeviceProgram(device.state, device.files, request.program, request.commandLine, reply.processId);
    answer.Put(reply);
}

} // namespace gd::emu
