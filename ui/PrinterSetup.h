#pragma once
// The printer the program prints on, and the Print Setup command's dialog that chooses its
// page set-up. The printer is made on first use (finding printers may take a moment) and
// lives until the program ends, so printing uses what the user chose.

class QPrinter;
class QString;
class QWidget;

QPrinter& AppPrinter();
// The page set-up dialog over `parent`; true when the user confirmed.
bool RunPrintSetup(QWidget* parent);

// Points the printer where the command line's print verbs say: an empty name is the system's
// default printer or, when the system has no printer installed, the PDF file `fallbackPdf`; a
// name ending in ".pdf" (any case) is that PDF file; any other name is the system's printer of
// that name. False, with the reason in `error` (in the loaded language), when the system has
// no printer of that name.
bool SelectPrintTarget(QPrinter& printer, const QString& name, const QString& fallbackPdf, QString& error);
