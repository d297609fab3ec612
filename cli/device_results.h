// The end of a run over several devices: one row per device (its outcome, time, retries and what
// was read back) and the run's exit status.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/outcome_report.h"
#include "cli/progress_reporter.h"

namespace ferd::cli {

struct DeviceResult {
    DeviceTag device;
    // Nothing for a device that was skipped: another updater holds it.
    std::optional<OutcomeReport> outcome;
    double seconds = 0;
    int retries = 0;
};

// 0 when every device that was updated completed; else the status of the first that did not, in
// the table's order. A skipped device is no failure; with no device updated at all, the status
// of a port that could not be opened.
[[nodiscard]] ExitCode ExitForDevices(const std::vector<DeviceResult>& results);

// The table, a line per device under a heading: device, outcome, time, retries, read back.
void WriteDeviceTable(std::ostream& out, const std::vector<DeviceResult>& results);

// One JSON line for scripts: every device's row, then the run's exit status.
void WriteDeviceTableJson(std::ostream& out, double seconds,
                          const std::vector<DeviceResult>& results);

}  // namespace ferd::cli
