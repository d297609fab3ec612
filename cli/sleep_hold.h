// ferdupdate's hold on sleep and shutdown for the length of one update.
#pragma once

#include <iosfwd>

#include "cli/progress_reporter.h"
#include "platform/sleep_inhibitor.h"

namespace ferd::cli {

// Main thread, right before the update starts. Takes the lock; when that fails, warns once on
// err and, with json, also as a warning event through the reporter. The update goes on either way.
[[nodiscard]] CSleepInhibitor HoldOffSleep(IProgressReporter& reporter, bool json,
                                           std::ostream& err);

}  // namespace ferd::cli
