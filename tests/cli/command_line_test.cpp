// Reading ferdupdate's arguments: what runs, what ends at once, and how arguments that cannot be
// read are told (with what to do, and as JSON when --json was given).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/early_failures.h"

namespace ferd::cli {
namespace {

struct Read {
    std::variant<Options, ExitCode> result;
    std::string out, err;
};

Read ReadArgs(std::vector<std::string> args) {
    // Where the program lies shows nowhere: --help reads the same on every system.
    args.insert(args.begin(), "C:\\Program Files\\FerdUpdator\\ferdupdate.exe");
    std::vector<const char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    auto result = ReadCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
    return {std::move(result), out.str(), err.str()};
}

TEST(CommandLine, ReadsTheOptionsOrEndsWithItsExitStatus) {
    struct Case {
        std::vector<std::string> args;
        std::optional<ExitCode> ends;  // nothing: the run goes on
        const char* out;               // in its standard output
        const char* err;               // in its standard error
    };
    const std::string usageHint(DescribeEarly(SessionRefusalKind::Usage)->hint);
    const Case cases[] = {
        {{"--in", "USB Audio Device (2)", "--out", "hw:1,0,0", "--verify"}, std::nullopt, "", ""},
        {{"--help"}, ExitCode::Completed, "--allow-placeholder-firmware", ""},
        {{"--help"}, ExitCode::Completed, "  130  aborted by Ctrl-C", ""},
        {{"--help"}, ExitCode::Completed, "\nUsage: ferdupdate [OPTIONS]\n", ""},
        {{"--in"}, ExitCode::Usage, "", "--in"},
        {{"--in"}, ExitCode::Usage, "", usageHint.c_str()},
        {{"--no-such-flag"}, ExitCode::Usage, "", "--no-such-flag"},
        {{"--list", "surplus"}, ExitCode::Usage, "", usageHint.c_str()},
        // Every failure's first line begins alike, whatever the mode.
        {{"--no-such-flag"}, ExitCode::Usage, "", "Error: "},
        // "--" ends the options; nothing may follow it, since there are no other arguments.
        {{"--", "--list"},
         ExitCode::Usage,
         "",
         "\"--list\" comes after \"--\", which ends the options"},
        {{"--quiet", "--json"}, ExitCode::Usage, "", "--json"},
        {{"--identify", "--firmware", "fw"}, ExitCode::Usage, "", "--identify"},
        {{"--identify", "--list"}, ExitCode::Usage, "", "--list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Read read = ReadArgs(c.args);
        if (c.ends) {
            ASSERT_TRUE(std::holds_alternative<ExitCode>(read.result));
            EXPECT_EQ(std::get<ExitCode>(read.result), *c.ends);
        } else {
            ASSERT_TRUE(std::holds_alternative<Options>(read.result)) << read.err;
            const Options& options = std::get<Options>(read.result);
            EXPECT_EQ(options.in, "USB Audio Device (2)");
            EXPECT_EQ(options.out, "hw:1,0,0");
            EXPECT_TRUE(options.verify);
        }
        EXPECT_NE(read.out.find(c.out), std::string::npos) << read.out;
        EXPECT_NE(read.err.find(c.err), std::string::npos) << read.err;
    }
}

// --help names the requests to stop that the system it runs on has: Windows has no SIGHUP.
TEST(CommandLine, HelpNamesTheStopRequestsOfThisSystem) {
    const Read read = ReadArgs({"--help"});
#ifdef _WIN32
    EXPECT_NE(read.out.find("  130  aborted by Ctrl-C, Ctrl-Break or closing the console\n"),
              std::string::npos)
        << read.out;
    EXPECT_EQ(read.out.find("SIG"), std::string::npos) << read.out;
#else
    EXPECT_NE(read.out.find("  130  aborted by Ctrl-C, SIGTERM, SIGHUP or SIGQUIT\n"),
              std::string::npos)
        << read.out;
#endif
}

// A script that asked for JSON gets the failure as JSON as well: the error with what to do, then
// the outcome, as for every other failure.
TEST(CommandLine, ArgumentsThatCannotBeReadWithJsonAreAnErrorAndAnOutcome) {
    for (const auto& args : {std::vector<std::string>{"--json", "--in"},
                             std::vector<std::string>{"--no-such-flag", "--json"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const Read read = ReadArgs(args);
        EXPECT_EQ(std::get<ExitCode>(read.result), ExitCode::Usage);
        std::istringstream lines(read.out);
        std::vector<nlohmann::json> objects;
        for (std::string line; std::getline(lines, line);) {
            objects.push_back(nlohmann::json::parse(line));
        }
        ASSERT_EQ(objects.size(), 2u) << read.out;
        EXPECT_EQ(objects[0]["event"], "error");
        EXPECT_EQ(objects[0]["error"], "usage");
        EXPECT_EQ(objects[0]["hint"], DescribeEarly(SessionRefusalKind::Usage)->hint);
        EXPECT_EQ(objects[1]["event"], "outcome");
        EXPECT_EQ(objects[1]["result"], "failed");
        EXPECT_EQ(objects[1]["exit"], 2);
        EXPECT_EQ(objects[1]["error"], "usage");
    }
    EXPECT_EQ(ReadArgs({"--no-such-flag"}).out, "") << "no JSON unless asked for";
}

TEST(CommandLine, DoubleDashEndsTheOptions) {
    const Read alone = ReadArgs({"--in", "0", "--out", "0", "--"});
    ASSERT_TRUE(std::holds_alternative<Options>(alone.result)) << alone.err;
    EXPECT_EQ(std::get<Options>(alone.result).in, "0");
    // --json after "--" is not an option, so the failure is not told as JSON.
    const Read after = ReadArgs({"--", "--json"});
    EXPECT_EQ(std::get<ExitCode>(after.result), ExitCode::Usage);
    EXPECT_EQ(after.out, "");
}

}  // namespace
}  // namespace ferd::cli
