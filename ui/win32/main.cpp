// FerdUpdator.exe: the updater window's program on Windows. Its options are the Qt window's:
// --firmware DIR, --allow-placeholder-firmware, --version and --help, answered in message boxes
// (a window program has no console).
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "firmware/version_text.h"
#include "session/firmware_load.h"
#include "ui/win32/ferd_updator_app.h"
#include "ui/win32/wide_text.h"
#include "ui/win32/windows_api.h"

#include <shellapi.h>

namespace {

constexpr const char* kUsage =
    "Usage: FerdUpdator [--firmware DIR] [--allow-placeholder-firmware] [--version] [--help]\n\n"
    "--firmware DIR: write the images <id>.bin of the folder DIR instead of the built-in ones.\n"
    "--allow-placeholder-firmware: write the built-in test images all the same (for the "
    "simulator only: they leave a real device unusable).\n"
    "--version: show the version and the firmware, then end.";

// The arguments after the program's name, as UTF-8, whatever the console's code page.
std::vector<std::string> Arguments() {
    std::vector<std::string> arguments;
    int count = 0;
    if (LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count); wide != nullptr) {
        for (int i = 1; i < count; ++i) {
            arguments.push_back(ferd::win32::Narrow(wide[i]));
        }
        ::LocalFree(wide);
    }
    return arguments;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*line*/, int /*show*/) {
    using ferd::win32::ShowStartMessage;
    std::optional<std::string> folder;
    bool allowPlaceholder = false;
    bool version = false;
    const std::vector<std::string> arguments = Arguments();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--firmware" && i + 1 < arguments.size()) {
            folder = arguments[++i];
        } else if (argument.starts_with("--firmware=")) {
            folder = argument.substr(std::string_view("--firmware=").size());
        } else if (argument == "--allow-placeholder-firmware") {
            allowPlaceholder = true;
        } else if (argument == "--version") {
            version = true;
        } else if (argument == "--help" || argument == "-h") {
            ShowStartMessage(kUsage, MB_ICONINFORMATION);
            return 0;
        } else {
            ShowStartMessage("Unknown option " + argument + ".\n\n" + kUsage, MB_ICONERROR);
            return 2;
        }
    }

    std::optional<std::filesystem::path> folderPath;
    if (folder) {
        folderPath = std::filesystem::path(std::u8string(folder->begin(), folder->end()));
    }
    auto loaded = ferd::LoadFirmware(folderPath);
    if (const auto* refusal = std::get_if<ferd::SessionRefusal>(&loaded)) {
        ShowStartMessage(refusal->text, MB_ICONERROR);
        return 2;
    }
    auto set = std::get<std::shared_ptr<const ferd::CFirmwareSet>>(std::move(loaded));
    if (version) {
        ShowStartMessage(ferd::VersionText("FerdUpdator", *set), MB_ICONINFORMATION);
        return 0;
    }

    ferd::win32::AppEnvironment environment = ferd::win32::AppEnvironment::System();
    environment.firmware = {.set = std::move(set), .allowPlaceholder = allowPlaceholder};
    ferd::win32::CFerdUpdatorApp app;
    return app.InitInstance(environment);
}
