// ferdupdate: the headless updater. Lists the MIDI ports, or runs one update on the chosen ports.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <optional>
#include <variant>

#include "cli/command_line.h"
#include "cli/early_failures.h"
#include "cli/early_signal_exit.h"
#include "cli/exit_codes.h"
#include "cli/queued_output.h"
#include "cli/update_command.h"
#include "firmware/version_text.h"

namespace {

// How long the output may take to reach a slow reader once the update has ended.
constexpr std::chrono::milliseconds kOutputDrainLimit{2000};

}  // namespace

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
    // A reader that goes away (ferdupdate --json | head -1) must not kill an update halfway: the
    // write fails instead, and the update goes on unheard.
    std::signal(SIGPIPE, SIG_IGN);

    ferd::cli::CEarlySignalExit early(signals);
    auto read = ReadCommandLine(argc, argv, std::cout, std::cerr);
    if (const auto* ended = std::get_if<ExitCode>(&read)) {
        return static_cast<int>(*ended);
    }
    const Options options = std::get<Options>(std::move(read));

    if (options.version) {
        auto set = ferd::CFirmwareSet::BuiltIn();
        if (options.firmware) {
            auto loaded = ferd::CFirmwareSet::LoadFolder(*options.firmware);
            if (const auto* error = std::get_if<ferd::FirmwareLoadError>(&loaded)) {
                std::cerr << error->Message() << '\n'
                          << DescribeEarly(EarlyFailure::FirmwareFolder).hint << std::endl;
                return static_cast<int>(DescribeEarly(EarlyFailure::FirmwareFolder).exit);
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
    // A pipe or file that is not read (a --json pipe nobody drains) must not hold up the update
    // or a stop: such output goes through a queue with a writing thread of its own. A terminal is
    // written directly, for the live line.
    std::optional<CQueuedOutput> queuedOut;
    std::optional<CQueuedOutput> queuedErr;
    if (isatty(STDOUT_FILENO) == 0) {
        queuedOut.emplace(STDOUT_FILENO);
    }
    if (isatty(STDERR_FILENO) == 0) {
        queuedErr.emplace(STDERR_FILENO);
    }
    // The outcome is written if anyone reads within the limit; the program ends either way.
    const auto drain = [&queuedOut, &queuedErr] {
        for (auto* queued : {&queuedOut, &queuedErr}) {
            if (*queued) {
                (void)(*queued)->Drain(kOutputDrainLimit);
            }
        }
    };
    const ExitCode code =
        RunUpdate(options, services, signals, early, queuedOut ? queuedOut->Stream() : std::cout,
                  queuedErr ? queuedErr->Stream() : std::cerr, drain);
    drain();
    return static_cast<int>(code);
}
