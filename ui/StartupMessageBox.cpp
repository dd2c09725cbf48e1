#include "StartupMessageBox.h"

#include "GlimmerdriftApp.h"

#include <QMessageBox>

void InstallStartupMessageBox(CGlimmerdriftApp& app)
{
    app.SetMessageBoxFunction([](const QString& text, const QString& caption) {
        QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok);
        box.setObjectName("startupMessageBox");
        box.exec();
    });
}
