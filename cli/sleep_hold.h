// ferdupdate's hold on sleep and shutdown for the length of one update.
#pragma once

#include <iosfwd>

#include "platform/sleep_inhibitor.h"

namespace ferd::cli {

// Main thread, right before the update starts. Takes the lock; when that fails, warns once on
// err and, with json, also as a {"event":"warning"} line on out. The update goes on either way.
[[nodiscard]] CSleepInhibitor HoldOffSleep(bool json, std::ostream& out, std::ostream& err);

}  // namespace ferd::cli
