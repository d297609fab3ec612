/*
 * Asks for the sleep lock and returns the resulting object whether or not it is held; a refusal
 * only leads to a warning.
 */
#include "cli/sleep_hold.h"

#include <ostream>

namespace ferd::cli {

CSleepInhibitor HoldOffSleep(IProgressReporter& reporter, bool json, std::ostream& err) {
    CSleepInhibitor lock = CSleepInhibitor::Take("ferdupdate");
    if (!lock.IsHeld()) {
        const std::string warning = SleepNotHeldWarning(lock);
        if (json) {
            reporter.Warning(warning);
        }
        err << warning << std::endl;
    }
    return lock;
}

}  // namespace ferd::cli
