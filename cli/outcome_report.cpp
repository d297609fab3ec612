// The last line of a run and its exit status; a failure's come from its cause.
#include "cli/outcome_report.h"

#include "engine/failure_causes.h"

namespace ferd::cli {
namespace {

constexpr const char* kAbortedText = "Update aborted.";

// For a run that ended without an engine outcome, so there are no flash flags, read-back or times
// to tell. Whatever the caller passes is the whole message; each other field is set to its empty
// value.
OutcomeReport Failed(ExitCode exit, std::string text, std::string error, std::string hint) {
    return {.result = UpdateOutcome::Result::Failed,
            .exit = exit,
            .text = std::move(text),
            .error = std::move(error),
            .hint = std::move(hint),
            .traceIncomplete = false,
            .flashIncomplete = false,
            .flashUnknown = false,
            .verification = {},
            .writeSeconds = std::nullopt,
            .verifySeconds = std::nullopt};
}

}  // namespace

// A Failed outcome may come without a recorded failure. It then gets the general Failed status,
// since Describe needs a failure to look up.
ExitCode ExitCodeFor(const UpdateOutcome& outcome) {
    switch (outcome.result) {
        case UpdateOutcome::Result::Completed:
            return ExitCode::Completed;
        case UpdateOutcome::Result::Aborted:
            return ExitCode::Aborted;
        case UpdateOutcome::Result::Failed:
            return outcome.failure ? Describe(*outcome.failure).exit : ExitCode::Failed;
    }
    // The switch names each result and has no default, so only a value outside the enumerators
    // gets here.
    return ExitCode::Failed;
}

std::string OutcomeText(const UpdateOutcome& outcome) {
    switch (outcome.result) {
        case UpdateOutcome::Result::Completed:
            return std::string(LoadString(TextId::UpdateCompleted));
        case UpdateOutcome::Result::Aborted:
            return kAbortedText;
        case UpdateOutcome::Result::Failed:
            break;
    }
    // Only Failed breaks out of the switch to here; the fixed sentence stands in when no failure
    // was recorded.
    return outcome.failure ? FailureText(*outcome.failure) : std::string("The update failed.");
}

// Leaves traceIncomplete false and both times empty, because the outcome doesn't carry them;
// CPlainReporter::Outcome fills in the times on its own copy.
OutcomeReport ReportOutcome(const UpdateOutcome& outcome) {
    OutcomeReport report{.result = outcome.result,
                         .exit = ExitCodeFor(outcome),
                         .text = OutcomeText(outcome),
                         .error = {},
                         .hint = {},
                         .traceIncomplete = false,
                         .flashIncomplete = outcome.FlashIncomplete(),
                         .flashUnknown = outcome.FlashUnknown(),
                         .verification = outcome.verification,
                         .writeSeconds = std::nullopt,
                         .verifySeconds = std::nullopt};
    // The order decides which hint is shown. A failure's own hint wins even if the flash is
    // incomplete too, and the flag still tells that. The flash hints are for runs that did not
    // fail, and error stays empty for those.
    if (outcome.result == UpdateOutcome::Result::Failed) {
        report.error = outcome.failure ? std::string(FailureName(*outcome.failure)) : "failed";
        report.hint = outcome.failure ? FailureHint(*outcome.failure) : std::string();
    } else if (report.flashIncomplete) {
        report.hint = IncompleteFlashHint();  // an abort after the first erase
    } else if (report.flashUnknown) {
        report.hint = UnansweredFinishHint();
    }
    return report;
}

// Two sources for status and hint: the kind's own row when DescribeEarly has one, else an
// UpdateFailure. In both, the error name comes from the kind and a hint given by the refusal goes
// before the general one.
OutcomeReport ReportRefusal(const SessionRefusal& refusal) {
    std::string text = refusal.text;
    if (!refusal.reason.empty()) {
        text += '\n' + refusal.reason;
    }
    std::string name(SessionRefusalName(refusal.kind));
    // The session's own hint, where it gives one, names the folder or the port and what to do.
    if (const EarlyFailureRow* row = DescribeEarly(refusal.kind)) {
        return Failed(row->exit, std::move(text), std::move(name),
                      refusal.hint.empty() ? std::string(row->hint) : refusal.hint);
    }
    // The others stand for the update's own failures; a dispatcher that did not start, for one
    // that could not start.
    const UpdateFailure failure = refusal.failure.value_or(
        UpdateFailure{.phase = Phase::Identify, .cause = Cause::CantStart});
    // Describe is also what ExitCodeFor uses, so a refusal and an engine failure with the same
    // phase and cause end with the same status.
    return Failed(Describe(failure).exit, std::move(text), std::move(name),
                  refusal.hint.empty() ? FailureHint(failure) : refusal.hint);
}

// With hint and failure left empty, the kind's row supplies both status and hint; a kind without a
// row would be told as CantStart in the Identify phase.
OutcomeReport ReportEarlyFailure(SessionRefusalKind kind, std::string text) {
    return ReportRefusal(
        {.kind = kind, .text = std::move(text), .reason = {}, .hint = {}, .failure = std::nullopt});
}

}  // namespace ferd::cli
