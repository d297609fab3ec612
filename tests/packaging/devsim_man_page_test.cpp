// ferd-devsim(1) against the program: the options its parser prints in --help, and every example
// of the page read by that parser.
#include <gtest/gtest.h>

#include <iostream>
#include <regex>
#include <set>
#include <sstream>

#include "sim/devsim/devsim_options.h"
#include "tests/packaging/scd_page.h"

namespace ferd::devsim {
namespace {

using Names = std::set<std::string>;

// What the parser makes of words (the program's name first), and what it printed.
struct Parsed {
    ParseResult result;
    std::string printed;
};

Parsed Parse(const std::vector<std::string>& words) {
    std::vector<const char*> argv;
    for (const std::string& word : words) {
        argv.push_back(word.c_str());
    }
    std::ostringstream printed;
    std::streambuf* const out = std::cout.rdbuf(printed.rdbuf());
    std::streambuf* const err = std::cerr.rdbuf(printed.rdbuf());
    ParseResult result = ParseDevsimOptions(static_cast<int>(argv.size()), argv.data());
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    return {std::move(result), printed.str()};
}

// The option names of the parser's help: the dashed words of its option lines.
Names HelpOptions() {
    const Parsed help = Parse({"ferd-devsim", "--help"});
    EXPECT_EQ(std::get<int>(help.result), 0);
    Names options;
    const std::regex option("(^|[ ,])(--?[A-Za-z][A-Za-z0-9-]*)");
    std::istringstream lines(help.printed);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("  -")) {
            continue;  // the description, and the options' explanations
        }
        const std::string names = line.substr(0, line.find("  ", 2));
        for (auto it = std::sregex_iterator(names.begin(), names.end(), option);
             it != std::sregex_iterator(); ++it) {
            options.insert((*it)[2]);
        }
    }
    return options;
}

class DevsimManPage : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(page.Empty()) << FERD_MAN_DIR "/ferd-devsim.1.scd"; }
    test::CScdPage page{FERD_MAN_DIR "/ferd-devsim.1.scd"};
};

TEST_F(DevsimManPage, OptionsAreTheProgramsOptions) {
    Names documented;
    for (const test::ScdTerm& term : page.Terms("OPTIONS")) {
        for (const std::string& word : test::BoldWords(term.head)) {
            if (word.starts_with('-')) {
                documented.insert(word);
            }
        }
    }
    const Names program = HelpOptions();
    ASSERT_GE(program.size(), 10u);
    EXPECT_EQ(documented, program);
}

TEST_F(DevsimManPage, EveryExampleIsReadByTheProgram) {
    int examples = 0;
    for (const std::string& command : page.ExampleCommands()) {
        const std::vector<std::string> words = test::ShellWords(command);
        if (words.empty() || words.front() != "ferd-devsim") {
            continue;
        }
        ++examples;
        const Parsed parsed = Parse(words);
        EXPECT_TRUE(std::holds_alternative<DevsimOptions>(parsed.result)) << command << "\n"
                                                                          << parsed.printed;
    }
    EXPECT_GE(examples, 3);
}

}  // namespace
}  // namespace ferd::devsim
