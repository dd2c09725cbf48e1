#pragma once
// The one widget application of the test program, made on first use.

class QApplication;
QApplication& WidgetApplication();
