// Choosing the ports, running the engine with the reply pump, and turning Ctrl-C into an abort.
#include "cli/update_command.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <future>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "cli/cli_host.h"
#include "cli/firmware_choice.h"
#include "cli/json_reporter.h"
#include "cli/outcome_report.h"
#include "cli/plain_reporter.h"
#include "cli/port_choice.h"
#include "cli/sleep_hold.h"
#include "cli/terminal_reporter.h"
#include "engine/engine.h"
#include "engine/engine_limits.h"
#include "engine/failure_hints.h"
#include "engine/port_preselection.h"
#include "firmware/plan_images.h"
#include "midi/reply_pump.h"
#include "platform/device_lock.h"
#include "platform/lock_folder.h"
#include "platform/wake_fd.h"

namespace ferd::cli {
namespace {

using Clock = std::chrono::steady_clock;

// After Ctrl-C or SIGTERM the program ends within a second, whatever the device or the JACK
// server does: a send or a client's close can wait for a server that stalls for everyone.
constexpr std::chrono::milliseconds kStopLimit{750};
// Once the update has ended, closing the ports may take this long before the program ends
// without them: the outcome is known, and a close that never returns must not keep the user.
constexpr std::chrono::seconds kCloseLimit{10};

// One fresh listing: each port's name, backend and address.
template <typename Port>
std::vector<PortEntry> PortEntries(const Port& port) {
    std::vector<PortEntry> entries;
    const int count = port.GetDeviceCount();
    for (int i = 0; i < count; ++i) {
        if (std::optional<PortEntry> entry = port.GetDeviceEntry(i)) {
            entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

nlohmann::ordered_json JsonPortList(const std::vector<PortEntry>& ports) {
    auto list = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < ports.size(); ++i) {
        list.push_back({{"index", i},
                        {"name", ports[i].name},
                        {"backend", std::string(MidiBackendName(ports[i].backend))},
                        {"address", ports[i].address}});
    }
    return list;
}

// The port given by arg, or the preselected one as the window's first copy would choose it.
std::variant<int, PortChoiceError> PickPort(const std::optional<std::string>& arg,
                                            const std::vector<PortEntry>& ports,
                                            const char* direction, const char* flag) {
    if (arg) {
        return ChoosePort(*arg, ports, direction);
    }
    std::vector<std::string> names;
    for (const PortEntry& port : ports) {
        names.push_back(port.name);
    }
    const int preselected = PreselectPort(names, 1);
    if (preselected >= 0) {
        return preselected;
    }
    std::string preferred;
    for (const std::string& name : PreferredPortNames(1)) {
        preferred += (preferred.empty() ? "\"" : ", \"") + name + "\"";
    }
    return PortChoiceError{std::string("No MIDI ") + direction + " port has a preferred name (" +
                           preferred + "); choose one with " + flag + " NAME|ADDRESS|INDEX. The " +
                           direction + " ports are:\n" + PortListing(ports) +
                           (ports.empty() ? NoPortsHint() : "")};
}

// Reports how the update ended: the outcome when the worker has given one, else an abort (the
// program ends while the worker still waits). Returns the exit status.
ExitCode Finish(IProgressReporter& reporter, std::ostream& err, bool json,
                std::future<UpdateOutcome>& outcome, bool traceIncomplete) {
    const bool given = outcome.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    OutcomeReport report = ReportOutcome(given ? outcome.get() : UpdateOutcome::Aborted());
    report.traceIncomplete = traceIncomplete;
    reporter.Outcome(report);
    if (json && report.exit != ExitCode::Completed) {
        err << report.text << std::endl;
        if (!report.hint.empty()) {
            err << report.hint << std::endl;
        }
    }
    return report.exit;
}

// Ends the process at once; the kernel releases the device locks and the sleep lock.
[[noreturn]] void EndNow(ExitCode code) {
    std::cout << std::flush;
    std::cerr << std::flush;
    _exit(static_cast<int>(code));
}

std::unique_ptr<IProgressReporter> MakeReporter(const Options& options, std::ostream& out,
                                                std::ostream& err) {
    if (options.json) {
        return std::make_unique<CJsonReporter>(out);
    }
    if (&out == &std::cout && isatty(STDOUT_FILENO) != 0) {
        return std::make_unique<CTerminalReporter>(out, err,
                                                   [] { return TerminalWidth(STDOUT_FILENO); });
    }
    return std::make_unique<CPlainReporter>(out, err);
}

// Ends a run that stopped before the engine started: the text (and what to do) on stderr, the
// outcome reported.
ExitCode Stop(IProgressReporter& reporter, std::ostream& err, ExitCode code,
              const std::string& text, bool json, const char* error, const std::string& hint = {}) {
    if (json) {
        reporter.Outcome(ReportEarlyFailure(code, text, error, hint));
    }
    err << text << (text.ends_with('\n') ? "" : "\n");
    if (!hint.empty()) {
        err << hint << '\n';
    }
    return code;
}

// What to do when a port does not open.
std::string PortHint(ErrorId error) {
    return FailureHint(
        {.phase = Phase::Identify,
         .cause = error == ErrorId::CantOpenMidiIn ? Cause::CantOpenIn : Cause::CantOpenOut});
}

// How often the wait loop tells the engine again that the device is gone, until the update ends.
constexpr int kGoneRepeatMs = 50;

// "Can't open MIDI Out device." and, on a line of its own, why.
std::string OpenFailureText(ErrorId error, MidiOpenFailure failure) {
    std::string text(LoadString(error));
    const std::string_view reason = MidiOpenFailureText(failure);
    if (!reason.empty()) {
        text += '\n';
        text += static_cast<char>(std::toupper(static_cast<unsigned char>(reason.front())));
        text += reason.substr(1);
        text += reason.ends_with('?') ? "" : ".";
    }
    return text;
}

}  // namespace

ExitCode ListPorts(const Options& options, CMidiInPort& in, CMidiOutPort& out,
                   std::ostream& stdOut) {
    const auto inputs = PortEntries(in);
    const auto outputs = PortEntries(out);
    if (options.json) {
        const nlohmann::ordered_json list = {{"inputs", JsonPortList(inputs)},
                                             {"outputs", JsonPortList(outputs)}};
        // A name that is not UTF-8 is shown with replacement characters rather than refused.
        stdOut << list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
               << std::endl;
    } else {
        stdOut << "MIDI IN ports:\n"
               << PortListing(inputs) << "MIDI OUT ports:\n"
               << PortListing(outputs) << (inputs.empty() && outputs.empty() ? NoPortsHint() : "")
               << std::flush;
    }
    return ExitCode::Completed;
}

ExitCode RunUpdate(const Options& options, CMidiInPort& in, CMidiOutPort& out,
                   const sigset_t& signals, CEarlySignalExit& early, std::ostream& stdOut,
                   std::ostream& stdErr) {
    const auto reporter = MakeReporter(options, stdOut, stdErr);
    // Nothing is opened, let alone sent, before the firmware is known to be usable.
    auto firmwareChoice = ChooseFirmware(options);
    if (const auto* refusal = std::get_if<FirmwareRefusal>(&firmwareChoice)) {
        return Stop(*reporter, stdErr, ExitCode::Usage, refusal->message, options.json,
                    refusal->error.c_str());
    }
    const auto firmware = std::get<std::shared_ptr<const CFirmwareSet>>(std::move(firmwareChoice));

    const auto outPorts = PortEntries(out);
    const auto inPorts = PortEntries(in);
    const auto outChoice = PickPort(options.out, outPorts, "OUT", "--out");
    if (const auto* error = std::get_if<PortChoiceError>(&outChoice)) {
        return Stop(*reporter, stdErr, ExitCode::PortNotOpened, error->message, options.json,
                    "port-not-chosen");
    }
    const auto inChoice = PickPort(options.in, inPorts, "IN", "--in");
    if (const auto* error = std::get_if<PortChoiceError>(&inChoice)) {
        return Stop(*reporter, stdErr, ExitCode::PortNotOpened, error->message, options.json,
                    "port-not-chosen");
    }
    // Held until the update has ended, so that a second updater is refused before it sends.
    CDeviceLockSet deviceLocks = CDeviceLockSet::Acquire(
        DefaultLockFolder(), {outPorts[static_cast<std::size_t>(std::get<int>(outChoice))].address,
                              inPorts[static_cast<std::size_t>(std::get<int>(inChoice))].address});
    if (const CDeviceLock* refused = deviceLocks.Refused()) {
        return Stop(*reporter, stdErr, ExitCode::PortNotOpened, DeviceLockRefusalText(*refused),
                    options.json,
                    refused->Status() == DeviceLockStatus::InUse ? "device-in-use" : "device-lock");
    }

    std::unique_ptr<CTraceWriter> trace;
    if (options.trace) {
        trace = std::make_unique<CTraceWriter>(*options.trace);
        if (!trace->IsOpen()) {
            return Stop(*reporter, stdErr, ExitCode::Usage,
                        "Can't write the trace file \"" + *options.trace + "\".", options.json,
                        "trace-file", "Choose a file in a folder you can write to.");
        }
        trace->SetFailureHandler([&reporter, &stdErr, json = options.json, path = *options.trace] {
            const std::string text = "Can't write the trace file \"" + path +
                                     "\": the trace is incomplete; the update goes on.";
            reporter->Warning(text);
            if (json) {
                stdErr << "Warning: " << text << std::endl;
            }
        });
    }

    // The ports only raise a wake-up: the engine does not exist yet, and an update clears what
    // it was told before it began. The wait loop below tells the engine.
    CWakeFd deviceGone;
    out.SetDeviceGoneHandler([&deviceGone] { deviceGone.Raise(); });
    in.SetDeviceGoneHandler([&deviceGone] { deviceGone.Raise(); });
    if (!out.Open(std::get<int>(outChoice))) {
        return Stop(*reporter, stdErr, ExitCode::PortNotOpened,
                    OpenFailureText(ErrorId::CantOpenMidiOut, out.LastOpenFailure()), options.json,
                    "cant-open-midi-out", PortHint(ErrorId::CantOpenMidiOut));
    }
    if (!in.Open(std::get<int>(inChoice))) {
        out.Close();
        return Stop(*reporter, stdErr, ExitCode::PortNotOpened,
                    OpenFailureText(ErrorId::CantOpenMidiIn, in.LastOpenFailure()), options.json,
                    "cant-open-midi-in", PortHint(ErrorId::CantOpenMidiIn));
    }

    CSteadyClock clock;
    CCliHost host(out, in, *reporter, trace.get());
    CUpdateEngine engine(host, clock, firmware);
    engine.SetOptions({.verifyAll = options.verify});
    CReplyPump pump;
    if (!pump.Start(in, [&engine] { engine.ProcessReplies(); })) {
        out.Close();
        in.Close();
        return Stop(*reporter, stdErr, ExitCode::Failed, "Can't start the reply dispatcher.",
                    options.json, "cant-start");
    }

    // One poll waits for the worker's end and for Ctrl-C or SIGTERM (blocked in every thread, so
    // they stay pending for the signalfd).
    const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    CWakeFd done;
    CWakeFd closed;
    if (signalFd < 0 || !done.Valid() || !closed.Valid() || !deviceGone.Valid()) {
        if (signalFd >= 0) {
            close(signalFd);
        }
        out.Close();
        in.Close();
        return Stop(*reporter, stdErr, ExitCode::Failed,
                    "Can't watch for Ctrl-C: the process has no file descriptors left.",
                    options.json, "cant-start");
    }
    early.Release();
    const PortEntry& outPort = outPorts[static_cast<std::size_t>(std::get<int>(outChoice))];
    const PortEntry& inPort = inPorts[static_cast<std::size_t>(std::get<int>(inChoice))];
    const PlanTotals plan = WholePlanTotals(*firmware, limits::kBlockSize);
    reporter->Summary({.inPort = inPort.name,
                       .inAddress = inPort.address,
                       .outPort = outPort.name,
                       .outAddress = outPort.address,
                       .firmware = firmware->SourceText(),
                       .stamp = firmware->VersionStamp(),
                       .digest = firmware->ShortDigest(),
                       .bytes = plan.bytes,
                       .blocks = plan.blocks});
    CSleepInhibitor sleepLock = HoldOffSleep(*reporter, options.json, stdErr);
    std::promise<UpdateOutcome> outcomePromise;
    std::future<UpdateOutcome> outcome = outcomePromise.get_future();
    std::thread worker([&] {
        outcomePromise.set_value(engine.RunUpdate());
        done.Raise();
    });
    std::optional<Clock::time_point> stopBy;  // set by Ctrl-C or SIGTERM
    const auto takeStop = [&](int fd) {
        signalfd_siginfo info{};
        if (read(fd, &info, sizeof info) != sizeof info) {
            return;
        }
        const auto signal = static_cast<int>(info.ssi_signo);
        if ((signal == SIGINT || signal == SIGTERM) && !stopBy) {
            // As when the window closes: nothing more reaches the device, the worker ends quietly.
            engine.Abort();
            stopBy = Clock::now() + kStopLimit;
        }
    };
    for (;;) {
        // Once the device is gone the engine is told again at each turn until the update ends:
        // a word that came before the update began was cleared by its start.
        const bool gone = deviceGone.IsRaised() || out.IsDeviceGone() || in.IsDeviceGone();
        if (gone) {
            engine.NotifyDeviceGone();
        }
        std::array<pollfd, 3> fds{{{done.Fd(), POLLIN, 0},
                                   {signalFd, POLLIN, 0},
                                   {gone ? -1 : deviceGone.Fd(), POLLIN, 0}}};
        if (poll(fds.data(), fds.size(), gone ? kGoneRepeatMs : -1) < 0 && errno != EINTR) {
            engine.Abort();  // signals can no longer be watched: end rather than go on unstoppable
            break;
        }
        if (fds[0].revents != 0) {
            break;
        }
        if (fds[1].revents != 0) {
            takeStop(signalFd);
            if (stopBy) {
                break;
            }
        }
    }

    // The worker is joined and the ports are closed on a thread of their own, all on one thread
    // (libjack must not close clients on several at once). Either may wait for a JACK server
    // that stalls for everyone; a stop signal still ends the program within its limit.
    const Clock::time_point closeBy = Clock::now() + kCloseLimit;
    std::thread closer([&] {
        worker.join();
        pump.Stop();
        out.Close();
        in.Close();
        closed.Raise();
    });
    for (;;) {
        const Clock::time_point endBy = stopBy ? std::min(*stopBy, closeBy) : closeBy;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(endBy - Clock::now());
        const int timeoutMs = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
        std::array<pollfd, 2> fds{{{closed.Fd(), POLLIN, 0}, {signalFd, POLLIN, 0}}};
        const int ready = poll(fds.data(), fds.size(), timeoutMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0 || fds[0].revents != 0) {
            break;  // closed, or a poll that failed: the join below waits for the close alone
        }
        if (ready == 0) {
            if (!stopBy) {
                reporter->Warning(
                    "The MIDI ports did not close within 10 s (is the JACK server stalled?); "
                    "the program ends without them.");
            }
            closer.detach();  // ends with the process, just below
            EndNow(Finish(*reporter, stdErr, options.json, outcome, trace && trace->Failed()));
        }
        takeStop(signalFd);
    }
    closer.join();
    sleepLock.Release();
    close(signalFd);
    deviceLocks.Release();  // the update has ended: another updater may take the device
    return Finish(*reporter, stdErr, options.json, outcome, trace && trace->Failed());
}

}  // namespace ferd::cli
