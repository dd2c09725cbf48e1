// Fuzz target for the phone client's command matching (device_module/ClientCommand.h). The
// input's first byte sets how many bytes one receive takes (1 to 20, the client's receive
// buffer); the rest is what the desktop sent, matched receive by receive. A match reads no byte
// past the receive, and selects a command only when the bytes received (up to a zero byte) are
// the beginning of its word, or the whole word when a zero byte follows it.

#include "ClientCommand.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

using gd::spclient::Command;

namespace {

constexpr std::size_t kReceiveBytes = 20;

bool Fits(std::string_view received, std::string_view word)
{
    const auto zero = received.find('\0');
    if (zero != std::string_view::npos)
        return received.substr(0, zero) == word;
    return word.starts_with(received);
}

std::string_view WordOf(Command command)
{
    switch (command) {
    case Command::Capture:
        return "CAPTURE";
    case Command::Shutdown:
        return "SHUTDOWN";
    case Command::GetVersion:
        return "GET_VERSION";
    case Command::None:
        break;
    }
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t step = 1 + data[0] % kReceiveBytes;
    for (std::size_t at = 1; at < size; at += step) {
        const std::size_t count = std::min(step, size - at);
        // A buffer of exactly the bytes received, so a read past them is caught.
        const auto received = std::make_unique<char[]>(count);
        std::memcpy(received.get(), data + at, count);
        const Command command = gd::spclient::MatchCommand(received.get(), count);
        const std::string_view text(received.get(), count);
        if (command != Command::None && !Fits(text, WordOf(command)))
            __builtin_trap();
        // Words are tried in order: nothing is left unmatched that fits one of them.
        if (command == Command::None && (Fits(text, "CAPTURE") || Fits(text, "SHUTDOWN") || Fits(text, "GET_VERSION")))
            __builtin_trap();
    }
    return 0;
}
