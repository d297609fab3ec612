// ferdupdate(1) against the tables the program itself uses: its options (the parser behind
// --help), its exit statuses, the names and members its JSON lines carry, the backends --list
// names; and every example of the page is read by the program's own parser, and does not stop
// at this build's images.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "cli/command_line.h"
#include "cli/device_results.h"
#include "cli/early_failures.h"
#include "cli/exit_codes.h"
#include "cli/firmware_choice.h"
#include "cli/json_reporter.h"
#include "engine/failure_causes.h"
#include "midi/system_midi_backends.h"
#include "midi/winmm/winmm_services.h"
#include "tests/packaging/scd_page.h"

namespace ferd::cli {
namespace {

using test::BoldWords;
using test::CScdPage;
using Names = std::set<std::string>;

class FerdupdateManPage : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(page.Empty()) << FERD_MAN_DIR "/ferdupdate.1.scd"; }

    // The heads of a (sub)section's terms, each its first bold word.
    Names TermNames(std::string_view section, std::string_view subsection = {}) const {
        Names names;
        for (const test::ScdTerm& term : page.Terms(section, subsection)) {
            const auto bold = BoldWords(term.head);
            names.insert(bold.empty() ? term.head : bold.front());
        }
        return names;
    }

    CScdPage page{FERD_MAN_DIR "/ferdupdate.1.scd"};
};

// Options: the words that start with a dash among text's bold ones.
Names OptionsIn(std::string_view text) {
    Names options;
    for (const std::string& word : BoldWords(text)) {
        if (word.starts_with('-')) {
            options.insert(word);
        }
    }
    return options;
}

Names ProgramOptions() {
    Options options;
    const auto app = MakeCommandLine(options);
    Names names;
    for (const CLI::Option* option : app->get_options()) {
        for (const std::string& name : option->get_lnames()) {
            names.insert("--" + name);
        }
        for (const std::string& name : option->get_snames()) {
            names.insert("-" + name);
        }
    }
    return names;
}

// Every failure name a run can end with, and its exit status: the update's (every phase with
// every cause; a pair no row names is "failed") and those before it.
std::map<std::string, int> FailureNames() {
    std::map<std::string, std::set<int>> statuses;
    for (int phase = 0; phase <= static_cast<int>(Phase::Finish); ++phase) {
        for (int cause = 0; cause <= static_cast<int>(Cause::CantStart); ++cause) {
            const FailureDescription row =
                Describe({.phase = static_cast<Phase>(phase), .cause = static_cast<Cause>(cause)});
            statuses[std::string(row.name)].insert(static_cast<int>(row.exit));
        }
    }
    for (const EarlyFailureRow& row : EarlyFailureTable()) {
        statuses[std::string(SessionRefusalName(row.kind))].insert(static_cast<int>(row.exit));
    }
    std::map<std::string, int> names;
    for (const auto& [name, codes] : statuses) {
        EXPECT_EQ(codes.size(), 1u) << name << ": one name, one exit status";
        names[name] = *codes.begin();
    }
    return names;
}

// The members each kind of JSON line carries, nested ones too, as the reporter writes them when
// every optional member is present.
std::map<std::string, Names> JsonMembers() {
    std::ostringstream out;
    CJsonReporter reporter(out);
    RunSummary summary;
    summary.inRoute = "through the ALSA sequencer: RawMIDI is held by another program";
    summary.checked = true;
    reporter.Summary(summary);
    reporter.Identity({.inPort = "in",
                       .inAddress = "a:out",
                       .outPort = "out",
                       .outAddress = "a:in",
                       .identity = {.code = {0x6E, 0, 0, 0}, .revision = {{'1', '0', '0', '0'}}}});
    reporter.Event(PhaseEvent{Phase::Write, 3, 12});
    reporter.Event(ProgressEvent{3, 1, 2, 1, 2});
    reporter.Event(RetryEvent{Phase::Write, 3, 2, 32, RetryEvent::Reason::TimedOut, 0});
    reporter.Event(DeviceEvent{{0x6E, 0, 0, 0}, true});
    reporter.Event(BootEvent{true, {}});
    reporter.Warning("warned");
    UpdateOutcome outcome =
        UpdateOutcome::Failed({.phase = Phase::Verify, .cause = Cause::Unverified, .row = 3});
    outcome.flashChanged = true;
    outcome.verification = {.rowsVerified = 1, .rowsRewritten = 2, .bytesRead = 3};
    OutcomeReport report = ReportOutcome(outcome);
    report.traceIncomplete = true;
    reporter.Outcome(report);
    // The table that ends a run of several devices: one device failed, one skipped.
    WriteDeviceTableJson(out, 1.0,
                         {{.device = {.name = "a", .backend = "JACK", .address = "a:in"},
                           .outcome = report,
                           .seconds = 1.0,
                           .retries = 1},
                          {.device = {}, .outcome = std::nullopt, .seconds = 0, .retries = 0}});

    std::map<std::string, Names> members;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        const auto object = nlohmann::json::parse(line);
        Names& names = members[object["event"].get<std::string>()];
        const auto collect = [&names](const auto& self, const nlohmann::json& json) -> void {
            for (const auto& [key, value] : json.items()) {
                names.insert(key);
                if (value.is_object()) {
                    self(self, value);
                }
                for (const auto& element : value.is_array() ? value : nlohmann::json::array()) {
                    self(self, element);
                }
            }
        };
        collect(collect, object);
        names.erase("t");
        names.erase("event");
    }
    return members;
}

TEST_F(FerdupdateManPage, OptionsAreTheProgramsOptions) {
    Names documented;
    for (const test::ScdTerm& term : page.Terms("OPTIONS")) {
        const Names options = OptionsIn(term.head);
        documented.insert(options.begin(), options.end());
    }
    EXPECT_EQ(documented, ProgramOptions());
}

// One line per way to run it, no option nested in another's brackets (--allow-placeholder-firmware
// is no part of --firmware), and every option in one of them.
TEST_F(FerdupdateManPage, SynopsisNamesEveryOptionFlat) {
    Names named;
    for (const std::string& line : page.Lines("SYNOPSIS")) {
        int depth = 0;
        for (const char c : line) {
            depth += c == '[' ? 1 : c == ']' ? -1 : 0;
            EXPECT_LE(depth, 1) << line;
        }
        EXPECT_EQ(depth, 0) << line;
        const Names options = OptionsIn(line);
        named.insert(options.begin(), options.end());
    }
    Names program = ProgramOptions();
    program.erase("-h");  // the short form of --help
    EXPECT_EQ(named, program);
}

// Each exit status is the program's, and its paragraph names exactly the failures that end with
// it, so that a script can go from one to the other.
TEST_F(FerdupdateManPage, ExitStatusesAreTheProgramsWithTheirFailures) {
    std::map<int, Names> documented;
    for (const test::ScdTerm& term : page.Terms("EXIT STATUS")) {
        const auto bold = BoldWords(term.head);
        ASSERT_EQ(bold.size(), 1u) << term.head;
        const std::vector<std::string> words = BoldWords(term.body);
        documented[std::stoi(bold.front())] = Names(words.begin(), words.end());
    }
    std::set<int> codes;
    for (const ExitCodeRow& row : ExitCodeTable()) {
        codes.insert(static_cast<int>(row.code));
    }
    std::set<int> documentedCodes;
    for (const auto& [code, words] : documented) {
        documentedCodes.insert(code);
    }
    EXPECT_EQ(documentedCodes, codes);
    for (const auto& [name, exit] : FailureNames()) {
        for (const auto& [code, words] : documented) {
            EXPECT_EQ(words.count(name), code == exit ? 1u : 0u)
                << "*" << name << "* (exit status " << exit << ") under status " << code;
        }
    }
}

TEST_F(FerdupdateManPage, JsonEventsAndTheirMembersAreWhatTheReporterWrites) {
    std::map<std::string, Names> documented;
    for (const test::ScdTerm& term : page.Terms("JSON OUTPUT", "Events")) {
        Names& members = documented[BoldWords(term.head).at(0)];
        for (const std::string& word : BoldWords(term.body)) {
            if (word.size() > 2 && word.front() == '"' && word.back() == '"') {
                members.insert(word.substr(1, word.size() - 2));
            }
        }
    }
    EXPECT_EQ(documented, JsonMembers());
}

TEST_F(FerdupdateManPage, JsonNamesAreTheProgramsNames) {
    Names phases;
    for (int phase = 0; phase <= static_cast<int>(Phase::Finish); ++phase) {
        phases.insert(std::string(PhaseName(static_cast<Phase>(phase))));
    }
    EXPECT_EQ(TermNames("JSON OUTPUT", "Phases"), phases);

    Names results;
    for (const auto result : {UpdateOutcome::Result::Completed, UpdateOutcome::Result::Failed,
                              UpdateOutcome::Result::Aborted}) {
        results.insert(std::string(ResultName(result)));
    }
    EXPECT_EQ(TermNames("JSON OUTPUT", "Results"), results);

    Names failures;
    for (const auto& [name, exit] : FailureNames()) {
        failures.insert(name);
    }
    EXPECT_EQ(TermNames("JSON OUTPUT", "Failures"), failures);
}

// The backends --list names: those of the system's list, and Windows' (one page for both).
TEST_F(FerdupdateManPage, BackendsAreTheOnesListed) {
    Names backends{std::string(kWinMmBackend)};
    for (const auto& backend : SystemMidiBackends()) {
        backends.insert(std::string(backend->Name()));
    }
    EXPECT_EQ(TermNames("PORTS"), backends);
}

// The examples of every page that run ferdupdate (ferd-devsim's page has one too).
TEST_F(FerdupdateManPage, EveryExampleIsReadByTheProgram) {
    std::vector<std::string> commands;
    for (const char* other : {"ferdupdate", "ferd-devsim", "FerdUpdator"}) {
        const auto more =
            CScdPage(std::string(FERD_MAN_DIR "/") + other + ".1.scd").ExampleCommands();
        commands.insert(commands.end(), more.begin(), more.end());
    }
    int examples = 0;
    for (const std::string& command : commands) {
        std::vector<std::string> words = test::ShellWords(command);
        if (words.empty() || words.front() != "ferdupdate") {
            continue;
        }
        ++examples;
        std::vector<const char*> argv;
        for (const std::string& word : words) {
            argv.push_back(word.c_str());
        }
        std::ostringstream out;
        std::ostringstream err;
        const auto read = ReadCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
        ASSERT_TRUE(std::holds_alternative<Options>(read)) << command << "\n" << err.str();
        // An update with the built-in images must not be refused for them (a build with
        // placeholders refuses them without --allow-placeholder-firmware); a folder of the
        // user's own is not at hand here.
        const Options& options = std::get<Options>(read);
        if (!options.list && !options.version && !options.identify && !options.firmware) {
            EXPECT_FALSE(std::holds_alternative<SessionRefusal>(ChooseFirmware(options)))
                << command;
        }
    }
    EXPECT_GE(examples, 5);
}

}  // namespace
}  // namespace ferd::cli
