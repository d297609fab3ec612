/*
 * Words the lines once for the reporters that show them. The functions that return a string leave
 * the printing to the caller, which may have a live line to clear first; those that take a stream
 * write whole lines and flush them. Port names, addresses and warning texts go through Printable
 * on the way.
 */
#include "cli/report_lines.h"

#include <cstdio>
#include <ostream>

#include "cli/printable_text.h"

namespace ferd::cli {
namespace {

// The name in quotes, then the address in brackets; an empty address leaves the brackets out.
std::string Port(const std::string& name, const std::string& address) {
    std::string shown = "\"";
    shown.append(Printable(name)).append("\"");
    if (!address.empty()) {
        shown.append(" (").append(Printable(address)).append(")");
    }
    return shown;
}

}  // namespace

void WriteSummaryLines(std::ostream& out, const RunSummary& summary) {
    // An empty reason adds nothing, not even the comma.
    const auto route = [](const std::string& why) { return why.empty() ? why : ", " + why; };
    out << "MIDI IN:  " << Port(summary.inPort, summary.inAddress) << route(summary.inRoute) << '\n'
        << "MIDI OUT: " << Port(summary.outPort, summary.outAddress) << route(summary.outRoute)
        << '\n'
        << "Firmware: " << summary.firmware << ", stamp " << summary.stamp << ", digest "
        << summary.digest << '\n'
        << "Plan: " << summary.bytes << " bytes in " << summary.blocks << " blocks, 12 steps"
        << std::endl;
}

std::string DeviceLine(const DeviceEvent& device) {
    // Four bytes of two digits, three spaces and the closing null fill the 12 characters exactly.
    char code[12];
    std::snprintf(code, sizeof code, "%02X %02X %02X %02X", device.code[0], device.code[1],
                  device.code[2], device.code[3]);
    return std::string("Device ") + code +
           (device.accepted ? " found." : " is not one this tool updates.");
}

std::string BootLine(const BootEvent& boot) {
    return boot.rewrite ? "The boot region will be rewritten."
                        : "The boot region is current and is kept.";
}

std::string WarningLine(std::string_view text) {
    constexpr std::string_view kPrefix = "Warning: ";
    // The space belongs to the prefix: a text that starts "Warning:x" still gets one in front.
    return (text.starts_with(kPrefix) ? "" : std::string(kPrefix)) + Printable(text);
}

void WriteOutcomeLines(std::ostream& out, std::ostream& err, const OutcomeReport& report) {
    const VerificationSummary& v = report.verification;
    // A run that read nothing back and rewrote no row has no such line.
    if (v.bytesRead > 0 || v.rowsRewritten > 0) {
        char line[200];
        // Counts of one take the singular, so 1 gives "1 row" and 0 gives "0 rows". Times that
        // were not measured show as 0.0, and snprintf cuts the line if it would pass 199
        // characters.
        std::snprintf(line, sizeof line,
                      "Read back: %d row%s right, %llu bytes read, %d rewrite%s; writing took "
                      "%.1f s, reading back %.1f s.",
                      v.rowsVerified, v.rowsVerified == 1 ? "" : "s",
                      static_cast<unsigned long long>(v.bytesRead), v.rowsRewritten,
                      v.rowsRewritten == 1 ? "" : "s", report.writeSeconds.value_or(0.0),
                      report.verifySeconds.value_or(0.0));
        out << line << std::endl;
    }
    switch (report.result) {
        case UpdateOutcome::Result::Completed:
            out << report.text << std::endl;
            break;
        case UpdateOutcome::Result::Failed:
            // Only a failure is marked as an error; a stopped run goes to err with its own text
            // alone.
            err << "Error: " << report.text << std::endl;
            if (!report.hint.empty()) {
                err << report.hint << std::endl;
            }
            break;
        case UpdateOutcome::Result::Aborted:
            err << report.text << std::endl;
            if (!report.hint.empty()) {
                err << report.hint << std::endl;
            }
            break;
    }
    // Told after any result, a completed one included, and on err so that it stays apart from the
    // outcome on out.
    if (report.traceIncomplete) {
        err << "The trace file is incomplete: it could not be written whole." << std::endl;
    }
}

}  // namespace ferd::cli
