// Writes a picture of every dialog in every built language into a folder:
//   ui_dialog_pictures <folder>
// The pictures in docs/screenshots come from here.

#include "DialogScenarios.h"
#include "GlimmerdriftApp.h"
#include "ResourceHandler.h"
#include "UiTestSupport.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

// The program exits with 2 for a wrong argument count. It exits with 1 if the folder cannot be
// made, if a language library is missing, or if any picture could not be shown or saved. Otherwise
// it exits with 0.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: ui_dialog_pictures <folder>\n");
        return 2;
    }
    WidgetApplication();
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(".")) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    int failures = 0;
    // Only EN and DE are pictured here, unlike the layout test, which goes through every built
    // language. A missing library stops the program at the first language that lacks one.
    for (const char* language : { "EN", "DE" }) {
        ScopedDialogTest test(language);
        if (!test.Loaded()) {
            std::fprintf(stderr, "no language library %s\n", language);
            return 1;
        }
        for (const DialogScenario& scenario : DialogScenarios()) {
            // The file name is the scenario name, an underscore and the language in lower case.
            // For example, about in EN gives about_en.png.
            const QString file = folder.filePath(
                QString("%1_%2.png").arg(QString::fromStdString(scenario.name), QString(language).toLower()));
            const bool shown = ShowScenario(scenario, [&](QDialog* window) {
                if (!window->grab().save(file))
                    ++failures;
            });
            if (!shown)
                ++failures;
            // The path is printed even when saving failed; the failure shows only in the exit
            // code.
            std::printf("%s\n", qPrintable(file));
        }
    }
    return failures == 0 ? 0 : 1;
}
