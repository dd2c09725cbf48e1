#include "PrinterSetup.h"

#include <QPageSetupDialog>
#include <QPrinter>

QPrinter& AppPrinter()
{
    // Never destroyed: a printer must not outlive the widget application's print support,
    // and the program file ends after that.
    static QPrinter* printer = new QPrinter(QPrinter::HighResolution);
    return *printer;
}

bool RunPrintSetup(QWidget* parent)
{
    QPageSetupDialog dialog(&AppPrinter(), parent);
    return dialog.exec() == QDialog::Accepted;
}
