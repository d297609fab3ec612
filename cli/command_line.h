// ferdupdate's command line: the parser that holds every option (what --help prints, what the man
// page and the completion name), and the reading of the arguments into Options.
#pragma once

#include <iosfwd>
#include <memory>
#include <variant>

#include "cli/exit_codes.h"
#include "cli/update_command.h"

namespace CLI {
class App;
}

namespace ferd::cli {

// The parser with every option and the exit statuses as its footer; it writes into options,
// which must outlive it.
[[nodiscard]] std::unique_ptr<CLI::App> MakeCommandLine(Options& options);

// The options to run with, or the exit status of a run that ends here: --help printed on out (0),
// or arguments that could not be read, told on err with what to do (2; with --json also as an
// error and an outcome on out, as every other failure).
[[nodiscard]] std::variant<Options, ExitCode> ReadCommandLine(int argc, const char* const* argv,
                                                              std::ostream& out, std::ostream& err);

}  // namespace ferd::cli
