// The exit status and the last line's text of every outcome.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "cli/outcome_report.h"

namespace ferd::cli {
namespace {

TEST(OutcomeReport, EveryErrorHasItsExitStatus) {
    const std::pair<ErrorId, ExitCode> cases[] = {
        {ErrorId::CantOpenMidiOut, ExitCode::PortNotOpened},
        {ErrorId::CantOpenMidiIn, ExitCode::PortNotOpened},
        {ErrorId::TimeOutError1, ExitCode::TimeOut},
        {ErrorId::TimeOutError2, ExitCode::TimeOut},
        {ErrorId::TimeOutError3, ExitCode::TimeOut},
        {ErrorId::IllegalDevice, ExitCode::DeviceRefused},
        {ErrorId::SetUpdateMode, ExitCode::DeviceRefused},
        {ErrorId::TransferError, ExitCode::TransferError},
        {ErrorId::BootStampUnreadable, ExitCode::TransferError},
        {ErrorId::CantStartUpdate, ExitCode::Failed},
        {ErrorId::DeviceDisconnected, ExitCode::Disconnected},
    };
    for (const ErrorId id : kAllErrorIds) {
        EXPECT_TRUE(std::any_of(std::begin(cases), std::end(cases),
                                [id](const auto& c) { return c.first == id; }))
            << "no expected exit status for " << LoadString(id);
    }
    for (const auto& [error, code] : cases) {
        SCOPED_TRACE(LoadString(error));
        UpdateFailure failure{};
        failure.error = error;
        failure.phase = Phase::Write;
        failure.row = 4;
        const OutcomeReport report = ReportOutcome(UpdateOutcome::Failed(failure));
        EXPECT_EQ(report.exit, code);
        EXPECT_EQ(report.result, UpdateOutcome::Result::Failed);
        EXPECT_EQ(report.text, LoadString(error));
        EXPECT_EQ(report.error, FailureName(failure));
    }
}

TEST(OutcomeReport, CompletedAndAborted) {
    const OutcomeReport completed = ReportOutcome(UpdateOutcome::Completed());
    EXPECT_EQ(completed.exit, ExitCode::Completed);
    EXPECT_EQ(completed.text, "Version update completed.");
    EXPECT_EQ(completed.error, "");
    const OutcomeReport aborted = ReportOutcome(UpdateOutcome::Aborted());
    EXPECT_EQ(aborted.exit, ExitCode::Aborted);
    EXPECT_EQ(static_cast<int>(aborted.exit), 130);
    EXPECT_EQ(aborted.text, "Update aborted.");
    EXPECT_EQ(aborted.error, "");
}

TEST(OutcomeReport, HelpListsEveryExitStatus) {
    const std::string help = ExitCodeHelp();
    for (const int code : {0, 1, 2, 3, 4, 5, 6, 7, 130}) {
        EXPECT_NE(help.find("\n  " + std::to_string(code) + " "), std::string::npos) << code;
    }
}

}  // namespace
}  // namespace ferd::cli
