/*
 * Turns run summaries, device and boot events, warnings and outcomes into English lines. The
 * functions that return a string give text without a line end, which a reporter can place where it
 * likes; those that take a stream write whole lines and flush them. Nothing is kept between calls,
 * so the order of the calls and any locking around the streams belong to the caller.
 */
#include "cli/report_lines.h"

#include <cstdio>
#include <ostream>

#include "cli/printable_text.h"
#include "firmware/flash_plan.h"

namespace ferd::cli {
namespace {

// Name and address are both escaped before they are joined. A name Synth with the address 20:0
// gives "Synth" (20:0); an empty address leaves out the parentheses too.
std::string Port(const std::string& name, const std::string& address) {
    std::string shown = "\"";
    shown.append(Printable(name)).append("\"");
    if (!address.empty()) {
        shown.append(" (").append(Printable(address)).append(")");
    }
    return shown;
}

// What the plan leaves out when the device's boot region is current: the boot image.
std::uint32_t BootImageBytes() {
    // An image id without a known size counts as 0 bytes, so the texts built on this still come
    // out whole.
    return ImageSize(kBootStampImageId).value_or(0);
}

}  // namespace

void WriteSummaryLines(std::ostream& out, const RunSummary& summary) {
    WritePortLines(out, summary);
    WriteFirmwareLines(out, summary);
}

void WritePortLines(std::ostream& out, const RunSummary& summary) {
    // Gives the reason with its separator, or an empty string, so that a port reached as chosen
    // has no trailing comma.
    const auto route = [](const std::string& why) { return why.empty() ? why : ", " + why; };
    out << "MIDI IN:  " << Port(summary.inPort, summary.inAddress) << route(summary.inRoute) << '\n'
        << "MIDI OUT: " << Port(summary.outPort, summary.outAddress) << route(summary.outRoute)
        << std::endl;
}

void WriteFirmwareLines(std::ostream& out, const RunSummary& summary) {
    out << "Firmware: " << summary.firmware << ", stamp " << summary.stamp << ", digest "
        << summary.digest << '\n'
        << "Plan: " << summary.bytes << " bytes in " << summary.blocks << " blocks, 12 steps ("
        << BootImageBytes() << " fewer when the device's boot region is current)" << std::endl;
}

// The same event serves both answers: accepted alone picks the ending, and the code is shown
// either way.
std::string DeviceLine(const DeviceEvent& device) {
    return "Device " + DeviceCodeText(device.code) +
           (device.accepted ? " found." : " is not one this tool updates.");
}

void WriteFoundDeviceLines(std::ostream& out, const FoundDevice& found) {
    const DeviceIdentity& identity = found.identity;
    out << "MIDI IN:  " << Port(found.inPort, found.inAddress) << '\n'
        << "MIDI OUT: " << Port(found.outPort, found.outAddress) << '\n'
        << "Device code: " << DeviceCodeText(identity.code) << ", model "
        << DeviceCodeText(identity.code).substr(0, 2)
        << (IsUpdatableDeviceCode(identity.code) ? ": one this tool updates"
                                                 : ": not one this tool updates (it updates "
                                                   "6E 00 00 00 and 6D 00 00 00)")
        << '\n';
    // The revision is optional in an identity. Its hex form is written whenever there is one; the
    // quoted text follows only when RevisionText can give it.
    if (identity.revision) {
        const auto text = RevisionText(*identity.revision);
        out << "Software revision: " << DeviceCodeText(*identity.revision)
            << (text ? " (\"" + *text + "\")" : std::string()) << '\n';
    } else {
        out << "Software revision: not in the reply" << '\n';
    }
    // The lines above end in '\n' only, so this one flush hands them on together.
    out << std::flush;
}

// The saving named here is the same figure that the plan's line announced beforehand.
std::string BootLine(const BootEvent& boot) {
    return boot.rewrite
               ? std::string("The boot region will be rewritten.")
               : "The boot region is current and is kept: " + std::to_string(BootImageBytes()) +
                     " bytes fewer to write.";
}

std::string WarningLine(std::string_view text) {
    // The prefix is looked for with its trailing space and in the text as given, before escaping.
    constexpr std::string_view kPrefix = "Warning: ";
    return (text.starts_with(kPrefix) ? "" : std::string(kPrefix)) + Printable(text);
}

// Applying this twice changes nothing: a result passed in again already starts with the prefix and
// comes back as it was.
std::string ErrorLine(std::string_view text) {
    constexpr std::string_view kPrefix = "Error: ";
    return (text.starts_with(kPrefix) ? "" : std::string(kPrefix)) + std::string(text);
}

void WriteOutcomeLines(std::ostream& out, std::ostream& err, const OutcomeReport& report) {
    const VerificationSummary& v = report.verification;
    // A run that neither read anything back nor rewrote a row has no read-back figures, so the
    // line is left out.
    if (v.bytesRead > 0 || v.rowsRewritten > 0) {
        char line[200];
        // snprintf cuts the text at the array's size. Only a count of exactly 1 drops the plural
        // s: "1 row right", but "0 rewrites". Times that were not measured show as 0.0.
        std::snprintf(line, sizeof line,
                      "Read back: %d row%s right, %llu bytes read, %d rewrite%s; writing took "
                      "%.1f s, reading back %.1f s.",
                      v.rowsVerified, v.rowsVerified == 1 ? "" : "s",
                      static_cast<unsigned long long>(v.bytesRead), v.rowsRewritten,
                      v.rowsRewritten == 1 ? "" : "s", report.writeSeconds.value_or(0.0),
                      report.verifySeconds.value_or(0.0));
        out << line << std::endl;
    }
    // Only a failure gets the "Error: " prefix; an abort's text goes to err as it is.
    switch (report.result) {
        case UpdateOutcome::Result::Completed:
            out << report.text << std::endl;
            break;
        case UpdateOutcome::Result::Failed:
            err << ErrorLine(report.text) << std::endl;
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
    // Stands after the switch because a trace can be cut short whatever the result was.
    if (report.traceIncomplete) {
        err << "The trace file is incomplete: it could not be written whole." << std::endl;
    }
}

}  // namespace ferd::cli
