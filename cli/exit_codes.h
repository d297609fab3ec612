// Exit statuses of ferdupdate, one per kind of outcome a script can act on.
#pragma once

#include "engine/exit_status.h"

namespace ferd::cli {

using ferd::ExitCode;

// The table printed by --help and in the README.
[[nodiscard]] const char* ExitCodeHelp();

}  // namespace ferd::cli
