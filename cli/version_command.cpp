#include "cli/version_command.h"

#include <ostream>

#include "cli/firmware_choice.h"
#include "cli/outcome_report.h"
#include "cli/report_lines.h"
#include "firmware/version_text.h"

namespace ferd::cli {

ExitCode PrintVersion(const Options& options, std::ostream& stdOut, std::ostream& stdErr) {
    auto loaded = LoadFirmware(options);
    if (const auto* refusal = std::get_if<SessionRefusal>(&loaded)) {
        const OutcomeReport report = ReportRefusal(*refusal);
        stdErr << ErrorLine(report.text) << '\n' << report.hint << std::endl;
        return report.exit;
    }
    stdOut << VersionText("ferdupdate", *std::get<std::shared_ptr<const CFirmwareSet>>(loaded))
           << std::flush;
    return ExitCode::Completed;
}

}  // namespace ferd::cli
