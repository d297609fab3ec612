// Choosing the ports and reporting an update session, and turning Ctrl-C into an abort.
#include "cli/update_command.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "cli/cli_view.h"
#include "cli/firmware_choice.h"
#include "cli/json_reporter.h"
#include "cli/outcome_report.h"
#include "cli/plain_reporter.h"
#include "cli/port_choice.h"
#include "cli/report_lines.h"
#include "cli/run_endings.h"
#include "cli/terminal_reporter.h"
#include "cli/terminal_width.h"
#include "cli/trace_file.h"
#include "engine/engine.h"
#include "engine/port_preselection.h"
#include "platform/waitable.h"
#include "platform/wake_fd.h"
#include "session/update_session.h"

namespace ferd::cli {
namespace {

using Clock = std::chrono::steady_clock;

nlohmann::ordered_json JsonPortList(const std::vector<MidiPort>& ports) {
    auto list = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < ports.size(); ++i) {
        list.push_back({{"index", i},
                        {"name", ports[i].name},
                        {"backend", ports[i].backend},
                        {"address", AddressText(ports[i].address)}});
    }
    return list;
}

// One port given, the other chosen by its name: said, so that it is not a silent guess.
std::optional<std::string> ChosenByNameWarning(const PreparedUpdate& ready) {
    if (ready.outPreferred == ready.inPreferred) {
        return std::nullopt;
    }
    const bool outChosen = ready.outPreferred;
    const MidiPort& port = outChosen ? *ready.ports.out : *ready.ports.in;
    return std::string("No ") + (outChosen ? "--out" : "--in") + " was given: the MIDI " +
           (outChosen ? "OUT" : "IN") + " port is \"" + port.name + "\" (" +
           AddressText(port.address) + "), chosen by its name; give " +
           (outChosen ? "--out" : "--in") + " to choose another.";
}

// Waits for the update's end while the live line counts; a stop signal goes to takeStop, which
// aborts the update, and ends the wait.
void WaitForEnd(IProgressReporter& reporter, const CWakeFd& done, const CStopSignals& stops,
                CUpdateSession& session, const TakeStop& takeStop) {
    for (;;) {
        // Woken for the live line only while a wait's seconds go by (kNoWaitable is skipped).
        const auto timeout = TickTimeout(reporter.TickIn());
        const std::array<NativeWaitable, 3> waitables{done.Waitable(), stops.Waitable(),
                                                      reporter.TickWaitable()};
        const WaitAnyResult woken = WaitAny(waitables, timeout);
        if (woken.status == WaitAnyStatus::Failed) {
            session.Abort();  // signals can no longer be watched: end rather than go on unstoppable
            return;
        }
        if (woken.status == WaitAnyStatus::TimedOut) {
            reporter.Tick();
            continue;
        }
        if (woken.index == 0 || (woken.index == 1 && takeStop())) {
            return;
        }
    }
}

}  // namespace

ExitCode ListPorts(const Options& options, const std::shared_ptr<IMidiServices>& services,
                   std::ostream& stdOut, std::ostream& stdErr) {
    // Listed as an update lists them, every entry, so that an address or a place chooses.
    const auto reporter = MakeReporter(options, stdOut, stdErr);
    CCliView view(*reporter, stdErr, options.json);
    CSteadyClock clock;
    CUpdateSession session(view, clock, {.services = services, .sleepHolder = "ferdupdate"});
    const auto inputs = session.ListInputs();
    const auto outputs = session.ListOutputs();
    const std::optional<SessionRefusal> gap = session.ListingGap();
    if (options.json) {
        nlohmann::ordered_json list = {{"inputs", JsonPortList(inputs)},
                                       {"outputs", JsonPortList(outputs)}};
        if (gap) {
            list["error"] = {
                {"error", SessionRefusalName(gap->kind)}, {"text", gap->text}, {"hint", gap->hint}};
        }
        // A name that is not UTF-8 is shown with replacement characters rather than refused.
        stdOut << list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
               << std::endl;
    } else {
        stdOut << "MIDI IN ports:\n"
               << PortListing(inputs) << "MIDI OUT ports:\n"
               << PortListing(outputs)
               << (inputs.empty() && outputs.empty() && !gap ? NoPortsHint() : "") << std::flush;
    }
    if (gap) {
        // The ports listed are there; JACK's may be as well, and the user must know why not.
        stdErr << ErrorLine(gap->text) << '\n' << gap->hint << std::endl;
        return ExitCode::PortNotOpened;
    }
    return ExitCode::Completed;
}

ExitCode RunUpdate(const Options& options, const std::shared_ptr<IMidiServices>& services,
                   const CStopSignals& stops, CEarlySignalExit& early, std::ostream& stdOut,
                   std::ostream& stdErr, const std::function<void()>& drainOutput) {
    const auto reporter = MakeReporter(options, stdOut, stdErr);
    // Nothing is opened, let alone sent, before the firmware is known to be usable.
    auto firmwareChoice = ChooseFirmware(options);
    if (const auto* refusal = std::get_if<SessionRefusal>(&firmwareChoice)) {
        return Stop(*reporter, stdErr, ReportRefusal(*refusal), options.json);
    }
    const auto firmware = std::get<std::shared_ptr<const CFirmwareSet>>(std::move(firmwareChoice));
    // A trace that would be refused is a usage error, told before any port is looked at.
    const TraceFileRequest traceRequest{.path = options.trace.value_or(""),
                                        .overwrite = options.traceOverwrite,
                                        .firmwareFolder = firmware->FolderPath()};
    if (options.trace) {
        const auto checked = CheckTraceFile(traceRequest);
        if (const auto* refusal = std::get_if<TraceFileRefusal>(&checked)) {
            return Stop(*reporter, stdErr, SessionRefusalKind::TraceFile, refusal->message,
                        options.json);
        }
    }

    // What needs no port is told before the first port is looked at: a listing may wait for a
    // JACK server.
    reporter->FirmwareSummary(FirmwareSummaryOf(*firmware));

    // The trace and the view outlive the session, whose threads write to them.
    std::unique_ptr<CTraceWriter> trace;
    CCliView view(*reporter, stdErr, options.json);
    CSteadyClock clock;
    CUpdateSession session(
        view, clock, {.services = services, .firmware = firmware, .sleepHolder = "ferdupdate"});
    const auto refused = [&](const SessionRefusal& refusal) {
        return Stop(*reporter, stdErr, ReportRefusal(refusal), options.json);
    };

    // The ports are chosen, and how is told, before the devices are held: a refusal of the
    // locks comes after the warnings that explain which ports were meant.
    auto prepared = session.Choose({.out = PickOf(options.out),
                                    .in = PickOf(options.in),
                                    .allowPlaceholder = options.allowPlaceholderFirmware});
    if (const auto* refusal = std::get_if<SessionRefusal>(&prepared)) {
        return Stop(*reporter, stdErr, ReportPrepareRefusal(*refusal, options), options.json);
    }
    const PreparedUpdate& ready = std::get<PreparedUpdate>(prepared);
    if (const auto hung = session.ListingRefusal(PortDirection::Output)) {
        view.Warn(ListingWarningText(*hung));
    }
    const MidiPort outPort = *ready.ports.out;
    const MidiPort inPort = *ready.ports.in;
    if (const auto guessed = ChosenByNameWarning(ready)) {
        view.Warn(*guessed);
    }
    if (auto refusal = session.LockDevices(ready.ports)) {
        return Stop(*reporter, stdErr, ReportPrepareRefusal(*refusal, options), options.json);
    }

    if (options.trace) {
        auto file = OpenTraceFile(traceRequest);
        if (const auto* refusal = std::get_if<TraceFileRefusal>(&file)) {
            return Stop(*reporter, stdErr, SessionRefusalKind::TraceFile, refusal->message,
                        options.json);
        }
        trace = std::make_unique<CTraceWriter>(std::get<CUniqueFd>(std::move(file)));
        trace->SetFailureHandler([&view, path = *options.trace] {
            view.Warn("Can't write the trace file \"" + path +
                      "\": the trace is incomplete; the update goes on.");
        });
        view.SetTrace(trace.get());
    }
    if (const auto refusal = session.OpenPorts()) {
        return refused(*refusal);
    }

    // One wait for the update's end and for Ctrl-C or SIGTERM (which stay pending for it).
    CWakeFd done;
    if (!stops.Valid() || !done.Valid()) {
        return refused({.kind = SessionRefusalKind::CantStart,
                        .text = "Can't watch for Ctrl-C: the process has no file descriptors or "
                                "handles left.",
                        .reason = {},
                        .hint = {},
                        .failure = std::nullopt});
    }
    early.Release();
    reporter->Summary(SummaryOf(inPort, outPort, session.Routes(), *firmware));
    session.SetOptions({.verifyAll = options.verify});
    if (const auto refusal = session.Start([&done](const UpdateOutcome&) { done.Raise(); })) {
        return refused(*refusal);
    }

    std::optional<Clock::time_point> stopBy;  // set by Ctrl-C or another stop signal
    const TakeStop takeStop = [&] {
        if (stops.Take() && !stopBy) {
            // As when the window closes: nothing more reaches the device, the worker ends quietly.
            session.Abort();
            stopBy = Clock::now() + kStopLimit;
        }
        return stopBy;
    };
    WaitForEnd(*reporter, done, stops, session, takeStop);

    // How the run ends, in one place. The outcome is told once: at once for a device that
    // vanished (it may hold its JACK server, and with it the close of our ports, for seconds),
    // else once the ports have closed. Ports that do not close in time, or within a stop
    // signal's limit, are left to the system: the program ends without them.
    const auto tell = [&] {
        return Finish(*reporter, stdErr, options.json, session.Outcome(), trace && trace->Failed());
    };
    std::optional<ExitCode> told;
    if (session.DeviceGone() && session.Outcome()) {
        told = tell();
    }
    session.CloseAfterUpdate();
    const bool closed = WaitForClose(session, stops.Waitable(), takeStop, stopBy);
    if (!closed && !told && !stopBy) {
        reporter->Warning(PortsNotClosedText());
    }
    const ExitCode exit = told ? *told : tell();
    if (!closed) {
        EndNow(exit, drainOutput);
    }
    return exit;
}

}  // namespace ferd::cli
