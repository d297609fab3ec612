// FerdUpdator(1) against the window's command line: its options, and every example of the page
// read by its parser.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <set>

#include "tests/packaging/scd_page.h"
#include "ui/qt/command_line.h"

namespace ferd {
namespace {

using Names = std::set<std::string>;

// The page is read anew for each test, while the fixture is built, and SetUp ends a test early if
// nothing was read, because an unreadable file shows itself only as an empty page. One test
// compares option names as two sets, so a name missing on either side fails it. The other splits
// the page's example commands as a shell would and hands them to the real parser.
class WindowManPage : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(page.Empty()) << FERD_MAN_DIR "/FerdUpdator.1.scd"; }
    test::CScdPage page{FERD_MAN_DIR "/FerdUpdator.1.scd"};
};

TEST_F(WindowManPage, OptionsAreTheProgramsOptions) {
    Names documented;
    for (const test::ScdTerm& term : page.Terms("OPTIONS")) {
        for (const std::string& word : test::BoldWords(term.head)) {
            if (word.starts_with('-')) {
                documented.insert(word);
            }
        }
    }
    // The window's own, and those that the parser's help option brings.
    Names program = {"-h", "--help", "--help-all"};
    for (const QCommandLineOption& option : MakeWindowOptions().All()) {
        for (const QString& name : option.names()) {
            // Qt keeps option names without dashes, so they are put back by length: a name o
            // becomes -o, a name output becomes --output.
            program.insert((name.size() == 1 ? "-" : "--") + name.toStdString());
        }
    }
    EXPECT_EQ(documented, program);
}

TEST_F(WindowManPage, EveryExampleIsReadByTheProgram) {
    int examples = 0;
    for (const std::string& command : page.ExampleCommands()) {
        const std::vector<std::string> words = test::ShellWords(command);
        if (words.empty() || words.front() != "FerdUpdator") {
            continue;
        }
        ++examples;
        QStringList arguments;
        for (const std::string& word : words) {
            arguments << QString::fromStdString(word);
        }
        QCommandLineParser parser;
        SetUpWindowParser(parser, MakeWindowOptions());
        EXPECT_TRUE(parser.parse(arguments)) << command << ": " << parser.errorText().toStdString();
    }
    // Commands of other programs are skipped above, so this bound keeps the test from passing with
    // nothing parsed.
    EXPECT_GE(examples, 2);
}

}  // namespace
}  // namespace ferd
