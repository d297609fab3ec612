// The lines that the plain and the terminal output share: the summary before an update and the
// outcome after it.
#pragma once

#include <iosfwd>

#include "cli/outcome_report.h"
#include "cli/progress_reporter.h"

namespace ferd::cli {

// Ports, firmware and the plan's size, one per line.
void WriteSummaryLines(std::ostream& out, const RunSummary& summary);
// The outcome's text (on out when completed, else on err), the hint after a failure, and a word
// on an incomplete trace.
void WriteOutcomeLines(std::ostream& out, std::ostream& err, const OutcomeReport& report);

}  // namespace ferd::cli
