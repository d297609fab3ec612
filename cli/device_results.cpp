/*
 * Turns the devices' results into a text table or a JSON line, both in the order given. A result
 * without an outcome counts as skipped: its row stops after saying so, and it has no say in the
 * exit status. ExitForDevices folds the results into one status, which the JSON line carries as
 * well.
 */
#include "cli/device_results.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/json_line.h"
#include "cli/printable_text.h"

namespace ferd::cli {
namespace {

// Builds the cell from the result's name, then ": " and the error if there is one, then the state
// of the flash. Incomplete wins when both flash flags are set, as it does in the JSON row.
std::string OutcomeWord(const DeviceResult& result) {
    if (!result.outcome) {
        return "skipped (held by another updater)";
    }
    const OutcomeReport& report = *result.outcome;
    std::string word(ResultName(report.result));
    if (!report.error.empty()) {
        word.append(": ").append(report.error);
    }
    if (report.flashIncomplete) {
        word.append(", flash incomplete");
    } else if (report.flashUnknown) {
        word.append(", flash unknown");
    }
    return word;
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

}  // namespace

// Stops at the first updated device that did not complete: skipped, Completed, TimeOut, Failed
// gives TimeOut. An empty list gives PortNotOpened, just as a list of skipped devices does.
ExitCode ExitForDevices(const std::vector<DeviceResult>& results) {
    bool updated = false;
    for (const DeviceResult& result : results) {
        if (!result.outcome) {
            continue;
        }
        updated = true;
        if (result.outcome->exit != ExitCode::Completed) {
            return result.outcome->exit;
        }
    }
    return updated ? ExitCode::Completed : ExitCode::PortNotOpened;
}

void WriteDeviceTable(std::ostream& out, const std::vector<DeviceResult>& results) {
    std::size_t width = std::string_view("Device").size();
    for (const DeviceResult& result : results) {
        // Measured on the Printable form, the same text the row prints; the raw name may differ in
        // length and would shift the columns.
        width = std::max(width, Printable(result.device.name).size());
    }
    const auto cell = [width](const std::string& text) {
        // std::min keeps the unsigned subtraction from wrapping should a text be wider than the
        // column. With a width of 10, "Device" gets 4 + 2 = 6 spaces.
        return text + std::string(width - std::min(width, text.size()) + 2, ' ');
    };
    out << cell("Device") << "Outcome | time | retries | read back\n";
    for (const DeviceResult& result : results) {
        out << cell(Printable(result.device.name)) << OutcomeWord(result);
        if (result.outcome) {
            out << " | " << Seconds(result.seconds) << " | " << result.retries << " | "
                << result.outcome->verification.bytesRead << " bytes";
        }
        out << '\n';
    }
    out << std::flush;
}

void WriteDeviceTableJson(std::ostream& out, double seconds,
                          const std::vector<DeviceResult>& results) {
    using Json = nlohmann::ordered_json;
    Json devices = Json::array();
    for (const DeviceResult& result : results) {
        // nlohmann makes an object of a braced list whose elements are all pairs that start with a
        // string. The name goes in as it is, without the table's Printable.
        Json row{{"device",
                  {{"name", result.device.name},
                   {"backend", result.device.backend},
                   {"address", result.device.address}}}};
        if (!result.outcome) {
            row["result"] = "skipped";
        } else {
            row["result"] = ResultName(result.outcome->result);
            row["exit"] = static_cast<int>(result.outcome->exit);
            if (!result.outcome->error.empty()) {
                row["error"] = result.outcome->error;
            }
            // The key is left out when neither flag is set, so a reader must take "flash" and
            // "error" as optional.
            if (result.outcome->flashIncomplete) {
                row["flash"] = "incomplete";
            } else if (result.outcome->flashUnknown) {
                row["flash"] = "unknown";
            }
            row["seconds"] = result.seconds;
            row["retries"] = result.retries;
            row["bytes_read"] = result.outcome->verification.bytesRead;
        }
        devices.push_back(std::move(row));
    }
    const Json body{{"event", "devices"},
                    {"devices", std::move(devices)},
                    {"exit", static_cast<int>(ExitForDevices(results))}};
    WriteJsonLine(out, seconds, body);
}

}  // namespace ferd::cli
