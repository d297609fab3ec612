// The streams an update writes to: a pipe or file that is not read (a --json pipe nobody drains)
// must not hold up the update or a stop, so such output goes through a queue with a writing
// thread of its own; a terminal or console is written directly, for the live line.
#pragma once

#include <functional>
#include <iosfwd>

#include "cli/exit_codes.h"

namespace ferd::cli {

// The update, given standard output and error and a drain to call before the process ends at
// once (ports that never close): it lets queued output reach its reader within a limit.
using UpdateWithOutput = std::function<ExitCode(std::ostream& out, std::ostream& err,
                                                const std::function<void()>& drain)>;

// Main thread. Runs update on the streams, then drains them (within a limit) before returning
// its exit status.
[[nodiscard]] ExitCode RunWithUpdateOutput(const UpdateWithOutput& update);

}  // namespace ferd::cli
