#pragma once
// What the application object needs to know of the device session it owns. The session
// itself lives with the device link; the application only asks for its state, ends it and
// deletes it.

class IDeviceSession {
public:
    virtual ~IDeviceSession() = default;
    virtual bool IsDeviceActive() const = 0; // a device is attached and answered
    virtual bool IsDeviceConnected() const = 0; // a capture session is set up with it
    // Ends the session (client link, module, remote API, registrations). The owner calls it
    // before deleting the session: only outside the destructor do the session's virtual
    // steps reach the overrides of a derived session. Later calls do nothing.
    virtual void Shutdown() = 0;
};
