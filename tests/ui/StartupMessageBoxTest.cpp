#include "StartupMessageBox.h"
#include "GlimmerdriftApp.h"
#include "LogStream.h"
#include "RegistrySettings.h"
#include "ResourceHandler.h"
#include "TestEnvironment.h"
#include "WidgetApplication.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Without any language library the warning is a real box with the fixed English text.
TEST(StartupMessageBox, WarningWithoutALanguageLibrary)
{
    WidgetApplication();
    ScopedTestHome home;
    theSettings.SetString(SettingId::ResorceDLLPath, home.Root());
    theSettings.SetString(SettingId::GUILanguage, "EN");
    theApp.m_strProductName = "Glimmerdrift";
    InstallStartupMessageBox(theApp);

    QString text;
    QString caption;
    // Answers the box as soon as it is up; gives up after five seconds so nothing hangs.
    QTimer answer;
    int ticks = 0;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            caption = box->windowTitle();
            box->accept();
        } else if (++ticks > 500) {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QDialog*>(widget))
                    dialog->reject();
        }
    });
    answer.start(10);
    EXPECT_FALSE(theApp.InitUILanguage());
    EXPECT_EQ(text, "Failed to load resource DLL for language: EN");
    EXPECT_EQ(caption, "Glimmerdrift");
    theApp.SetMessageBoxFunction({});
}

} // namespace
