#pragma once
// SIGTERM, SIGINT and SIGHUP close the main window as its close box would: the layout is
// stored and the shut-down runs (the device session removes its module from the device),
// instead of the process ending on the spot. The handler only writes a byte to a pipe; the
// window is closed by the user-interface thread's event loop.

class QWidget;

void CloseOnTerminationSignals(QWidget* pMainWnd);
