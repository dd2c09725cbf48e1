#pragma once
// Printed pages seen as pictures: a PDF file's page rendered by poppler's pdftoppm, which is
// independent of Qt's PDF writer.

#include <QImage>
#include <QString>

#include <optional>

// Page `page` (counted from 1) of the PDF file at `dpi` dots per inch. Nothing when pdftoppm is
// not installed (the test skips); a null picture when it could not render the file.
std::optional<QImage> RenderPdfPage(const QString& pdf, int dpi, int page = 1);

// What a test that needs pdftoppm prints when it skips.
inline constexpr const char* kNoPdfRenderer = "pdftoppm (poppler-utils) is not installed";
