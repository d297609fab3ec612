// How ferdupdate shows an update: the engine's phase, progress and retry values and, last, the
// outcome, turned into a live terminal line, plain lines or JSON lines. One reporter per run.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cli/outcome_report.h"
#include "engine/update_events.h"
#include "platform/waitable.h"
#include "session/device_identity.h"

namespace ferd::cli {

// Where reporters read the time; tests substitute their own.
using ReporterClock = std::function<std::chrono::steady_clock::time_point()>;

// What an update is about to do, told before its first message.
struct RunSummary {
    std::string inPort, inAddress;
    std::string outPort, outAddress;
    std::string inRoute, outRoute;  // why reached by another path than the one chosen, or empty
    std::string firmware;           // where the images come from
    std::string stamp;              // the boot image's version stamp
    std::string digest;             // a short digest of the whole set
    // A folder's set: whether the folder's SHA256SUMS checked it; nothing for built-in images.
    std::optional<bool> checked;
    std::uint64_t bytes = 0;
    std::uint32_t blocks = 0;
};

// Which device a reporter speaks for, when one command updates several: its name as listed, and
// the backend and address of its output port.
struct DeviceTag {
    std::string name, backend, address;
};

// What --identify found: the device's identity reply and the ports it answered on.
struct FoundDevice {
    std::string inPort, inAddress;
    std::string outPort, outAddress;
    DeviceIdentity identity;
};

class IProgressReporter {
public:
    virtual ~IProgressReporter() = default;
    // Main thread, once, before any port is looked at (a listing may wait for a JACK server):
    // the firmware and its plan; the summary's ports are empty. A reporter that shows them here
    // does not show them again in Summary.
    virtual void FirmwareSummary(const RunSummary& /*summary*/) {}
    // Main thread, once, before the update's first message.
    virtual void Summary(const RunSummary& summary) = 0;
    // Worker thread, in the order the engine reports them.
    virtual void Event(const UpdateEvent& event) = 0;
    // Any thread: something the user should know that does not end the update.
    virtual void Warning(std::string_view text) = 0;
    // Main thread, once and last: after the worker has ended, or when the run stopped before the
    // engine started.
    virtual void Outcome(const OutcomeReport& report) = 0;
    // Main thread: how long until Tick has something new to show (the next second of a wait
    // that is running); nothing while there is none, and after the outcome. The main thread
    // sleeps that long at most, so nothing wakes it while nothing changes. Clears TickWaitable.
    [[nodiscard]] virtual std::optional<std::chrono::milliseconds> TickIn() { return std::nullopt; }
    // Main thread: a wake-up (platform/waitable.h) that becomes ready when a wait begins while no
    // tick is due, so that the sleeping main thread asks TickIn again; kNoWaitable for none.
    [[nodiscard]] virtual NativeWaitable TickWaitable() const { return kNoWaitable; }
    // Main thread: redraws what time alone changes.
    virtual void Tick() {}
};

}  // namespace ferd::cli
