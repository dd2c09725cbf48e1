#pragma once
// The connection manager: tells a program when a device comes and goes.
//
// Created with CoCreateInstance(CLSID_DccMan, nullptr, CLSCTX_INPROC_SERVER, IID_IDccMan, ...);
// its in-process server is libdccman.so ("DCCMAN.DLL"). Advise starts watching the device
// endpoint (GLIMMERDRIFT_DEVICE, see WireSocket.h) on a thread of the manager's own.
//
// Notifications reach the sink only on the thread that called Advise: the watcher queues them
// and makes IDccManEvents::NotificationFd() readable; that thread's event loop watches the
// descriptor (the program wraps it in a QSocketNotifier) and calls DispatchNotifications(),
// which calls the sinks in the order the events happened. No sink is ever called from another
// thread; DispatchNotifications() on any other thread returns RPC_E_WRONG_THREAD.
//
// What is reported, and when:
//   OnLogListen          once after Advise: the manager is watching for a device
//   OnLogAnswered        the device's endpoint accepted a connection (before the handshake)
//   OnLogIpAddr(addr)    after the handshake: the device's IPv4 address in network byte order
//                        (0 for IPv6 links)
//   OnLogActive          after the handshake, once DeviceType and DeviceOemInfo are written
//                        under HKEY_CURRENT_USER\Software\Microsoft\Windows CE Services
//                        (each cut to 259 characters, which is logged)
//   OnLogDisconnection   the link dropped (closed, or no answer to a ping within the call
//                        timeout); followed at once by
//   OnLogInactive        the device is gone
//   OnLogTerminated      the device said goodbye (it shuts down); followed by OnLogInactive
//   OnLogError           a device answered but the handshake failed (other protocol version,
//                        malformed answer); the manager keeps trying
// After a drop the manager looks for the device again every 250 ms.

#include "ComLite.h"

inline constexpr CLSID CLSID_DccMan
    = { 0x499C0C20, 0xA766, 0x11CF, { 0x80, 0x11, 0x00, 0xA0, 0xC9, 0x0A, 0x8F, 0x78 } };
inline constexpr IID IID_IDccMan = { 0xA7B88841, 0xA812, 0x11CF, { 0x80, 0x11, 0x00, 0xA0, 0xC9, 0x0A, 0x8F, 0x78 } };
inline constexpr IID IID_IDccManSink
    = { 0xA7B88840, 0xA812, 0x11CF, { 0x80, 0x11, 0x00, 0xA0, 0xC9, 0x0A, 0x8F, 0x78 } };
// Our own extension: the descriptor and the dispatch call. {6E2B1C3D-4F5A-4B6C-8D7E-9F0A1B2C3D4E}
inline constexpr IID IID_IDccManEvents
    = { 0x6E2B1C3D, 0x4F5A, 0x4B6C, { 0x8D, 0x7E, 0x9F, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E } };

inline constexpr HRESULT RPC_E_WRONG_THREAD = static_cast<HRESULT>(0x8001010Eu);
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = static_cast<HRESULT>(0x80040201u);
inline constexpr HRESULT CONNECT_E_NOCONNECTION = static_cast<HRESULT>(0x80040200u);

class IDccManSink : public IUnknown {
public:
    virtual HRESULT OnLogIpAddr(DWORD dwIpAddr) = 0;
    virtual HRESULT OnLogTerminated() = 0;
    virtual HRESULT OnLogActive() = 0;
    virtual HRESULT OnLogInactive() = 0;
    virtual HRESULT OnLogAnswered() = 0;
    virtual HRESULT OnLogListen() = 0;
    virtual HRESULT OnLogDisconnection() = 0;
    virtual HRESULT OnLogError() = 0;

protected:
    ~IDccManSink() = default;
};

class IDccMan : public IUnknown {
public:
    // One sink at a time; the manager holds a reference until Unadvise.
    virtual HRESULT Advise(IDccManSink* sink, DWORD* cookie) = 0;
    virtual HRESULT Unadvise(DWORD cookie) = 0;
    // The rest belong to the connection settings and the tray icon; not supported here.
    virtual HRESULT ShowCommSettings() = 0;
    virtual HRESULT AutoconnectEnable() = 0;
    virtual HRESULT AutoconnectDisable() = 0;
    virtual HRESULT ConnectNow() = 0;
    virtual HRESULT DisconnectNow() = 0;
    virtual HRESULT SetIconDataTransferring() = 0;
    virtual HRESULT SetIconNoDataTransferring() = 0;
    virtual HRESULT SetIconError(int error) = 0;

protected:
    ~IDccMan() = default;
};

class IDccManEvents : public IUnknown {
public:
    // Readable while notifications wait; -1 before Advise.
    virtual int NotificationFd() = 0;
    // Delivers the waiting notifications; only on the thread that called Advise.
    virtual HRESULT DispatchNotifications() = 0;

protected:
    ~IDccManEvents() = default;
};
