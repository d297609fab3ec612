// The lines that the plain and the terminal output share: the summary before an update, the
// device found, the boot decision, warnings, and the outcome after it.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "cli/outcome_report.h"
#include "cli/progress_reporter.h"
#include "session/device_identity.h"

namespace ferd::cli {

// Ports, firmware and the plan's size, one per line.
void WriteSummaryLines(std::ostream& out, const RunSummary& summary);
// Those lines in two parts: the ports, and the firmware with the plan's size.
void WritePortLines(std::ostream& out, const RunSummary& summary);
void WriteFirmwareLines(std::ostream& out, const RunSummary& summary);
// "Device 6E 00 00 00 found." or "... is not one this tool updates."
[[nodiscard]] std::string DeviceLine(const DeviceEvent& device);
// The ports, the device code with its model byte and whether an update takes it, and the software
// revision (hex, and as text when it is printable), one per line.
void WriteFoundDeviceLines(std::ostream& out, const FoundDevice& found);
// "The boot region will be rewritten." or "... is current and is kept."
[[nodiscard]] std::string BootLine(const BootEvent& boot);
// "Warning: " and the text, shown safely (a port name in it comes from elsewhere); a text that
// says "Warning:" itself is not prefixed again.
[[nodiscard]] std::string WarningLine(std::string_view text);
// "Error: " and the text: how every failure's first line on standard error begins, whatever the
// mode; a text that says "Error:" itself is not prefixed again.
[[nodiscard]] std::string ErrorLine(std::string_view text);
// The outcome's text (on out when completed, else on err), the hint after a failure, and a word
// on an incomplete trace.
void WriteOutcomeLines(std::ostream& out, std::ostream& err, const OutcomeReport& report);

}  // namespace ferd::cli
