#pragma once
// The printer the program prints on, and the Print Setup command's dialog that chooses its
// page set-up. The printer is made on first use (finding printers may take a moment) and
// lives until the program ends, so printing uses what the user chose.

class QPrinter;
class QWidget;

QPrinter& AppPrinter();
// The page set-up dialog over `parent`; true when the user confirmed.
bool RunPrintSetup(QWidget* parent);
