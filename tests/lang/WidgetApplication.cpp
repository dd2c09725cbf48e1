/*
 * Builds one QApplication on first call from static arguments that outlive it, and returns it on
 * every call.
 */
#include "WidgetApplication.h"

#include <QApplication>

QApplication& WidgetApplication()
{
    static int argc = 1;
    static char name[] = "lang_tests";
    static char* argv[] = { name, nullptr };
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}
