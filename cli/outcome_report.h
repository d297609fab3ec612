// How an update's outcome is told: its exit status, its last line, and its name for scripts.
#pragma once

#include <optional>
#include <string>

#include "cli/early_failures.h"
#include "cli/exit_codes.h"
#include "engine/update_outcome.h"
#include "session/session_refusal.h"

namespace ferd::cli {

// Everything the last line of a run says. Built from the engine's outcome, or directly for a run
// that stopped before the engine started (a port that could not be chosen, ...).
struct OutcomeReport {
    UpdateOutcome::Result result = UpdateOutcome::Result::Failed;
    ExitCode exit = ExitCode::Failed;
    std::string text;
    std::string error;             // a stable lower-case name, for failures only
    std::string hint;              // what to do next, for failures
    bool traceIncomplete = false;  // the --trace file could not be written whole
    bool flashIncomplete = false;  // ended without completing after the first erase
    bool flashUnknown = false;     // aborted while the finish's answer was awaited
    // What the read-back before the finish did, and how long writing and reading back took
    // (filled in by the reporter, which saw the phases).
    VerificationSummary verification{};
    std::optional<double> writeSeconds;
    std::optional<double> verifySeconds;
};

// Completed 0, aborted 130, a failure by its error.
[[nodiscard]] ExitCode ExitCodeFor(const UpdateOutcome& outcome);
// The error's text, "Version update completed." or "Update aborted.".
[[nodiscard]] std::string OutcomeText(const UpdateOutcome& outcome);
[[nodiscard]] OutcomeReport ReportOutcome(const UpdateOutcome& outcome);

// A run that failed before the engine started: its name, exit status and hint from its row.
[[nodiscard]] OutcomeReport ReportEarlyFailure(SessionRefusalKind kind, std::string text);
// A session that refused to start the update: a device held elsewhere or a lock folder that
// can't be used (3), a port that did not open (3, the reason on a line of its own), a thread
// that could not start (1).
[[nodiscard]] OutcomeReport ReportRefusal(const SessionRefusal& refusal);

}  // namespace ferd::cli
