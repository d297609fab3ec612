// FerdUpdator: the updater window's program.
#include <QApplication>

#include "ui/ferd_updator_app.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("FerdUpdator"));
    ferd::CFerdUpdatorApp app;
    return app.InitInstance(ferd::AppEnvironment::System());
}
