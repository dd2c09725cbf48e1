// Remote calls into device modules (ModuleHost).

#include "RapiHandlers.h"

namespace gd::emu {

using namespace activesync;

void ServeInvoke(const RapiDevice& device, RapiSession&, PayloadReader& request, RapiAnswer& answer)
{
    InvokeRequest call;
    if (!InvokeRequest::Decode(request, call))
        return answer.Put(InvokeReply { .error = ERROR_INVALID_PARAMETER, .result = E_INVALIDARG });
    answer.invoked = device.modules.Invoke(
        call.module, call.function, std::vector<std::uint8_t>(call.input.begin(), call.input.end()), call.streamForm);
    if (answer.invoked.Output().size() > kMaxFrameBody - 64) {
        answer.invoked.DropOutput();
        answer.invoked.error = ERROR_NOT_ENOUGH_MEMORY;
        answer.invoked.result = E_OUTOFMEMORY;
    }
    // The output's bytes follow the payload straight from the module's answer.
    const InvokeReply reply {
        .error = answer.invoked.error, .result = answer.invoked.result, .output = answer.invoked.Output()
    };
    reply.EncodeHead(answer.payload);
}

} // namespace gd::emu
