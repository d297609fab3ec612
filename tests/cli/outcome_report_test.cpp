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

// An update the session would not start: exit status, name for scripts, the lines on stderr.
TEST(OutcomeReport, EveryRefusalHasItsExitStatusNameAndLines) {
    struct Case {
        SessionRefusal refusal;
        ExitCode exit;
        const char* error;
        const char* text;
        bool hint;
    };
    const CDeviceLock noFolder = CDeviceLock::Acquire({}, {"alsa", "", "hw:1,0,0"});
    const Case cases[] = {
        {{SessionRefusalKind::DeviceInUse, "The MIDI device x:in is in use by another updater.", "",
          std::nullopt},
         ExitCode::PortNotOpened,
         "device-in-use",
         "The MIDI device x:in is in use by another updater.",
         false},
        {LockRefusal(noFolder), ExitCode::PortNotOpened, "device-lock",
         "Can't lock the MIDI device hw:1,0,0 for this update: the lock folder "
         "($XDG_RUNTIME_DIR/ferdupdator) is missing or not private to this user.",
         false},
        {OpenRefusal(ErrorId::CantOpenMidiOut, MidiOpenFailure::NoServer), ExitCode::PortNotOpened,
         "cant-open-midi-out", "Can't open MIDI Out device.\nNo JACK server runs.", true},
        {OpenRefusal(ErrorId::CantOpenMidiIn, MidiOpenFailure::NoSuchPort), ExitCode::PortNotOpened,
         "cant-open-midi-in",
         "Can't open MIDI In device.\nThe port is not there (any more): is the device plugged "
         "in and powered?",
         true},
        {StartRefusal(SessionRefusalKind::CantStartDispatcher), ExitCode::Failed, "cant-start",
         "Can't start the reply dispatcher.", false},
        {StartRefusal(SessionRefusalKind::CantStartUpdate), ExitCode::Failed, "cant-start",
         "Can't start the update.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const OutcomeReport report = ReportRefusal(c.refusal);
        EXPECT_EQ(report.result, UpdateOutcome::Result::Failed);
        EXPECT_EQ(report.exit, c.exit);
        EXPECT_EQ(report.error, c.error);
        EXPECT_EQ(report.text, c.text);
        EXPECT_EQ(!report.hint.empty(), c.hint) << report.hint;
    }
}

TEST(OutcomeReport, HelpListsEveryExitStatus) {
    const std::string help = ExitCodeHelp();
    for (const int code : {0, 1, 2, 3, 4, 5, 6, 7, 130}) {
        EXPECT_NE(help.find("\n  " + std::to_string(code) + " "), std::string::npos) << code;
    }
}

}  // namespace
}  // namespace ferd::cli
