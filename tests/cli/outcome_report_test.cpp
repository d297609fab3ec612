// The exit status, the last line's text, the name and the hint of every outcome, all from the
// failure's cause.
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>

#include "cli/outcome_report.h"
#include "engine/failure_causes.h"

namespace ferd::cli {
namespace {

// Checks how the end of an update, or its failure to begin, turns into what a command-line run
// reports. Each test builds a failure, outcome or refusal by hand, hands it to ReportOutcome,
// ReportRefusal or ReportEarlyFailure, and compares the fields of the returned OutcomeReport; no
// update is run. Phase and cause together pick a failure's text and name, while the flash flags
// decide what an aborted run says. Texts and names are spelled out as literals, so a changed
// wording fails here. The tests share no state.
TEST(OutcomeReport, EachCauseHasItsTextStatusAndName) {
    struct Case {
        // Fields a row leaves out keep their defaults. Row and address show up only in the Verify
        // text, which ends in "row 11 at 0x443000"; the row given for Erase or Write changes
        // nothing expected here.
        UpdateFailure failure;
        // For a time-out the text depends on the phase: Identify and Begin give (1), Write gives
        // (2), BootStamp and Erase give (3), and Finish has the transfer error's text.
        const char* text;
        // In this table the status goes with the cause alone: all six time-outs exit with TimeOut,
        // whatever their phase.
        ExitCode exit;
        // Finer than the status, so a script can tell apart failures that share one:
        // "erase-refused" and "block-refused" both exit with TransferError. It also labels the
        // case when a check fails.
        const char* name;
    };
    const Case cases[] = {
        {{.phase = Phase::Identify, .cause = Cause::SendFailed},
         "Can't open MIDI Out device.",
         ExitCode::PortNotOpened,
         "cant-open-midi-out"},
        {{.phase = Phase::Identify, .cause = Cause::CantOpenIn},
         "Can't open MIDI In device.",
         ExitCode::PortNotOpened,
         "cant-open-midi-in"},
        {{.phase = Phase::Identify, .cause = Cause::TimedOut},
         "Time out error(1)",
         ExitCode::TimeOut,
         "timeout-identity"},
        {{.phase = Phase::Begin, .cause = Cause::TimedOut},
         "Time out error(1)",
         ExitCode::TimeOut,
         "timeout-begin"},
        {{.phase = Phase::BootStamp, .cause = Cause::TimedOut},
         "Time out error(3)",
         ExitCode::TimeOut,
         "timeout-boot-stamp"},
        {{.phase = Phase::Erase, .cause = Cause::TimedOut, .row = 2},
         "Time out error(3)",
         ExitCode::TimeOut,
         "timeout-erase"},
        {{.phase = Phase::Write, .cause = Cause::TimedOut, .row = 3},
         "Time out error(2)",
         ExitCode::TimeOut,
         "timeout-block"},
        // The finish went unanswered: a time-out, told with the text the window shows.
        {{.phase = Phase::Finish, .cause = Cause::TimedOut},
         "Transfer error occurred.",
         ExitCode::TimeOut,
         "timeout-finish"},
        {{.phase = Phase::Identify, .cause = Cause::WrongDevice},
         "Illegal device connected.",
         ExitCode::DeviceRefused,
         "illegal-device"},
        {{.phase = Phase::Begin, .cause = Cause::NotUpdateMode},
         "Please set the Version update mode.",
         ExitCode::DeviceRefused,
         "not-update-mode"},
        {{.phase = Phase::Begin, .cause = Cause::DeviceError},
         "Transfer error occurred.",
         ExitCode::TransferError,
         "begin-refused"},
        {{.phase = Phase::Erase, .cause = Cause::DeviceError, .row = 4},
         "Transfer error occurred.",
         ExitCode::TransferError,
         "erase-refused"},
        {{.phase = Phase::Write, .cause = Cause::DeviceError, .row = 5},
         "Transfer error occurred.",
         ExitCode::TransferError,
         "block-refused"},
        {{.phase = Phase::BootStamp, .cause = Cause::Unreadable},
         "Can't read the flash memory of the device.",
         ExitCode::TransferError,
         "boot-stamp-unreadable"},
        {{.phase = Phase::Verify, .cause = Cause::Unverified, .row = 11, .address = 0x443000},
         "The device's flash could not be verified: row 11 at 0x443000.",
         ExitCode::TransferError,
         "flash-unverified"},
        {{.phase = Phase::Write, .cause = Cause::Disconnected, .row = 3},
         "The MIDI device was disconnected.",
         ExitCode::Disconnected,
         "disconnected"},
        {{.phase = Phase::Write, .cause = Cause::Stranger, .row = 3},
         "Another program connected to the device's MIDI ports; the update was stopped.",
         ExitCode::Failed,
         "stranger-connected"},
        {{.phase = Phase::Identify, .cause = Cause::CantStart},
         "Can't start the update.",
         ExitCode::Failed,
         "cant-start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OutcomeReport report = ReportOutcome(UpdateOutcome::Failed(c.failure));
        EXPECT_EQ(report.result, UpdateOutcome::Result::Failed);
        EXPECT_EQ(report.text, c.text);
        EXPECT_EQ(report.exit, c.exit);
        EXPECT_EQ(report.error, c.name);
        // Only its presence is checked here; the wording is covered by HintsFollowTheFlashState.
        EXPECT_FALSE(report.hint.empty());
    }
}

TEST(OutcomeReport, HintsFollowTheFlashState) {
    // The row is fixed because these checks vary only the phase and the cause.
    const auto hint = [](Phase phase, Cause cause) {
        return FailureHint({.phase = phase, .cause = cause, .row = 5});
    };
    const std::string incomplete = "The device's flash is incomplete.";
    // After the first erase, every failure but the unanswered finish says the flash is incomplete.
    for (const auto& [phase, cause] :
         {std::pair{Phase::Erase, Cause::TimedOut}, std::pair{Phase::Write, Cause::DeviceError},
          std::pair{Phase::Write, Cause::Disconnected},
          std::pair{Phase::Verify, Cause::Unverified}}) {
        // rfind with start position 0 can match only at index 0, so this means "starts with"; the
        // advice after that first sentence is free to change.
        EXPECT_EQ(hint(phase, cause).rfind(incomplete, 0), 0u) << PhaseName(phase);
    }
    EXPECT_NE(hint(Phase::Finish, Cause::TimedOut).find("only the finish request went unanswered"),
              std::string::npos);
    // The same cause during Write gives the incomplete-flash hint above. Begin comes before the
    // first erase, so here the phase, not the cause, decides.
    EXPECT_EQ(hint(Phase::Begin, Cause::Disconnected).rfind("Nothing was written", 0), 0u);
    // A refused device is named by its code.
    const std::string refused = FailureHint(
        {.phase = Phase::Identify, .cause = Cause::WrongDevice, .deviceCode = 0x12345678});
    // The code is written as four hex bytes, highest first: 0x12345678 becomes "12 34 56 78".
    EXPECT_NE(refused.find("12 34 56 78"), std::string::npos);
}

TEST(OutcomeReport, CompletedAndAborted) {
    const OutcomeReport completed = ReportOutcome(UpdateOutcome::Completed());
    EXPECT_EQ(completed.exit, ExitCode::Completed);
    EXPECT_EQ(completed.text, "Version update completed.");
    // The name is for failures only: it stays empty for a completed update and, below, for an
    // aborted one.
    EXPECT_EQ(completed.error, "");
    // Aborted before the first erase the device is as it was; after it, the flash is incomplete
    // and the report says so, as every failure after the first erase does; once the finish went
    // out, nobody knows whether the device finished.
    struct Case {
        const char* name;
        bool erased;
        bool finishSent;
        // Expected values, never both true: once the finish was sent, "unknown" replaces
        // "incomplete" even though the flash was changed.
        bool incomplete;
        bool unknown;
        // A view does not own its text, so what it points to has to outlive the loop below.
        std::string_view hint;
    };
    const Case cases[] = {
        {"before the first erase", false, false, false, false, ""},
        {"after the first erase", true, false, true, false, IncompleteFlashHint()},
        {"after the finish went out", true, true, false, true, UnansweredFinishHint()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateOutcome outcome = UpdateOutcome::Aborted();
        // Aborted() takes no arguments, so the state the abort left behind is set on the outcome
        // afterwards.
        outcome.flashChanged = c.erased;
        outcome.finishSent = c.finishSent;
        const OutcomeReport aborted = ReportOutcome(outcome);
        EXPECT_EQ(aborted.exit, ExitCode::Aborted);
        // The number is pinned as well as the enumerator, since the calling shell sees only the
        // number; the check above would still pass if the enumerator's value changed.
        EXPECT_EQ(static_cast<int>(aborted.exit), 130);
        EXPECT_EQ(aborted.text, "Update aborted.");
        EXPECT_EQ(aborted.error, "");
        EXPECT_EQ(aborted.flashIncomplete, c.incomplete);
        EXPECT_EQ(aborted.flashUnknown, c.unknown);
        EXPECT_EQ(aborted.hint, c.hint);
    }
    UpdateOutcome completed2 = UpdateOutcome::Completed();
    // A changed flash alone does not make it incomplete; the result counts too.
    completed2.flashChanged = true;
    EXPECT_FALSE(ReportOutcome(completed2).flashIncomplete) << "a completed update is whole";
}

// An update the session would not start: exit status, name for scripts, the lines on stderr, and
// always what to do next.
TEST(OutcomeReport, EveryRefusalHasItsExitStatusNameAndLines) {
    struct Case {
        SessionRefusal refusal;
        ExitCode exit;
        const char* error;
        // An owned string, because the lock case builds its text at run time from the effective
        // user id and so holds for whichever user runs the test.
        std::string text;
    };
    // With an empty first argument no lock folder is found, so this lock is refused; LockRefusal
    // turns it into the text expected below, which names the device hw:1,0,0.
    const CDeviceLock noFolder = CDeviceLock::Acquire({}, {"alsa", "", "hw:1,0,0"});
    const Case cases[] = {
        {{SessionRefusalKind::DeviceInUse, "The MIDI device x:in is in use by another updater.", "",
          "", std::nullopt},
         ExitCode::PortNotOpened,
         "device-in-use",
         "The MIDI device x:in is in use by another updater."},
        {LockRefusal(noFolder), ExitCode::PortNotOpened, "device-lock",
         "Can't lock the MIDI device hw:1,0,0 for this update: no lock folder can be found: this "
         "user (uid " +
             std::to_string(::geteuid()) + ") has no home folder."},
        {OpenRefusal(ErrorId::CantOpenMidiOut, MidiOpenFailure::NoServer), ExitCode::PortNotOpened,
         "cant-open-midi-out", "Can't open MIDI Out device.\nNo JACK server runs."},
        {OpenRefusal(ErrorId::CantOpenMidiIn, MidiOpenFailure::NoSuchPort), ExitCode::PortNotOpened,
         "cant-open-midi-in",
         "Can't open MIDI In device.\nThe port is not there (any more): is the device plugged "
         "in and powered?"},
        {DispatcherRefusal(), ExitCode::Failed, "cant-start", "Can't start the reply dispatcher."},
        {StartRefusal(), ExitCode::Failed, "cant-start", "Can't start the update."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const OutcomeReport report = ReportRefusal(c.refusal);
        EXPECT_EQ(report.result, UpdateOutcome::Result::Failed);
        EXPECT_EQ(report.exit, c.exit);
        EXPECT_EQ(report.error, c.error);
        EXPECT_EQ(report.text, c.text);
        EXPECT_FALSE(report.hint.empty());
    }
}

// Each way a run stops before its update has one row: a name of its own (no update failure has
// it), its exit status and what to do next.
TEST(OutcomeReport, EveryEarlyFailureHasItsNameStatusAndHint) {
    // Collects the names of all pairs of phase and cause, including pairs no update would produce,
    // so that an early failure's name can't be mistaken for any of them.
    std::set<std::string> engineNames;
    // The casts rely on Finish and CantStart being the highest values of their enums, with no
    // gaps; a value added after them would be left out.
    for (int phase = 0; phase <= static_cast<int>(Phase::Finish); ++phase) {
        for (int cause = 0; cause <= static_cast<int>(Cause::CantStart); ++cause) {
            engineNames.insert(std::string(FailureName(
                {.phase = static_cast<Phase>(phase), .cause = static_cast<Cause>(cause)})));
        }
    }
    std::set<std::string> names;
    // Taken by reference, because the row's address is compared below; a copy would never match.
    for (const EarlyFailureRow& row : EarlyFailureTable()) {
        const std::string name(SessionRefusalName(row.kind));
        SCOPED_TRACE(name);
        // Comparing addresses also catches a kind listed twice: the lookup returns one row, so the
        // other fails.
        EXPECT_EQ(DescribeEarly(row.kind), &row);
        EXPECT_TRUE(names.insert(name).second) << "the name is taken";
        EXPECT_EQ(engineNames.count(name), 0u) << "an update failure's name";
        EXPECT_FALSE(row.hint.empty());
        // "text" is a filler; only the name, status and hint have to come from the row.
        const OutcomeReport report = ReportEarlyFailure(row.kind, "text");
        EXPECT_EQ(report.error, name);
        EXPECT_EQ(report.exit, row.exit);
        EXPECT_EQ(report.hint, row.hint);
    }
    // The loop compares each report with its own row, so a wrong status in the table would pass
    // there; these two are therefore pinned by value.
    EXPECT_EQ(DescribeEarly(SessionRefusalKind::Usage)->exit, ExitCode::Usage);
    EXPECT_EQ(DescribeEarly(SessionRefusalKind::PortNotChosen)->exit, ExitCode::PortNotOpened);
    // The kinds that stand for an update failure take its status and hint.
    EXPECT_EQ(DescribeEarly(SessionRefusalKind::CantOpenMidiOut), nullptr);
}

TEST(OutcomeReport, HelpListsEveryExitStatus) {
    const std::string help = ExitCodeHelp();
    for (const int code : {0, 1, 2, 3, 4, 5, 6, 7, 130}) {
        // The line break, indent and trailing space make the whole number match at a line's start:
        // without them, 1 would be found inside 130.
        EXPECT_NE(help.find("\n  " + std::to_string(code) + " "), std::string::npos) << code;
    }
}

}  // namespace
}  // namespace ferd::cli
