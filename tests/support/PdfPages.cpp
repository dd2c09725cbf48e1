/*
 * Runs pdftoppm on one page into a temporary folder and loads the PNG it wrote; no tool gives
 * nullopt, any other failure a null image.
 */
#include "PdfPages.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

std::optional<QImage> RenderPdfPage(const QString& pdf, int dpi, int page)
{
    const QString renderer = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (renderer.isEmpty())
        return std::nullopt;
    QTemporaryDir out;
    if (!out.isValid())
        return QImage();
    const QString number = QString::number(page);
    QProcess process;
    // First and last page are both `page`, and -singlefile drops the page number from the output
    // name, hence page.png.
    process.start(renderer,
        { QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), number,
            QStringLiteral("-l"), number, QStringLiteral("-singlefile"), pdf, out.filePath(QStringLiteral("page")) });
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QImage();
    return QImage(out.filePath(QStringLiteral("page.png")));
}
