// ferdupdate --version: the program's version and the firmware it writes (the built-in images,
// or those of --firmware).
#pragma once

#include <iosfwd>

#include "cli/exit_codes.h"
#include "cli/update_command.h"

namespace ferd::cli {

// A --firmware folder that cannot be used is told as an update would tell it.
[[nodiscard]] ExitCode PrintVersion(const Options& options, std::ostream& stdOut,
                                    std::ostream& stdErr);

}  // namespace ferd::cli
