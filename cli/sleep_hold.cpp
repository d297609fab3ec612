#include "cli/sleep_hold.h"

#include <ostream>

#include "cli/json_text.h"

namespace ferd::cli {

CSleepInhibitor HoldOffSleep(bool json, std::ostream& out, std::ostream& err) {
    CSleepInhibitor lock = CSleepInhibitor::Take("ferdupdate");
    if (!lock.IsHeld()) {
        const std::string warning = SleepNotHeldWarning(lock);
        if (json) {
            out << R"({"event":"warning","text":)" << JsonString(warning) << "}" << std::endl;
        }
        err << warning << std::endl;
    }
    return lock;
}

}  // namespace ferd::cli
