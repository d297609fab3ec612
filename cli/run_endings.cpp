#include "cli/run_endings.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "cli/json_reporter.h"
#include "cli/plain_reporter.h"
#include "cli/port_choice.h"
#include "cli/report_lines.h"
#include "cli/terminal_reporter.h"
#include "cli/terminal_width.h"
#include "engine/engine_limits.h"
#include "firmware/plan_images.h"

namespace ferd::cli {

RunSummary FirmwareSummaryOf(const CFirmwareSet& firmware) {
    const PlanTotals plan = WholePlanTotals(firmware, limits::kBlockSize);
    return {.inPort = {},
            .inAddress = {},
            .outPort = {},
            .outAddress = {},
            .inRoute = {},
            .outRoute = {},
            .firmware = firmware.SourceText(),
            .stamp = firmware.VersionStamp(),
            .digest = firmware.ShortDigest(),
            .checked = firmware.Check() == FirmwareCheck::BuiltIn
                           ? std::nullopt
                           : std::optional(firmware.Check() == FirmwareCheck::Checked),
            .bytes = plan.bytes,
            .blocks = plan.blocks};
}

RunSummary SummaryOf(const MidiPort& in, const MidiPort& out, const SessionRoutes& routes,
                     const CFirmwareSet& firmware) {
    RunSummary summary = FirmwareSummaryOf(firmware);
    summary.inPort = in.name;
    summary.inAddress = AddressText(in.address);
    summary.outPort = out.name;
    summary.outAddress = AddressText(out.address);
    summary.inRoute = routes.in;
    summary.outRoute = routes.out;
    return summary;
}

// Reports how the update ended: the outcome when the worker has given one, else an abort (the
// program ends while the worker still waits). Returns the exit status.
ExitCode Finish(IProgressReporter& reporter, std::ostream& err, bool json,
                const std::optional<UpdateOutcome>& outcome, bool traceIncomplete) {
    OutcomeReport report = ReportOutcome(outcome.value_or(UpdateOutcome::Aborted()));
    report.traceIncomplete = traceIncomplete;
    reporter.Outcome(report);
    // Under --json the outcome's text goes to standard error as well, as without it: a person
    // watching a script's run sees why it stopped.
    if (json && report.exit != ExitCode::Completed) {
        err << (report.result == UpdateOutcome::Result::Failed ? ErrorLine(report.text)
                                                               : report.text)
            << std::endl;
        if (!report.hint.empty()) {
            err << report.hint << std::endl;
        }
    }
    return report.exit;
}

OutcomeReport ReportPrepareRefusal(const SessionRefusal& refusal, const Options& options) {
    if (refusal.kind != SessionRefusalKind::PortNotChosen) {
        return ReportRefusal(refusal);
    }
    SessionRefusal told = refusal;
    told.text = NotChosenText(refusal, options.in, options.out);
    return ReportRefusal(told);
}

// The wait's time-out for a reporter's next tick: none when it has none.
std::optional<std::chrono::milliseconds> TickTimeout(
    std::optional<std::chrono::milliseconds> tick) {
    if (!tick) {
        return std::nullopt;
    }
    return std::clamp(*tick, std::chrono::milliseconds(0), std::chrono::milliseconds(60000));
}

bool WaitForClose(CUpdateSession& session, NativeWaitable stopSignals, const TakeStop& takeStop,
                  std::optional<std::chrono::steady_clock::time_point> stopBy) {
    for (;;) {
        switch (session.WaitClosed(stopSignals, stopBy)) {
            case CUpdateSession::CloseWait::Closed:
                return true;
            case CUpdateSession::CloseWait::Interrupted:
                stopBy = takeStop();
                break;
            case CUpdateSession::CloseWait::TimedOut:
                return false;
        }
    }
}

std::string PortsNotClosedText() {
    return "The MIDI ports did not close within " + std::to_string(kSessionCloseLimit.count()) +
           " s (is the JACK server stalled?); the program ends without them.";
}

// Ends the process at once; the system releases the device locks and the sleep lock.
void EndNow(ExitCode code, const std::function<void()>& drainOutput) {
    std::cout << std::flush;
    std::cerr << std::flush;
    if (drainOutput) {
        drainOutput();
    }
    // Not exit(): a port's close that the MIDI service holds keeps a thread of ours, which the
    // session's destructor and the static destructors would wait for.
    std::_Exit(static_cast<int>(code));
}

std::unique_ptr<IProgressReporter> MakeReporter(const Options& options, std::ostream& out,
                                                std::ostream& err) {
    if (options.json) {
        return std::make_unique<CJsonReporter>(out);
    }
    if (options.quiet) {
        return std::make_unique<CPlainReporter>(out, err, std::chrono::steady_clock::now, true);
    }
    if (&out == &std::cout && StdoutShowsLiveLine()) {
        return std::make_unique<CTerminalReporter>(out, err, [] { return StdoutTerminalWidth(); });
    }
    return std::make_unique<CPlainReporter>(out, err);
}

// Ends a run that stopped before the update started: the text (and what to do) on stderr, the
// outcome reported.
ExitCode Stop(IProgressReporter& reporter, std::ostream& err, const OutcomeReport& report,
              bool json) {
    if (json) {
        reporter.Outcome(report);
    }
    err << ErrorLine(report.text) << (report.text.ends_with('\n') ? "" : "\n");
    if (!report.hint.empty()) {
        err << report.hint << '\n';
    }
    return report.exit;
}

ExitCode Stop(IProgressReporter& reporter, std::ostream& err, SessionRefusalKind kind,
              const std::string& text, bool json) {
    return Stop(reporter, err, ReportEarlyFailure(kind, text), json);
}

}  // namespace ferd::cli
