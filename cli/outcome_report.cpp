// Every error has an exit status: the switch below has no default, and a missing case is an error
// in every build, so a new error without an exit status does not compile.
#include "cli/outcome_report.h"

#include "engine/failure_hints.h"

namespace ferd::cli {
namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
ExitCode ExitCodeForError(ErrorId error) {
    switch (error) {
        case ErrorId::CantOpenMidiIn:
        case ErrorId::CantOpenMidiOut:
            return ExitCode::PortNotOpened;
        case ErrorId::TimeOutError1:
        case ErrorId::TimeOutError2:
        case ErrorId::TimeOutError3:
            return ExitCode::TimeOut;
        case ErrorId::IllegalDevice:
        case ErrorId::SetUpdateMode:
            return ExitCode::DeviceRefused;
        case ErrorId::TransferError:
        case ErrorId::BootStampUnreadable:
            return ExitCode::TransferError;
        case ErrorId::DeviceDisconnected:
            return ExitCode::Disconnected;
        case ErrorId::CantStartUpdate:
            return ExitCode::Failed;
    }
    return ExitCode::Failed;  // a value outside the enum
}
#pragma GCC diagnostic pop

constexpr const char* kAbortedText = "Update aborted.";

}  // namespace

ExitCode ExitCodeFor(const UpdateOutcome& outcome) {
    switch (outcome.result) {
        case UpdateOutcome::Result::Completed:
            return ExitCode::Completed;
        case UpdateOutcome::Result::Aborted:
            return ExitCode::Aborted;
        case UpdateOutcome::Result::Failed:
            return outcome.failure ? ExitCodeForError(outcome.failure->error) : ExitCode::Failed;
    }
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
    return outcome.failure ? std::string(LoadString(outcome.failure->error))
                           : std::string("The update failed.");
}

OutcomeReport ReportOutcome(const UpdateOutcome& outcome) {
    OutcomeReport report{.result = outcome.result,
                         .exit = ExitCodeFor(outcome),
                         .text = OutcomeText(outcome),
                         .error = {},
                         .hint = {},
                         .traceIncomplete = false};
    if (outcome.result == UpdateOutcome::Result::Failed) {
        report.error = outcome.failure ? std::string(FailureName(*outcome.failure)) : "failed";
        report.hint = outcome.failure ? FailureHint(*outcome.failure) : std::string();
    }
    return report;
}

OutcomeReport ReportRefusal(const SessionRefusal& refusal) {
    std::string text = refusal.text;
    if (!refusal.reason.empty()) {
        text += '\n' + refusal.reason;
    }
    if (refusal.failure) {
        return ReportEarlyFailure(ExitCodeForError(refusal.failure->error), std::move(text),
                                  std::string(SessionRefusalName(refusal.kind)),
                                  FailureHint(*refusal.failure));
    }
    const bool port = refusal.kind == SessionRefusalKind::DeviceInUse ||
                      refusal.kind == SessionRefusalKind::DeviceLock;
    return ReportEarlyFailure(port ? ExitCode::PortNotOpened : ExitCode::Failed, std::move(text),
                              std::string(SessionRefusalName(refusal.kind)));
}

OutcomeReport ReportEarlyFailure(ExitCode exit, std::string text, std::string error,
                                 std::string hint) {
    return {.result = UpdateOutcome::Result::Failed,
            .exit = exit,
            .text = std::move(text),
            .error = std::move(error),
            .hint = std::move(hint),
            .traceIncomplete = false};
}

}  // namespace ferd::cli
