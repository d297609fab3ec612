// What every update command shares around its sessions: the reporter the options ask for, how a
// run that stopped before its update is ended, how an outcome is reported, and how the process
// ends at once when ports never close.
#pragma once

#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "cli/early_failures.h"
#include "cli/outcome_report.h"
#include "cli/progress_reporter.h"
#include "cli/update_command.h"
#include "engine/update_outcome.h"
#include "firmware/firmware_set.h"
#include "midi/midi_port.h"
#include "platform/waitable.h"
#include "session/update_session.h"

namespace ferd::cli {

// After Ctrl-C or SIGTERM the program ends within a second, whatever the device or the JACK
// server does: a send or a client's close can wait for a server that stalls for everyone.
inline constexpr std::chrono::milliseconds kStopLimit{750};

// JSON, quiet plain lines, the live line on a terminal, or plain lines.
[[nodiscard]] std::unique_ptr<IProgressReporter> MakeReporter(const Options& options,
                                                              std::ostream& out, std::ostream& err);

// What an update is about to write: the firmware and its plan, with no ports yet.
[[nodiscard]] RunSummary FirmwareSummaryOf(const CFirmwareSet& firmware);
// What an update on these ports is about to do: the ports, their routes, the firmware and its
// plan.
[[nodiscard]] RunSummary SummaryOf(const MidiPort& in, const MidiPort& out,
                                   const SessionRoutes& routes, const CFirmwareSet& firmware);

// Reports how the update ended: the outcome when the worker has given one, else an abort (the
// program ends while the worker still waits). Returns the exit status.
ExitCode Finish(IProgressReporter& reporter, std::ostream& err, bool json,
                const std::optional<UpdateOutcome>& outcome, bool traceIncomplete);

// Ends a run that stopped before the update started: the text (and what to do) on stderr, the
// outcome reported.
ExitCode Stop(IProgressReporter& reporter, std::ostream& err, const OutcomeReport& report,
              bool json);
ExitCode Stop(IProgressReporter& reporter, std::ostream& err, SessionRefusalKind kind,
              const std::string& text, bool json);

// A session's refusal of an update as it is reported: one about a port not chosen names what was
// given of --in and --out, and the ports listed.
[[nodiscard]] OutcomeReport ReportPrepareRefusal(const SessionRefusal& refusal,
                                                 const Options& options);

// The wait's time-out for a reporter's next tick: none when it has none.
[[nodiscard]] std::optional<std::chrono::milliseconds> TickTimeout(
    std::optional<std::chrono::milliseconds> tick);

// After CloseAfterUpdate: waits until the session's ports have closed (true), or until their
// close ran out of its limit or of the one a stop signal set (false). Each stop signal meanwhile
// goes to takeStop, which says by when the run must end then.
using TakeStop = std::function<std::optional<std::chrono::steady_clock::time_point>()>;
[[nodiscard]] bool WaitForClose(CUpdateSession& session, NativeWaitable stopSignals,
                                const TakeStop& takeStop,
                                std::optional<std::chrono::steady_clock::time_point> stopBy);
// Said when the ports did not close in time and no stop signal explains why.
[[nodiscard]] std::string PortsNotClosedText();

// Ends the process at once; the system releases the device locks and the sleep lock.
[[noreturn]] void EndNow(ExitCode code, const std::function<void()>& drainOutput);

}  // namespace ferd::cli
