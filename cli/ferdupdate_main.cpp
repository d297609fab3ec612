// ferdupdate: the headless updater. Lists the MIDI ports, or updates the device on the chosen
// ports, or several devices side by side.
#include <iostream>
#include <optional>
#include <variant>

#include "cli/command_line.h"
#include "cli/early_signal_exit.h"
#include "cli/exit_codes.h"
#include "cli/identify_command.h"
#include "cli/many_devices_command.h"
#include "cli/stop_signals.h"
#include "cli/update_command.h"
#include "cli/update_output.h"
#include "cli/utf8_process.h"
#include "cli/version_command.h"

int main(int argc, char** argv) {
    using namespace ferd::cli;
    // Before any thread starts, so that only the update's wait loop takes them (CStopSignals).
    const CStopSignals stops;
    ferd::cli::CEarlySignalExit early(stops);
    // Arguments and console output in UTF-8, whatever the system's code page.
    CUtf8Process text(argc, argv);
    auto read = ReadCommandLine(text.Argc(), text.Argv(), std::cout, std::cerr);
    if (const auto* ended = std::get_if<ExitCode>(&read)) {
        return static_cast<int>(*ended);
    }
    const Options options = std::get<Options>(std::move(read));

    if (options.version) {
        return static_cast<int>(PrintVersion(options, std::cout, std::cerr));
    }

    const auto services = ferd::CreateSystemMidiServices();
    if (options.list) {
        return static_cast<int>(ListPorts(options, services, std::cout, std::cerr));
    }
    if (options.identify) {
        return static_cast<int>(RunIdentify(options, services, stops, early, std::cout, std::cerr));
    }
    const ExitCode code = RunWithUpdateOutput(
        [&](std::ostream& out, std::ostream& err, const std::function<void()>& drain) {
            if (options.all || !options.devices.empty()) {
                return RunManyDevices(options, services, stops, early, out, err, drain);
            }
            return RunUpdate(options, services, stops, early, out, err, drain);
        });
    return static_cast<int>(code);
}
