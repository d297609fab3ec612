// Queued standard output and error for an update whose reader is not a terminal.
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <optional>

#include "cli/queued_output.h"
#include "cli/update_output.h"

namespace ferd::cli {
namespace {

// How long the output may take to reach a slow reader once the update has ended.
constexpr std::chrono::milliseconds kOutputDrainLimit{2000};

}  // namespace

ExitCode RunWithUpdateOutput(const UpdateWithOutput& update) {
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
    const ExitCode code = update(queuedOut ? queuedOut->Stream() : std::cout,
                                 queuedErr ? queuedErr->Stream() : std::cerr, drain);
    drain();
    return code;
}

}  // namespace ferd::cli
