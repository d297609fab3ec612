// FerdUpdator: the updater window's program.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <variant>

#include "firmware/version_text.h"
#include "project_version.h"
#include "ui/command_line.h"
#include "ui/ferd_updator_app.h"

namespace {

// The firmware named on the command line, or the built-in set; nothing when a folder was
// refused (the user has been told).
bool ChooseFirmware(const QCommandLineParser& parser, const QCommandLineOption& folder,
                    ferd::WindowFirmware& firmware) {
    if (!parser.isSet(folder)) {
        return true;
    }
    auto loaded = ferd::CFirmwareSet::LoadFolder(parser.value(folder).toStdString());
    if (const auto* error = std::get_if<ferd::FirmwareLoadError>(&loaded)) {
        QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(),
                        QString::fromStdString(error->Message()), QMessageBox::Ok);
        box.exec();
        return false;
    }
    firmware.set = std::get<std::shared_ptr<const ferd::CFirmwareSet>>(std::move(loaded));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The window's X11 class; StartupWMClass in the desktop entry must match it.
    QApplication::setApplicationName(QStringLiteral("FerdUpdator"));
    // The desktop entry's name (ferdupdator.desktop): the Wayland app id.
    QGuiApplication::setDesktopFileName(QStringLiteral("ferdupdator"));
    QApplication::setApplicationVersion(QString::fromUtf8(ferd::kProjectVersion));

    QCommandLineParser parser;
    const ferd::WindowOptions options = ferd::MakeWindowOptions();
    ferd::SetUpWindowParser(parser, options);
    // Arguments it cannot read end the program with status 2, as the other programs do (process()
    // alone would end it with 1); process() then shows --help and --help-all.
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.errorText()));
        return 2;
    }
    parser.process(application);
    const QCommandLineOption& version = options.version;
    const QCommandLineOption& folder = options.firmware;
    const QCommandLineOption& allowPlaceholder = options.allowPlaceholder;

    ferd::AppEnvironment environment = ferd::AppEnvironment::System();
    environment.firmware.allowPlaceholder = parser.isSet(allowPlaceholder);
    if (!ChooseFirmware(parser, folder, environment.firmware)) {
        return 2;
    }
    if (parser.isSet(version)) {
        std::fputs(ferd::VersionText("FerdUpdator", *environment.firmware.set).c_str(), stdout);
        return 0;
    }
    ferd::CFerdUpdatorApp app;
    return app.InitInstance(environment);
}
