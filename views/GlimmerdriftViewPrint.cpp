// CGlimmerdriftView's printing: the print dialog, printing without it, the print preview, and
// the page, painted as the pane is.
#include "GlimmerdriftView.h"

#include "GlimmerdriftDoc.h"
#include "LogStream.h"
#include "PictureLayout.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace {

// A printer that is not a printer of the system and has no file to write to goes nowhere: the
// state of the program's printer when the system has none installed.
bool GoesSomewhere(const QPrinter& printer)
{
    if (printer.outputFormat() == QPrinter::NativeFormat)
        return printer.isValid();
    return !printer.outputFileName().isEmpty();
}

} // namespace

void CGlimmerdriftView::PaintPage(QPainter& painter, const QRect& page, double unitsPerPixel) const
{
    painter.fillRect(page, BackgroundColor());
    const CScreenCapture* pShown = m_pDoc ? m_pDoc->GetShownCapture() : nullptr;
    if (!pShown)
        return;
    PictureSizing sizing = SizingFromSettings();
    sizing.zoom *= unitsPerPixel;
    const QRect rect = PictureRect(sizing, QSize(pShown->GetWidth(), pShown->GetHeight()), page.size());
    pShown->Draw(painter, rect.translated(page.topLeft()));
}

bool CGlimmerdriftView::PrintTo(QPrinter& printer) const
{
    bool ok = false;
    const CLogScope trace("CGlimmerdriftView::PrintTo", ok);
    const CScreenCapture* pShown = m_pDoc ? m_pDoc->GetShownCapture() : nullptr;
    printer.setDocName(pShown ? pShown->GetName() : QStringLiteral("Glimmerdrift"));
    QPainter painter;
    if (!painter.begin(&printer)) {
        LogAt(1) << "Failed to print on: "
                 << (printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName());
        return false;
    }
    // The painter starts at the printable area's top left; that area is the pane.
    const QRect page(QPoint(0, 0), printer.pageRect(QPrinter::DevicePixel).size().toSize());
    PaintPage(painter, page, printer.resolution() / kReferenceDpi);
    ok = painter.end();
    return ok;
}

bool CGlimmerdriftView::OnFilePrint(QPrinter& printer)
{
    QPrintDialog dialog(&printer, window());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    return PrintTo(printer);
}

bool CGlimmerdriftView::OnFilePrintDirect(QPrinter& printer)
{
    if (!GoesSomewhere(printer))
        return OnFilePrint(printer);
    return PrintTo(printer);
}

void CGlimmerdriftView::OnFilePrintPreview(QPrinter& printer)
{
    QPrintPreviewDialog dialog(&printer, window());
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* pPreview) { PrintTo(*pPreview); });
    dialog.exec();
}
