#include "cli/report_lines.h"

#include <ostream>

namespace ferd::cli {
namespace {

std::string Port(const std::string& name, const std::string& address) {
    return "\"" + name + "\"" + (address.empty() ? "" : " (" + address + ")");
}

}  // namespace

void WriteSummaryLines(std::ostream& out, const RunSummary& summary) {
    out << "MIDI IN:  " << Port(summary.inPort, summary.inAddress) << '\n'
        << "MIDI OUT: " << Port(summary.outPort, summary.outAddress) << '\n'
        << "Firmware: " << summary.firmware << ", stamp " << summary.stamp << ", digest "
        << summary.digest << '\n'
        << "Plan: " << summary.bytes << " bytes in " << summary.blocks << " blocks, 12 steps"
        << std::endl;
}

void WriteOutcomeLines(std::ostream& out, std::ostream& err, const OutcomeReport& report) {
    switch (report.result) {
        case UpdateOutcome::Result::Completed:
            out << report.text << std::endl;
            break;
        case UpdateOutcome::Result::Failed:
            err << "Error: " << report.text << std::endl;
            if (!report.hint.empty()) {
                err << report.hint << std::endl;
            }
            break;
        case UpdateOutcome::Result::Aborted:
            err << report.text << std::endl;
            break;
    }
    if (report.traceIncomplete) {
        err << "The trace file is incomplete: it could not be written whole." << std::endl;
    }
}

}  // namespace ferd::cli
