// FerdUpdator: the updater window's program.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <variant>

#include "firmware/version_text.h"
#include "project_version.h"
#include "session/firmware_load.h"
#include "ui/qt/ferd_updator_app.h"
#include "ui/qt/window_command_line.h"

namespace {

// The set of the folder given, or the built-in set; the refusal's text says why a folder is not.
std::variant<std::shared_ptr<const ferd::CFirmwareSet>, std::string> LoadFirmware(
    const ferd::WindowCommandLine& line) {
    auto loaded = ferd::LoadFirmware(line.firmwareFolder ? std::optional<std::filesystem::path>(
                                                               line.firmwareFolder->toStdString())
                                                         : std::nullopt);
    if (const auto* refusal = std::get_if<ferd::SessionRefusal>(&loaded)) {
        return refusal->text;
    }
    return std::get<std::shared_ptr<const ferd::CFirmwareSet>>(std::move(loaded));
}

}  // namespace

int main(int argc, char** argv) {
    // The window's X11 class; StartupWMClass in the desktop entry must match it.
    QApplication::setApplicationName(QStringLiteral("FerdUpdator"));
    // The desktop entry's name (ferdupdator.desktop): the Wayland app id.
    QGuiApplication::setDesktopFileName(QStringLiteral("ferdupdator"));
    QApplication::setApplicationVersion(QString::fromUtf8(ferd::kProjectVersion));

    // Read before the application object, which needs a display: --help, --version and a wrong
    // option are answered on the terminal without one.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    const ferd::WindowCommandLine line = ferd::ReadWindowCommandLine(arguments);
    switch (line.action) {
        case ferd::WindowCommandLine::Action::Help:
            std::fputs(line.text.toLocal8Bit().constData(), stdout);
            return 0;
        case ferd::WindowCommandLine::Action::Refused:
            std::fputs(line.text.toLocal8Bit().constData(), stderr);
            return 2;
        case ferd::WindowCommandLine::Action::Version: {
            const auto firmware = LoadFirmware(line);
            if (const auto* error = std::get_if<std::string>(&firmware)) {
                std::fprintf(stderr, "%s\n", error->c_str());
                return 2;
            }
            const auto& set = std::get<std::shared_ptr<const ferd::CFirmwareSet>>(firmware);
            std::fputs(ferd::VersionText("FerdUpdator", *set).c_str(), stdout);
            return 0;
        }
        case ferd::WindowCommandLine::Action::Run:
            break;
    }

    QApplication application(argc, argv);
    ferd::AppEnvironment environment = ferd::AppEnvironment::System();
    environment.firmware.allowPlaceholder = line.allowPlaceholder;
    auto firmware = LoadFirmware(line);
    if (const auto* error = std::get_if<std::string>(&firmware)) {
        std::fprintf(stderr, "%s\n", error->c_str());
        QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(),
                        QString::fromStdString(*error), QMessageBox::Ok);
        box.exec();
        return 2;
    }
    environment.firmware.set = std::get<std::shared_ptr<const ferd::CFirmwareSet>>(firmware);
    ferd::CFerdUpdatorApp app;
    return app.InitInstance(environment);
}
