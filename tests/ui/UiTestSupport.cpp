/*
 * Helpers for the dialog tests. ScopedDialogTest loads a built language library and clears the UI
 * services' test answers around each test. RunModal drives a modal dialog from a polling timer, so
 * a test can act on the window while DoModal's loop runs.
 */
#include "UiTestSupport.h"

#include "BuiltLanguages.h"
#include "Dialog.h"
#include "GlimmerdriftApp.h"
#include "ResourceHandler.h"
#include "UiServices.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

ScopedDialogTest::ScopedDialogTest(const char* code)
{
    WidgetApplication();
    // The loader returns 0 on success.
    m_bLoaded = theApp.GetResourceHandler()->LoadResourceDllFromPath(BuiltLanguageLibrary(code)) == 0;
    UiServices().ResetTestSeams();
}

ScopedDialogTest::~ScopedDialogTest()
{
    UiServices().ResetTestSeams();
    UiServices().SetMainWindow(nullptr);
    // The library is released only after the services have dropped their main window and answers.
    theApp.GetResourceHandler()->Release();
}

int RunModal(CDialog& dialog, const std::function<void(QDialog* window)>& action)
{
    QTimer poll;
    bool acted = false;
    const QDeadlineTimer deadline(kConditionBound);
    // The timer fires inside DoModal's event loop every 5 ms. The action runs once, after the
    // window is visible and exposed; once the bound has passed, the failure is recorded and the
    // dialog ends with -2.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QDialog* window = dialog.GetWindow();
        if (deadline.hasExpired()) {
            ADD_FAILURE() << "dialog " << dialog.GetTemplateId() << " still open after " << kConditionBound.count()
                          << " ms";
            dialog.EndDialog(-2);
            return;
        }
        if (acted || !window || !window->isVisible())
            return;
        acted = true;
        (void)QTest::qWaitForWindowExposed(window);
        action(window);
    });
    poll.start(5);
    // Returns whatever EndDialog set, which is -2 when the bound has passed.
    return dialog.DoModal();
}
