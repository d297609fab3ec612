/*
 * Turns update events and reports into JSON objects and sends each through Write, which adds the
 * time and, when one is set, the device. Event and the report calls hold m_Mutex until their lines
 * are out, so calls from different threads neither mix lines nor race on the progress and
 * phase-time state. Event picks the matching Body overload by visiting the variant; the other
 * calls build their object in place. Members appear in the order they are added, because the JSON
 * type keeps insertion order.
 */
#include "cli/json_reporter.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/json_line.h"
#include "cli/report_lines.h"

namespace ferd::cli {
namespace {

using Json = nlohmann::ordered_json;

std::string_view RetryReasonName(RetryEvent::Reason reason) {
    switch (reason) {
        case RetryEvent::Reason::TimedOut:
            return "timeout";
        case RetryEvent::Reason::DeviceError:
            return "device-error";
    }
    // Reached only by a value outside the enumerators; with no default above, compilers can warn
    // when a new reason lacks a case.
    return "unknown";
}

std::string Hex(const std::array<std::uint8_t, 4>& bytes) {
    // Eight digits and the terminating zero: 1A 02 00 0F gives "1A02000F".
    char text[9];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

Json Body(const PhaseEvent& e) {
    return {{"event", "phase"}, {"phase", PhaseName(e.phase)}, {"row", e.row}, {"rows", e.rows}};
}

Json Body(const ProgressEvent& e) {
    return {{"event", "progress"},
            {"row", e.row},
            {"bytes", e.bytes},
            {"total", e.total},
            {"overall_bytes", e.overallBytes},
            {"overall_total", e.overallTotal}};
}

Json Body(const RetryEvent& e) {
    return {{"event", "retry"},     {"phase", PhaseName(e.phase)},
            {"row", e.row},         {"attempt", e.attempt},
            {"max", e.maxAttempts}, {"reason", RetryReasonName(e.reason)},
            {"status", e.status}};
}

Json Body(const DeviceEvent& e) {
    return {{"event", "device"}, {"code", Hex(e.code)}, {"accepted", e.accepted}};
}

Json Body(const BootEvent& e) {
    return {{"event", "boot"}, {"rewrite", e.rewrite}};
}

// std::visit needs an overload for each event type, though Event returns before a wait gets here.
Json Body(const WaitEvent&) {
    return {};  // not written
}

// The body with the device after its "event".
Json Tagged(const Json& body, const DeviceTag& device) {
    // Rebuilt member by member, since assigning a new key to a copy of the body would put it at
    // the end, not after "event".
    Json tagged = Json::object();
    for (const auto& [key, value] : body.items()) {
        tagged[key] = value;
        if (key == "event") {
            tagged["device"] = {
                {"name", device.name}, {"backend", device.backend}, {"address", device.address}};
        }
    }
    return tagged;
}

}  // namespace

// m_Start reads the clock through m_Now, because now has been moved from; this relies on m_Now
// being declared before m_Start.
CJsonReporter::CJsonReporter(std::ostream& out, ReporterClock now, std::optional<DeviceTag> device)
    : m_Out(out), m_Now(std::move(now)), m_Start(m_Now()), m_Device(std::move(device)) {}

template <typename Body>
void CJsonReporter::Write(double seconds, const Body& body) {
    WriteJsonLine(m_Out, seconds, m_Device ? Tagged(Json(body), *m_Device) : Json(body));
}

double CJsonReporter::Seconds() const {
    return std::chrono::duration<double>(m_Now() - m_Start).count();
}

// After a line at 0 ms, one at 60 ms is dropped and one at 100 ms goes out. Once bytes has reached
// total the line passes at once, and it restarts the interval too. m_bProgressSent lets the first
// line out, as m_LastProgress holds no real time yet.
bool CJsonReporter::ProgressDue(const ProgressEvent& progress) {
    const auto now = m_Now();
    if (progress.bytes < progress.total && m_bProgressSent &&
        now - m_LastProgress < kProgressEvery) {
        return false;
    }
    m_LastProgress = now;
    m_bProgressSent = true;
    return true;
}

void CJsonReporter::Event(const UpdateEvent& event) {
    std::lock_guard lock(m_Mutex);
    // Noted before the filters below, so that progress and waits that write no line still reach
    // the phase times used by Outcome.
    m_Times.Note(event, m_Now());
    if (const auto* progress = std::get_if<ProgressEvent>(&event);
        progress != nullptr && !ProgressDue(*progress)) {
        return;
    }
    // A wait is for a live display; a script has the time of each line and the retries.
    if (std::holds_alternative<WaitEvent>(event)) {
        return;
    }
    Write(Seconds(), std::visit([](const auto& e) { return Body(e); }, event));
}

void CJsonReporter::Summary(const RunSummary& summary) {
    std::lock_guard lock(m_Mutex);
    // "route" only where the device is reached by another path than the one chosen.
    const auto port = [](const std::string& name, const std::string& address,
                         const std::string& route) {
        Json json{{"name", name}, {"address", address}};
        if (!route.empty()) {
            json["route"] = route;
        }
        return json;
    };
    Json body{{"event", "summary"},
              {"in", port(summary.inPort, summary.inAddress, summary.inRoute)},
              {"out", port(summary.outPort, summary.outAddress, summary.outRoute)},
              {"firmware", summary.firmware}};
    // Only for a folder's images: built-in ones have no list beside them.
    if (summary.checked) {
        body["checked"] = *summary.checked;
    }
    // Added after "checked" rather than in the list above, so that "checked" stands right behind
    // "firmware".
    body["stamp"] = summary.stamp;
    body["digest"] = summary.digest;
    body["bytes"] = summary.bytes;
    body["blocks"] = summary.blocks;
    Write(Seconds(), body);
}

void CJsonReporter::Identity(const FoundDevice& found) {
    std::lock_guard lock(m_Mutex);
    const DeviceIdentity& identity = found.identity;
    // The model is the first byte of the code: 1A02000F gives "1A".
    Json body{{"event", "identity"},
              {"in", {{"name", found.inPort}, {"address", found.inAddress}}},
              {"out", {{"name", found.outPort}, {"address", found.outAddress}}},
              {"code", Hex(identity.code)},
              {"model", Hex(identity.code).substr(0, 2)},
              {"accepted", IsUpdatableDeviceCode(identity.code)}};
    // Absent when the reply ended before it.
    if (identity.revision) {
        body["revision"] = Hex(*identity.revision);
        if (const auto text = RevisionText(*identity.revision)) {
            body["revision_text"] = *text;
        }
    }
    Write(Seconds(), body);
}

void CJsonReporter::Warning(std::string_view text) {
    std::lock_guard lock(m_Mutex);
    Write(Seconds(), Json{{"event", "warning"}, {"text", text}});
}

void CJsonReporter::Outcome(const OutcomeReport& report) {
    std::lock_guard lock(m_Mutex);
    // Read once, so that a failure's error line and its outcome line carry the same time.
    const double seconds = Seconds();
    const bool failed = report.result == UpdateOutcome::Result::Failed;
    if (failed) {
        Write(seconds, Json{{"event", "error"},
                            {"error", report.error},
                            {"text", report.text},
                            {"hint", report.hint}});
    }
    Json body = {{"event", "outcome"},
                 {"result", ResultName(report.result)},
                 {"exit", static_cast<int>(report.exit)},
                 {"text", report.text}};
    if (failed) {
        body["error"] = report.error;
    }
    // Incomplete takes precedence over unknown. The hint joins the outcome line only in these two
    // cases; a failure's error line has it regardless.
    if (report.flashIncomplete) {
        body["flash"] = "incomplete";
        body["hint"] = report.hint;
    } else if (report.flashUnknown) {
        body["flash"] = "unknown";
        body["hint"] = report.hint;
    }
    if (report.traceIncomplete) {
        body["trace"] = "incomplete";
    }
    const VerificationSummary& v = report.verification;
    // Left out when nothing was read back and no row was rewritten. One reading of the clock
    // serves both durations, and a duration without a value is written as 0.
    if (v.bytesRead > 0 || v.rowsRewritten > 0) {
        const auto now = m_Now();
        body["verification"] = {{"rows_verified", v.rowsVerified},
                                {"rows_rewritten", v.rowsRewritten},
                                {"bytes_read", v.bytesRead},
                                {"write_seconds", m_Times.WriteSeconds(now).value_or(0.0)},
                                {"verify_seconds", m_Times.VerifySeconds(now).value_or(0.0)}};
    }
    Write(seconds, body);
}

}  // namespace ferd::cli
