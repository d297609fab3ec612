// ferdupdate --all and --device: several devices updated side by side, one session each with its
// own locks, ports, worker and outcome; one display for all, and a table at the end.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>

#include "cli/early_signal_exit.h"
#include "cli/exit_codes.h"
#include "cli/stop_signals.h"
#include "cli/update_command.h"
#include "midi/midi_services.h"

namespace ferd::cli {

// Runs the updates of the devices that options name (--all or --device) on ports of services.
// Stop signals end every update as one. The exit status: 0 when every device updated completed,
// else the status of the first that did not, in the table's order.
[[nodiscard]] ExitCode RunManyDevices(const Options& options,
                                      const std::shared_ptr<IMidiServices>& services,
                                      const CStopSignals& stops, CEarlySignalExit& early,
                                      std::ostream& stdOut, std::ostream& stdErr,
                                      const std::function<void()>& drainOutput = {});

}  // namespace ferd::cli
