// FerdUpdator: the updater window's program.
#include <QApplication>

#include "ui/ferd_updator_app.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The window's X11 class; StartupWMClass in the desktop entry must match it.
    QApplication::setApplicationName(QStringLiteral("FerdUpdator"));
    // The desktop entry's name (ferdupdator.desktop): the Wayland app id.
    QGuiApplication::setDesktopFileName(QStringLiteral("ferdupdator"));
    ferd::CFerdUpdatorApp app;
    return app.InitInstance(ferd::AppEnvironment::System());
}
