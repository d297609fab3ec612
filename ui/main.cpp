// FerdUpdator: the updater window's program.
#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <cstdio>
#include <variant>

#include "firmware/version_text.h"
#include "project_version.h"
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
    parser.setApplicationDescription(QStringLiteral(
        "Rewrites the flash memory of a VARO Pell device over MIDI System Exclusive messages."));
    parser.addHelpOption();
    const QCommandLineOption version(
        QStringLiteral("version"), QStringLiteral("Print the version and the firmware, then end."));
    const QCommandLineOption folder(
        QStringLiteral("firmware"),
        QStringLiteral("Write the images <id>.bin of DIR instead of the built-in ones."),
        QStringLiteral("DIR"));
    const QCommandLineOption allowPlaceholder(
        QStringLiteral("allow-placeholder-firmware"),
        QStringLiteral("Write the built-in placeholder images all the same (for testing)."));
    parser.addOptions({version, folder, allowPlaceholder});
    parser.process(application);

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
