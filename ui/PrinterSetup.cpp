/*
 * Holds the program's single printer and points it at a target. AppPrinter creates it on first
 * call, RunPrintSetup edits its page set-up in a modal dialog, and SelectPrintTarget switches it
 * between a PDF file and a system printer.
 */
#include "PrinterSetup.h"

#include "CommandLineInfo.h"
#include "UIResourceIds.h"

#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QString>

// A function-local static, so the printer is created once even when first called from several
// threads.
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

bool SelectPrintTarget(QPrinter& printer, const QString& name, const QString& fallbackPdf, QString& error)
{
    const auto toFile = [&printer](const QString& path) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
    };
    // Example: "Report.PDF" goes to that file as PDF, with no printer lookup.
    if (name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        toFile(name);
        return true;
    }
    const QPrinterInfo target = name.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(name);
    // A named printer that cannot be found fails and leaves the printer untouched.
    if (target.isNull()) {
        if (!name.isEmpty()) {
            error = CommandLineMessageText({ ids::IDS_CMD_NO_SUCH_PRINTER, { name } });
            return false;
        }
        toFile(fallbackPdf);
        return true;
    }
    // NativeFormat undoes any earlier PDF selection on the same printer.
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(target.printerName());
    return true;
}
