// How ferdupdate shows an update: the engine's phase, progress and retry values and, last, the
// outcome, turned into a live terminal line, plain lines or JSON lines. One reporter per run.
#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include "cli/outcome_report.h"
#include "engine/update_events.h"

namespace ferd::cli {

// Where reporters read the time; tests substitute their own.
using ReporterClock = std::function<std::chrono::steady_clock::time_point()>;

class IProgressReporter {
public:
    virtual ~IProgressReporter() = default;
    // Worker thread, in the order the engine reports them.
    virtual void Event(const UpdateEvent& event) = 0;
    // Any thread: something the user should know that does not end the update.
    virtual void Warning(std::string_view text) = 0;
    // Main thread, once and last: after the worker has ended, or when the run stopped before the
    // engine started.
    virtual void Outcome(const OutcomeReport& report) = 0;
};

}  // namespace ferd::cli
