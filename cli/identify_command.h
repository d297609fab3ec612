// ferdupdate --identify: asks the device on the chosen ports who it is, through the update
// session, and writes nothing to it.
#pragma once

#include <iosfwd>
#include <memory>

#include "cli/early_signal_exit.h"
#include "cli/exit_codes.h"
#include "cli/stop_signals.h"
#include "cli/update_command.h"
#include "midi/midi_services.h"

namespace ferd::cli {

// Sends the identity request, and nothing else, on the ports chosen as for an update, and shows
// the device's code, model and software revision, or after kIdentifyLimit what to check.
[[nodiscard]] ExitCode RunIdentify(const Options& options,
                                   const std::shared_ptr<IMidiServices>& services,
                                   const CStopSignals& stops, CEarlySignalExit& early,
                                   std::ostream& stdOut, std::ostream& stdErr);

}  // namespace ferd::cli
