#pragma once
// What the application object needs to know of the device session it owns. The session
// itself lives with the device link; the application only asks for its state and deletes it.

class IDeviceSession {
public:
    virtual ~IDeviceSession() = default;
    virtual bool IsDeviceActive() const = 0; // a device is attached and answered
    virtual bool IsDeviceConnected() const = 0; // a capture session is set up with it
};
