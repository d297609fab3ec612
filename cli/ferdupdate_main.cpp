// ferdupdate: the headless updater. Lists the MIDI ports, or runs one update on the chosen ports.
#include <csignal>
#include <iostream>
#include <variant>

#include <CLI/CLI.hpp>

#include "cli/early_signal_exit.h"
#include "cli/exit_codes.h"
#include "cli/update_command.h"
#include "firmware/version_text.h"

int main(int argc, char** argv) {
    using namespace ferd::cli;
    // Blocked before any thread starts, so that only the update's wait loop takes them. A closed
    // terminal (SIGHUP) or SIGQUIT stops the update as Ctrl-C does, with its outcome told, instead
    // of killing it halfway without a word.
    sigset_t signals;
    sigemptyset(&signals);
    for (const int stop : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        sigaddset(&signals, stop);
    }
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    ferd::cli::CEarlySignalExit early(signals);
    Options options;
    CLI::App app{"ferdupdate: rewrites the flash memory of a VARO Pell device over MIDI."};
    app.add_flag("--list", options.list,
                 "List the MIDI input and output ports with their backend and address");
    app.add_flag("--json", options.json,
                 "One JSON object per line: phases, progress, retries, the device, the outcome "
                 "last (with --list: one object)");
    app.add_option("--in", options.in, "MIDI input port, by exact name, address or index");
    app.add_option("--out", options.out, "MIDI output port, by exact name, address or index");
    CLI::Option* trace =
        app.add_option("--trace", options.trace,
                       "Write every System Exclusive message, both ways, to FILE, a new file "
                       "(never a link, a device or a file in the firmware folder)")
            ->type_name("FILE");
    app.add_flag("--trace-overwrite", options.traceOverwrite,
                 "Let --trace empty and write FILE when it exists (a regular file only)")
        ->needs(trace);
    app.add_option("--firmware", options.firmware,
                   "Write the images DIR/<id>.bin (129, 133, 135, 136, 139, 142) instead of the "
                   "built-in ones")
        ->type_name("DIR");
    app.add_flag("--allow-placeholder-firmware", options.allowPlaceholderFirmware,
                 "Write this build's placeholder images all the same (for testing only)");
    app.add_flag("--verify", options.verify,
                 "Read back every written row before the finish (rows with any doubtful answer "
                 "are read back in any case); doubles the time");
    app.add_flag("--version", options.version, "Print the version and the firmware, then end");
    app.footer(ExitCodeHelp());
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return code == 0 ? 0 : static_cast<int>(ExitCode::Usage);
    }

    if (options.version) {
        auto set = ferd::CFirmwareSet::BuiltIn();
        if (options.firmware) {
            auto loaded = ferd::CFirmwareSet::LoadFolder(*options.firmware);
            if (const auto* error = std::get_if<ferd::FirmwareLoadError>(&loaded)) {
                std::cerr << error->Message() << std::endl;
                return static_cast<int>(ExitCode::Usage);
            }
            set = std::get<std::shared_ptr<const ferd::CFirmwareSet>>(std::move(loaded));
        }
        std::cout << ferd::VersionText("ferdupdate", *set) << std::flush;
        return 0;
    }

    const auto services = ferd::CreateSystemMidiServices();
    if (options.list) {
        ferd::CMidiOutPort out(services);
        ferd::CMidiInPort in(services);
        return static_cast<int>(ListPorts(options, in, out, std::cout));
    }
    return static_cast<int>(RunUpdate(options, services, signals, early, std::cout, std::cerr));
}
