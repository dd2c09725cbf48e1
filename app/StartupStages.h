#pragma once
// The start-up steps that need a window or a device. The core start-up runs without them
// (headless); the GUI supplies an implementation before InitInstance.

class CGlimmerdriftApp;

class IStartupStages {
public:
    virtual ~IStartupStages() = default;
    // The document, its frame and views, the command line and showing the main window.
    // False ends the start-up.
    virtual bool CreateDocumentAndWindow(CGlimmerdriftApp& app) = 0;
    // Creates the device session (handing it to app.SetDeviceSession) and returns the result
    // of its initialisation.
    virtual bool CreateDeviceSession(CGlimmerdriftApp& app) = 0;
};
