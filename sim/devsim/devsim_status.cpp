// The exit status from how each device ended.
#include "sim/devsim/devsim_status.h"

namespace ferd::devsim {

namespace {

int StatusOf(const DeviceEnd& end, bool once, bool several) {
    using sim::DeviceVerdict;
    if (!once && !several) {
        return kExitOk;
    }
    switch (end.verdict) {
        // An untouched device counts as a failure only with once, where each must have had its
        // update.
        case DeviceVerdict::Untouched:
            return once ? kExitUnfinished : kExitOk;
        case DeviceVerdict::Unfinished:
            return kExitUnfinished;
        case DeviceVerdict::Differs:
            return kExitFlashDiffers;
        case DeviceVerdict::Matches:
            // Lost input matters only with once; otherwise a matching flash is enough.
            return once && end.overruns ? kExitOverruns : kExitOk;
    }
    return kExitUnfinished;
}

}  // namespace

int DevsimExitStatus(std::span<const DeviceEnd> ends, bool once, bool serverStayed) {
    if (!serverStayed) {
        return kExitServerGone;
    }
    // The first status other than 0 wins. For several devices without once, Matches, Untouched,
    // Differs gives 1; with once the second device already gives 2.
    for (const DeviceEnd& end : ends) {
        if (const int status = StatusOf(end, once, ends.size() > 1); status != kExitOk) {
            return status;
        }
    }
    return kExitOk;
}

}  // namespace ferd::devsim
