/*
 * Makes one QApplication on first call and never deletes it; argc and argv stay static because it
 * keeps references to them.
 */
#include "WidgetApplication.h"

#include <QApplication>

#include <cerrno>

QApplication& WidgetApplication()
{
    static int argc = 1;
    static char* argv[] = { program_invocation_short_name, nullptr };
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}
