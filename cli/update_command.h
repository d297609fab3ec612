// ferdupdate's two commands: list the ports, and run one update.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/early_signal_exit.h"
#include "cli/exit_codes.h"
#include "cli/stop_signals.h"
#include "midi/midi_services.h"

namespace ferd::cli {

struct Options {
    bool list = false;
    bool identify = false;  // ask the device who it is, and nothing else
    bool json = false;
    bool version = false;
    bool quiet = false;  // warnings, errors and the outcome only
    bool allowPlaceholderFirmware = false;
    bool verify = false;                  // read back every written row before the finish
    std::optional<std::string> firmware;  // a folder of <id>.bin; the built-in images without it
    std::optional<std::string> in;
    std::optional<std::string> out;
    // Several devices side by side: every device the preferred names find (--all), or each
    // "IN[,OUT]" given (--device).
    bool all = false;
    std::vector<std::string> devices;
    std::optional<std::string> trace;
    bool traceOverwrite = false;  // an existing --trace file may be emptied and written
};

// Prints the input and output ports with their indices (as JSON with json). A listing that
// could not reach the JACK server says so on stdErr (and in the JSON) and fails.
[[nodiscard]] ExitCode ListPorts(const Options& options,
                                 const std::shared_ptr<IMidiServices>& services,
                                 std::ostream& stdOut, std::ostream& stdErr);

// Runs one update on ports of services. early ends the process on a stop signal until the update
// starts, then this function takes them from stops and turns them into an abort. drainOutput, when
// given, is called before the process ends at once (ports that never close): it lets queued output
// reach its reader.
[[nodiscard]] ExitCode RunUpdate(const Options& options,
                                 const std::shared_ptr<IMidiServices>& services,
                                 const CStopSignals& stops, CEarlySignalExit& early,
                                 std::ostream& stdOut, std::ostream& stdErr,
                                 const std::function<void()>& drainOutput = {});

}  // namespace ferd::cli
