// The device's verdict from its counters and its flash.
#include "sim/device_verdict.h"

namespace ferd::sim {

DeviceVerdict VerdictOf(const CDeviceSimulator& device) {
    const SimCounters& c = device.Counters();
    // A refused begin counts: the host meant to update this device.
    const bool touched = c.begins + c.erases + c.blocksWritten + c.finishes > 0;
    if (!touched) {
        return DeviceVerdict::Untouched;
    }
    if (!device.Finished()) {
        return DeviceVerdict::Unfinished;
    }
    return device.FlashMatchesPlan() ? DeviceVerdict::Matches : DeviceVerdict::Differs;
}

std::string_view VerdictText(DeviceVerdict verdict) {
    switch (verdict) {
        case DeviceVerdict::Untouched:
            return "untouched (no update began)";
        case DeviceVerdict::Unfinished:
            return "update unfinished (no finish answered)";
        case DeviceVerdict::Differs:
            return "updated, flash does NOT match the flash plan";
        case DeviceVerdict::Matches:
            return "updated, flash matches the flash plan";
    }
    return "unknown";
}

}  // namespace ferd::sim
