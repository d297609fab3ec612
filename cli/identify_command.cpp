// --identify: the ports chosen and locked as for an update, one identity request, the reply told.
#include "cli/identify_command.h"

#include <chrono>
#include <ostream>
#include <string>

#include "cli/cli_view.h"
#include "cli/json_reporter.h"
#include "cli/outcome_report.h"
#include "cli/plain_reporter.h"
#include "cli/port_choice.h"
#include "cli/printable_text.h"
#include "cli/report_lines.h"
#include "cli/run_endings.h"
#include "engine/clock.h"
#include "session/update_session.h"

namespace ferd::cli {
namespace {

// The run's last word: the text (and what to do) on stderr, and with json the outcome line.
ExitCode EndRun(IProgressReporter& reporter, std::ostream& err, const OutcomeReport& report,
                bool json) {
    if (json) {
        reporter.Outcome(report);
    }
    if (report.result == UpdateOutcome::Result::Failed) {
        err << ErrorLine(report.text) << (report.text.ends_with('\n') ? "" : "\n");
    } else {
        err << report.text << '\n';
    }
    if (!report.hint.empty()) {
        err << report.hint << '\n';
    }
    return report.exit;
}

std::string PortText(const MidiPort& port) {
    // Appended piece by piece: GCC 12 at -O3 warns falsely of an overlap (-Wrestrict) in
    // "literal" + std::string.
    std::string text = "\"";
    text += Printable(port.name);
    text += "\" (";
    text += Printable(AddressText(port.address));
    text += ")";
    return text;
}

// Tells the device found, or why not; the exit status.
ExitCode Tell(const IdentifyResult& result, bool serverGone, const MidiPort& inPort,
              const MidiPort& outPort, IProgressReporter& reporter, CJsonReporter* json,
              std::ostream& stdOut, std::ostream& stdErr, bool asJson) {
    const auto stop = [&](const OutcomeReport& report) {
        return EndRun(reporter, stdErr, report, asJson);
    };
    using End = IdentifyResult::End;
    switch (result.end) {
        case End::Answered: {
            const FoundDevice found{.inPort = inPort.name,
                                    .inAddress = AddressText(inPort.address),
                                    .outPort = outPort.name,
                                    .outAddress = AddressText(outPort.address),
                                    .identity = *result.identity};
            OutcomeReport report{};
            report.result = UpdateOutcome::Result::Completed;
            report.exit = ExitCode::Completed;
            report.text = "Device " + DeviceCodeText(found.identity.code) + " answered.";
            if (json != nullptr) {
                json->Identity(found);
                json->Outcome(report);
            } else {
                WriteFoundDeviceLines(stdOut, found);
            }
            return ExitCode::Completed;
        }
        case End::NoAnswer:
            return stop(ReportEarlyFailure(
                SessionRefusalKind::NoIdentity,
                "No answer to the identity request within " +
                    std::to_string(
                        std::chrono::duration_cast<std::chrono::seconds>(kIdentifyLimit).count()) +
                    " s: MIDI OUT " + PortText(outPort) + ", MIDI IN " + PortText(inPort) + "."));
        case End::DeviceGone:
            return stop(ReportOutcome(UpdateOutcome::Failed(
                {.phase = Phase::Identify,
                 .cause = serverGone ? Cause::ServiceGone : Cause::Disconnected})));
        case End::Interrupted: {
            OutcomeReport report = ReportOutcome(UpdateOutcome::Aborted());
            report.text = "Stopped before the device answered; nothing was written to it.";
            return stop(report);
        }
        case End::SendFailed:
        case End::Busy:
            break;
    }
    return stop(ReportOutcome(
        UpdateOutcome::Failed({.phase = Phase::Identify, .cause = Cause::SendFailed})));
}

}  // namespace

ExitCode RunIdentify(const Options& options, const std::shared_ptr<IMidiServices>& services,
                     const CStopSignals& stops, CEarlySignalExit& early, std::ostream& stdOut,
                     std::ostream& stdErr) {
    std::unique_ptr<IProgressReporter> reporter;
    CJsonReporter* json = nullptr;
    if (options.json) {
        auto owned = std::make_unique<CJsonReporter>(stdOut);
        json = owned.get();
        reporter = std::move(owned);
    } else {
        reporter = std::make_unique<CPlainReporter>(stdOut, stdErr);
    }
    const auto stop = [&](const OutcomeReport& report) {
        return EndRun(*reporter, stdErr, report, options.json);
    };

    CCliView view(*reporter, stdErr, options.json);
    CSteadyClock clock;
    CUpdateSession session(view, clock, {.services = services, .sleepHolder = "ferdupdate"});
    // Chosen and held as for an update: an identity reply in the middle of another updater's
    // update would be taken there for an answer. Nothing is written, whatever the firmware.
    auto prepared = session.Prepare(
        {.out = PickOf(options.out), .in = PickOf(options.in), .allowPlaceholder = true});
    if (const auto* refusal = std::get_if<SessionRefusal>(&prepared)) {
        return stop(ReportPrepareRefusal(*refusal, options));
    }
    const MidiPort outPort = *std::get<PreparedUpdate>(prepared).ports.out;
    const MidiPort inPort = *std::get<PreparedUpdate>(prepared).ports.in;
    if (const auto refusal = session.OpenPorts()) {
        return stop(ReportRefusal(*refusal));
    }
    early.Release();  // a stop signal now ends the wait below

    const IdentifyResult result = session.Identify(kIdentifyLimit, stops.Waitable());

    const ExitCode code = Tell(result, session.ServerGone(), inPort, outPort, *reporter, json,
                               stdOut, stdErr, options.json);
    // Told before the ports close: a close that a stalled JACK server holds, or a stop signal
    // meanwhile, ends the program without them.
    session.CloseAfterUpdate();
    // A stop signal meanwhile ends the run at once.
    if (!WaitForClose(
            session, stops.Waitable(), [] { return std::chrono::steady_clock::now(); },
            std::nullopt)) {
        stdOut << std::flush;
        stdErr << std::flush;
        EndNow(code, {});
    }
    return code;
}

}  // namespace ferd::cli
