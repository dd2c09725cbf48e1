#pragma once
// What the dialog tests share: the widget application, a built language library loaded for
// one test, and a modal run that lets a test act on the window and never hangs.

#include "TestEnvironment.h"
#include "WaitUntil.h"
#include "WidgetApplication.h"

#include <QString>

#include <functional>

class CDialog;
class QDialog;

// Loads Glimmerdrift_<code>.rcc from the build's program folder and gives every test a private
// home; releases the library and forgets the UI services' test answers afterwards.
class ScopedDialogTest {
public:
    explicit ScopedDialogTest(const char* code = "EN");
    ~ScopedDialogTest();
    ScopedDialogTest(const ScopedDialogTest&) = delete;
    ScopedDialogTest& operator=(const ScopedDialogTest&) = delete;
    bool Loaded() const { return m_bLoaded; }

private:
    ScopedTestHome m_home;
    bool m_bLoaded = false;
};

// Runs the dialog modally; `action` gets the window once it is shown and exposed. A dialog still
// open after the bound of WaitUntil.h is ended with -2 so that a broken test fails instead of
// hanging.
int RunModal(CDialog& dialog, const std::function<void(QDialog* window)>& action);
