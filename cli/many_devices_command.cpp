#include "cli/many_devices_command.h"

#include <array>
#include <atomic>
#include <chrono>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "cli/cli_view.h"
#include "cli/device_board.h"
#include "cli/device_results.h"
#include "cli/device_tally.h"
#include "cli/firmware_choice.h"
#include "cli/json_reporter.h"
#include "cli/labelled_lines.h"
#include "cli/plain_reporter.h"
#include "cli/port_choice.h"
#include "cli/printable_text.h"
#include "cli/report_lines.h"
#include "cli/run_endings.h"
#include "cli/terminal_width.h"
#include "engine/device_pairs.h"
#include "engine/port_preselection.h"
#include "platform/instance_slot.h"
#include "platform/waitable.h"
#include "platform/wake_fd.h"
#include "session/update_session.h"

namespace ferd::cli {
namespace {

using Clock = std::chrono::steady_clock;

// A device as chosen from the first listing: its two ports.
struct ChosenDevice {
    MidiPort in, out;
};

std::vector<std::string> Names(const std::vector<MidiPort>& ports) {
    std::vector<std::string> names;
    for (const MidiPort& port : ports) {
        names.push_back(port.name);
    }
    return names;
}

struct DeviceChoice {
    std::vector<ChosenDevice> devices;
    std::optional<std::string> error;
    std::vector<std::string> halves;  // warnings: copies with one port only
};

// The devices --all finds, or those --device names, from one listing.
DeviceChoice ChooseDevices(const Options& options, const std::vector<MidiPort>& ins,
                           const std::vector<MidiPort>& outs) {
    DeviceChoice choice;
    if (options.all) {
        for (const DevicePair& pair : FindDevicePairs(Names(ins), Names(outs), kMaxInstances)) {
            if (pair.in < 0 || pair.out < 0) {
                // Half a device is never written to, but it is said.
                const MidiPort& half = pair.in >= 0 ? ins[static_cast<std::size_t>(pair.in)]
                                                    : outs[static_cast<std::size_t>(pair.out)];
                choice.halves.push_back(
                    std::string("\"")
                        .append(Printable(half.name))
                        .append(pair.in >= 0 ? "\" has an input port but no output port"
                                             : "\" has an output port but no input port")
                        .append(" of its name: it is not updated (--device IN,OUT pairs it)."));
                continue;
            }
            choice.devices.push_back(
                {ins[static_cast<std::size_t>(pair.in)], outs[static_cast<std::size_t>(pair.out)]});
        }
        if (choice.devices.empty()) {
            std::string preferred;
            for (const std::string& name : PreferredPortNames(1)) {
                preferred += (preferred.empty() ? "\"" : ", \"") + name + "\"";
            }
            choice.error =
                "No device found: no MIDI input and output pair carries a preferred "
                "name (" +
                preferred +
                ", or one of them with \" (2)\" to \" (20)\"). Name each device with "
                "--device IN[,OUT]. The IN ports are:\n" +
                PortListing(ins) + "The OUT ports are:\n" + PortListing(outs);
        }
        return choice;
    }
    for (const std::string& given : options.devices) {
        const std::size_t comma = given.find(',');
        const std::string inArg = given.substr(0, comma);
        const std::string outArg = comma == std::string::npos ? inArg : given.substr(comma + 1);
        const auto in = ChoosePort(inArg, ins, "IN");
        if (const auto* error = std::get_if<PortChoiceError>(&in)) {
            choice.error = error->message;
            return choice;
        }
        const auto out = ChoosePort(outArg, outs, "OUT");
        if (const auto* error = std::get_if<PortChoiceError>(&out)) {
            choice.error = error->message;
            return choice;
        }
        const ChosenDevice device{std::get<MidiPort>(in), std::get<MidiPort>(out)};
        // One device twice would be refused by its own lock, and told as held by another.
        for (const ChosenDevice& earlier : choice.devices) {
            if (earlier.in == device.in || earlier.out == device.out) {
                choice.error = "--device \"" + Printable(given) +
                               "\" names a port that an earlier --device names already; give "
                               "each device once.";
                return choice;
            }
        }
        choice.devices.push_back(device);
    }
    return choice;
}

// One device's update: its display, its view and its session. Destroyed in reverse order: the
// session first, whose threads use the rest.
struct DeviceRun {
    DeviceTag tag;
    ChosenDevice chosen;
    // The reporter's and the view's lines; mainErr is the main thread's own (the JSON run's
    // copy of the outcome on standard error), so that no stream has writers on two threads.
    std::unique_ptr<CLabelledStream> out, err, mainErr;
    std::unique_ptr<IProgressReporter> ownReporter;  // plain or JSON; the board owns its lines
    std::unique_ptr<CDeviceTally> tally;
    std::unique_ptr<CCliView> view;
    std::unique_ptr<CUpdateSession> session;
    bool skipped = false;  // another updater holds it
    bool running = false;  // started; its outcome not yet told
    // Set by the session's completion: the worker has said its last word.
    std::atomic<bool> completed{false};
    bool closing = false;  // its ports close on a thread of their own
    std::optional<OutcomeReport> told;
};

// The display of every device: the board on a terminal, else labelled lines.
class CDisplays {
public:
    CDisplays(const Options& options, std::ostream& out, std::ostream& err)
        : m_Options(options), m_OutSink(out), m_ErrSink(err) {
        if (!options.json && !options.quiet && &out == &std::cout && StdoutShowsLiveLine()) {
            m_Board.emplace(out, err, [] { return StdoutTerminalWidth(); });
        }
    }

    void Attach(DeviceRun& run) {
        const std::string label = Printable(run.tag.name);
        run.mainErr = std::make_unique<CLabelledStream>(m_ErrSink, label);
        IProgressReporter* reporter = nullptr;
        if (m_Board) {
            reporter = &m_Board->Add(label);
            run.err = std::make_unique<CLabelledStream>(m_ErrSink, label);
        } else {
            run.out = std::make_unique<CLabelledStream>(m_OutSink, m_Options.json ? "" : label);
            run.err = std::make_unique<CLabelledStream>(m_ErrSink, label);
            if (m_Options.json) {
                run.ownReporter = std::make_unique<CJsonReporter>(*run.out, Clock::now, run.tag);
            } else {
                run.ownReporter = std::make_unique<CPlainReporter>(*run.out, *run.err, Clock::now,
                                                                   m_Options.quiet);
            }
            reporter = run.ownReporter.get();
        }
        run.tally = std::make_unique<CDeviceTally>(*reporter);
        run.view = std::make_unique<CCliView>(*run.tally, *run.err, m_Options.json);
    }

    // A line of the run's own (not a device's).
    void Print(const std::string& line) {
        if (m_Board) {
            m_Board->Print(line);
        } else if (!m_Options.json && !m_Options.quiet) {
            m_OutSink.Put(line);
        }
    }

    // A warning of the run's own, on standard error in every mode.
    void Warn(const std::string& text) { m_ErrSink.Put(WarningLine(text)); }

    [[nodiscard]] CDeviceBoard* Board() { return m_Board ? &*m_Board : nullptr; }

private:
    const Options& m_Options;
    CLineSink m_OutSink;
    CLineSink m_ErrSink;
    std::optional<CDeviceBoard> m_Board;
};

OutcomeReport TellOutcome(DeviceRun& run, bool json) {
    const auto outcome = run.session->Outcome();
    OutcomeReport report = ReportOutcome(outcome.value_or(UpdateOutcome::Aborted()));
    run.tally->Outcome(report);
    // Under --json the outcome's text goes to standard error as well, as for one device.
    if (json && report.exit != ExitCode::Completed) {
        *run.mainErr << (report.result == UpdateOutcome::Result::Failed ? ErrorLine(report.text)
                                                                        : report.text)
                     << std::endl;
        if (!report.hint.empty()) {
            *run.mainErr << report.hint << std::endl;
        }
    }
    return report;
}

OutcomeReport TellRefusal(DeviceRun& run, const SessionRefusal& refusal, bool json) {
    const OutcomeReport report = ReportRefusal(refusal);
    run.tally->Outcome(report);
    if (json) {
        *run.mainErr << ErrorLine(report.text) << (report.text.ends_with('\n') ? "" : "\n");
        if (!report.hint.empty()) {
            *run.mainErr << report.hint << '\n';
        }
        *run.mainErr << std::flush;
    }
    return report;
}

}  // namespace

ExitCode RunManyDevices(const Options& options, const std::shared_ptr<IMidiServices>& services,
                        const CStopSignals& stops, CEarlySignalExit& early, std::ostream& stdOut,
                        std::ostream& stdErr, const std::function<void()>& drainOutput) {
    const auto early_reporter = MakeReporter(options, stdOut, stdErr);
    auto firmwareChoice = ChooseFirmware(options);
    if (const auto* refusal = std::get_if<SessionRefusal>(&firmwareChoice)) {
        return Stop(*early_reporter, stdErr, ReportRefusal(*refusal), options.json);
    }
    const auto firmware = std::get<std::shared_ptr<const CFirmwareSet>>(std::move(firmwareChoice));
    CSteadyClock clock;
    // --all lists each device once, as the window's copies do, so that a card's sequencer port
    // is not taken for a device of its own; --device takes any entry, an address too.
    const SessionSetup setup{
        .services = services,
        .firmware = firmware,
        .sleepHolder = "ferdupdate",
        .listing = options.all ? PortListMode::EachDeviceOnce : PortListMode::Every};

    // One listing chooses every device; each session then finds its device's ports by address.
    std::vector<MidiPort> ins;
    std::vector<MidiPort> outs;
    // Why the listing left out ports that may be there (a JACK server that did not answer).
    std::optional<SessionRefusal> hung;
    {
        CCliView listingView(*early_reporter, stdErr, options.json);
        CUpdateSession listing(listingView, clock, setup);
        outs = listing.ListOutputs();
        ins = listing.ListInputs();
        hung = listing.ListingRefusal(PortDirection::Output);
    }
    const DeviceChoice choice = ChooseDevices(options, ins, outs);
    if (choice.error && hung) {
        // A device missing from a listing that could not reach JACK may be one of JACK's.
        return Stop(*early_reporter, stdErr, ReportRefusal(*hung), options.json);
    }
    if (choice.error) {
        OutcomeReport report = ReportEarlyFailure(SessionRefusalKind::PortNotChosen, *choice.error);
        report.hint =
            "Name each device once with --device IN[,OUT] (ferdupdate --list shows the "
            "ports), or give --all for every device that carries a preferred name.";
        return Stop(*early_reporter, stdErr, report, options.json);
    }

    const Clock::time_point start = Clock::now();
    // Raised by every session's completion; it outlives the sessions, whose workers raise it.
    CWakeFd done;
    CDisplays displays(options, stdOut, stdErr);
    std::vector<std::unique_ptr<DeviceRun>> runs;
    for (const ChosenDevice& chosen : choice.devices) {
        auto run = std::make_unique<DeviceRun>();
        run->chosen = chosen;
        run->tag = {.name = chosen.out.name,
                    .backend = chosen.out.backend,
                    .address = AddressText(chosen.out.address)};
        displays.Attach(*run);
        run->session = std::make_unique<CUpdateSession>(*run->view, clock, setup);
        runs.push_back(std::move(run));
    }

    if (hung) {
        displays.Warn(ListingWarningText(*hung));
    }
    for (const std::string& half : choice.halves) {
        displays.Warn(half);
    }
    // Before anything is sent: the devices found, and which of them another updater holds.
    displays.Print(std::to_string(runs.size()) +
                   (runs.size() == 1 ? " device found:" : " devices found:"));
    for (auto& run : runs) {
        CUpdateSession& session = *run->session;
        // The ports of the one listing: no session lists again.
        const auto prepared =
            session.Prepare({.out = std::optional(run->chosen.out),
                             .in = std::optional(run->chosen.in),
                             .allowPlaceholder = options.allowPlaceholderFirmware});
        if (const auto* refusal = std::get_if<SessionRefusal>(&prepared)) {
            if (refusal->kind == SessionRefusalKind::DeviceInUse) {
                run->skipped = true;
                displays.Print("  " + Printable(run->tag.name) +
                               ": skipped, another updater holds it");
                continue;
            }
            run->told = TellRefusal(*run, *refusal, options.json);
            continue;
        }
        displays.Print("  " + Printable(run->tag.name));
    }

    if (!stops.Valid() || !done.Valid()) {
        return Stop(*early_reporter, stdErr,
                    ReportRefusal({.kind = SessionRefusalKind::CantStart,
                                   .text = "Can't watch for Ctrl-C: the process has no file "
                                           "descriptors or handles left.",
                                   .reason = {},
                                   .hint = {},
                                   .failure = std::nullopt}),
                    options.json);
    }
    early.Release();
    for (auto& run : runs) {
        if (run->skipped || run->told) {
            continue;
        }
        CUpdateSession& session = *run->session;
        if (const auto refusal = session.OpenPorts()) {
            run->told = TellRefusal(*run, *refusal, options.json);
            continue;
        }
        run->tally->Summary(
            SummaryOf(run->chosen.in, run->chosen.out, session.Routes(), *firmware));
    }
    // Every device is told before the first is sent anything.
    for (auto& run : runs) {
        if (run->skipped || run->told) {
            continue;
        }
        CUpdateSession& session = *run->session;
        session.SetOptions({.verifyAll = options.verify});
        std::atomic<bool>& completed = run->completed;
        if (const auto refusal = session.Start([&done, &completed](const UpdateOutcome&) {
                completed = true;
                done.Raise();
            })) {
            run->told = TellRefusal(*run, *refusal, options.json);
            continue;
        }
        run->running = true;
    }

    std::optional<Clock::time_point> stopBy;  // set by Ctrl-C or another stop signal
    const auto takeStop = [&] {
        if (stops.Take() && !stopBy) {
            for (auto& run : runs) {
                run->session->Abort();
            }
            stopBy = Clock::now() + kStopLimit;
        }
    };
    // Each device's outcome is told as it ends; its ports close meanwhile, on its own thread.
    const auto tellEnded = [&] {
        std::size_t left = 0;
        for (auto& run : runs) {
            if (run->running && run->completed) {
                run->running = false;
                run->told = TellOutcome(*run, options.json);
                run->session->CloseAfterUpdate();
                run->closing = true;
            }
            left += run->running ? 1U : 0U;
        }
        return left;
    };
    CDeviceBoard* board = displays.Board();
    for (;;) {
        // Cleared before the outcomes are looked at: a completion after the look wakes the wait.
        done.Clear();
        if (tellEnded() == 0) {
            break;
        }
        std::vector<NativeWaitable> waitables{done.Waitable(), stops.Waitable()};
        std::optional<std::chrono::milliseconds> timeout;
        const auto sooner = [&timeout](std::optional<std::chrono::milliseconds> tick) {
            if (tick && (!timeout || *tick < *timeout)) {
                timeout = tick;
            }
        };
        for (auto& run : runs) {
            if (run->running) {
                sooner(TickTimeout(run->tally->TickIn()));
                waitables.push_back(run->tally->TickWaitable());
            }
        }
        if (board != nullptr) {
            sooner(board->DrawIn());
            waitables.push_back(board->Waitable());
            if (timeout && timeout->count() == 0) {
                board->Draw();
                continue;
            }
        }
        if (stopBy) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*stopBy - Clock::now());
            sooner(std::max(left, std::chrono::milliseconds(0)));
            if (Clock::now() >= *stopBy) {
                break;
            }
        }
        const WaitAnyResult woken = WaitAny(waitables, timeout);
        if (woken.status == WaitAnyStatus::Failed) {
            for (auto& run : runs) {
                run->session->Abort();  // signals can no longer be watched: end every update
            }
            break;
        }
        if (woken.status == WaitAnyStatus::TimedOut) {
            for (auto& run : runs) {
                if (run->running) {
                    run->tally->Tick();
                }
            }
            continue;
        }
        if (woken.index == 1) {
            takeStop();
        }
    }
    // An update that did not end in time after a stop is told as aborted.
    for (auto& run : runs) {
        if (run->running) {
            run->running = false;
            run->told = TellOutcome(*run, options.json);
            run->session->CloseAfterUpdate();
            run->closing = true;
        }
    }
    if (board != nullptr) {
        board->End();
    }

    std::vector<DeviceResult> results;
    for (const auto& run : runs) {
        const CDeviceTally::Counts counts = run->tally->Taken();
        results.push_back({.device = run->tag,
                           .outcome = run->skipped ? std::nullopt : run->told,
                           .seconds = counts.seconds,
                           .retries = counts.retries});
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (options.json) {
        WriteDeviceTableJson(stdOut, seconds, results);
    } else {
        WriteDeviceTable(stdOut, results);
    }
    const ExitCode exit = ExitForDevices(results);

    // Every session's ports close on their own threads at once; a stop signal still ends the
    // program within its limit, and ports that never close are left to the system.
    const TakeStop takeOne = [&] {
        takeStop();
        return stopBy;
    };
    for (auto& run : runs) {
        if (run->closing && !WaitForClose(*run->session, stops.Waitable(), takeOne, stopBy)) {
            if (!stopBy) {
                displays.Warn(PortsNotClosedText());
            }
            EndNow(exit, drainOutput);
        }
    }
    return exit;
}

}  // namespace ferd::cli
