// Exit statuses of ferdupdate, one per kind of outcome a script can act on.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "engine/exit_status.h"

namespace ferd::cli {

using ferd::ExitCode;

struct ExitCodeRow {
    ExitCode code;
    std::string_view meaning;
};

// Every exit status with what it means, in the order --help prints them.
[[nodiscard]] std::span<const ExitCodeRow> ExitCodeTable();

// The table as --help prints it.
[[nodiscard]] std::string ExitCodeHelp();

}  // namespace ferd::cli
