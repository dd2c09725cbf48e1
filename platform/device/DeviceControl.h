#pragma once
// Device code's line to the emulator's control socket (DeviceEnvironment.h, ControlChannel.h):
// one-shot commands, and the feed that brings system events and window messages.

#include <QString>

#include <functional>
#include <string>

namespace gd::device {

// Sends one command and returns the answer line; "error ..." when the emulator cannot be
// reached within timeoutMs.
std::string ControlCommand(const std::string& command, int timeoutMs = 3000);

// Opens a feed ("subscribe" or "subscribe CLASS TITLE") and calls onLine for every line it
// brings, on a thread of its own, until the connection closes or CloseFeed is called.
// Returns the feed's id (its window id, 0 without a window), or -1.
long OpenFeed(const std::string& subscribeCommand, std::function<void(const std::string&)> onLine, int& feedFd);
void CloseFeed(int feedFd);

// Words on the control channel are single: spaces and '%' travel percent-encoded.
std::string ControlWord(const QString& text);

} // namespace gd::device
