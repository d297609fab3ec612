// Queued standard output and error for an update whose reader is not a terminal or console.
#include "cli/update_output.h"

#include <chrono>
#include <iostream>
#include <optional>

#include "cli/queued_output.h"

namespace ferd::cli {
namespace {

// How long the output may take to reach a slow reader once the update has ended.
constexpr std::chrono::milliseconds kOutputDrainLimit{2000};

}  // namespace

ExitCode RunWithUpdateOutput(const UpdateWithOutput& update) {
    std::optional<CQueuedOutput> queuedOut;
    std::optional<CQueuedOutput> queuedErr;
    if (const auto target = QueuedTargetOf(StandardStream::Out)) {
        queuedOut.emplace(*target);
    }
    if (const auto target = QueuedTargetOf(StandardStream::Err)) {
        queuedErr.emplace(*target);
    }
    // The outcome is written if anyone reads within the limit; the program ends either way.
    // What went to the streams directly before (a console) is flushed with them.
    const auto drain = [&queuedOut, &queuedErr] {
        std::cout.flush();
        std::cerr.flush();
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
