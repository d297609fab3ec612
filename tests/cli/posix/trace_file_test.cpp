// The --trace file: a new private file, an existing one only with --trace-overwrite, never a
// link, a folder, a device or a file among the firmware images; each refusal says why and what to
// do, and the check before the ports agrees with the opening. Then the lines written to it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/trace_file.h"
#include "cli/trace_writer.h"
#include "tests/cli/trace_file_cases.h"

namespace ferd::cli {
namespace {

namespace fs = std::filesystem;

// A scratch folder that is the working folder while the test runs, so that paths are given as a
// user types them: "fw/129.bin".
class TraceFileTest : public ::testing::Test {
protected:
    TraceFileTest() : m_Previous(fs::current_path()) {
        std::string pattern = (fs::temp_directory_path() / "ferd-trace-XXXXXX").string();
        m_Scratch = ::mkdtemp(pattern.data());
        fs::current_path(m_Scratch);
        fs::create_directory("fw");
        std::ofstream("fw/129.bin") << "firmware";
        std::ofstream("old.trace") << "kept";
    }
    ~TraceFileTest() override {
        fs::current_path(m_Previous);
        fs::remove_all(m_Scratch);
    }

private:
    fs::path m_Previous;
    fs::path m_Scratch;
};

TEST_F(TraceFileTest, EachUnsafeOrUnclearPathIsRefusedWithWhyAndWhatToDo) {
    // Links, FIFOs and devices as only POSIX systems make them, beside the cases of every system.
    std::vector<TraceFileCase> cases = PortableTraceFileCases();
    const std::vector<TraceFileCase> posixCases = {
        {"a new file in the firmware folder, reached through a link",
         [] { fs::create_directory_symlink("fw", "images"); },
         Request("images/new.trace", false, "fw"),
         "--trace images/new.trace: it is inside the firmware folder fw; choose a file "
         "elsewhere."},
        {"a link to a file, even with --trace-overwrite",
         [] { fs::create_symlink("fw/129.bin", "link.trace"); }, Request("link.trace", true),
         "--trace link.trace: it is a link, which is never followed; choose a new name."},
        {"a dangling link", [] { fs::create_symlink("made-through-link", "dangling.trace"); },
         Request("dangling.trace"),
         "--trace dangling.trace: it is a link, which is never followed; choose a new name."},
        {"a FIFO, with --trace-overwrite", [] { ASSERT_EQ(::mkfifo("pipe.trace", 0600), 0); },
         Request("pipe.trace", true),
         "--trace pipe.trace: it is not a regular file; choose a new name."},
        {"a device", [] {}, Request("/dev/full", true),
         "--trace /dev/full: it is not a regular file; choose a new name."},
    };
    cases.insert(cases.end(), posixCases.begin(), posixCases.end());
    for (const TraceFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp();
        std::vector<fs::path> entries;
        for (const auto& entry : fs::recursive_directory_iterator(".")) {
            entries.push_back(entry.path());
        }

        const auto checked = CheckTraceFile(c.request);
        const auto* checkRefusal = std::get_if<TraceFileRefusal>(&checked);
        EXPECT_EQ(checkRefusal != nullptr ? checkRefusal->message : "", c.refusal);
        std::vector<fs::path> after;
        for (const auto& entry : fs::recursive_directory_iterator(".")) {
            after.push_back(entry.path());
        }
        EXPECT_EQ(after, entries) << "the check makes nothing";

        auto opened = OpenTraceFile(c.request);
        if (!c.refusal.empty()) {
            ASSERT_TRUE(std::holds_alternative<TraceFileRefusal>(opened));
            EXPECT_EQ(std::get<TraceFileRefusal>(opened).message, c.refusal);
            EXPECT_EQ(Contents("fw/129.bin"), "firmware");
            EXPECT_FALSE(fs::exists("made-through-link"));
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<CUniqueFd>(opened))
            << std::get<TraceFileRefusal>(opened).message;
        EXPECT_EQ(fs::file_size(c.request.path), 0u) << "new, or emptied";
        ASSERT_EQ(::write(std::get<CUniqueFd>(opened).Get(), "x\n", 2), 2);
        EXPECT_EQ(Contents(c.request.path), "x\n");
    }
}

TEST_F(TraceFileTest, ANewTraceIsPrivateAndNeverTakesTheNameOfOneMadeMeanwhile) {
    const mode_t previous = ::umask(0);  // the file's own mode, whatever the user's umask
    auto opened = OpenTraceFile(Request("new.trace"));
    ::umask(previous);
    ASSERT_TRUE(std::holds_alternative<CUniqueFd>(opened));
    struct stat info {};
    ASSERT_EQ(::stat("new.trace", &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // Checked before the ports, opened after: a file that appeared in between is not emptied.
    ASSERT_TRUE(std::holds_alternative<std::monostate>(CheckTraceFile(Request("late.trace"))));
    std::ofstream("late.trace") << "someone else's";
    auto late = OpenTraceFile(Request("late.trace"));
    ASSERT_TRUE(std::holds_alternative<TraceFileRefusal>(late));
    EXPECT_EQ(Contents("late.trace"), "someone else's");
}

TEST_F(TraceFileTest, TheWriterPutsBothDirectionsInHexAndTellsAFailureOnce) {
    {
        auto opened = OpenTraceFile(Request("both.trace"));
        ASSERT_TRUE(std::holds_alternative<CUniqueFd>(opened));
        CTraceWriter trace(std::get<CUniqueFd>(std::move(opened)));
        const std::uint8_t out[] = {0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
        const std::uint8_t in[] = {0xF0, 0x52, 0x00, 0x6E, 0x00, 0x0B, 0xF7};
        trace.Sent(out, true);
        trace.Received(in);
        trace.Sent(out, false);
        EXPECT_FALSE(trace.Failed());
    }
    std::ifstream file("both.trace");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line.substr(line.find(' ', line.find_first_not_of(' '))));
    }
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], " OUT 6 F0 7E 00 06 01 F7");
    EXPECT_EQ(lines[1], " IN  7 F0 52 00 6E 00 0B F7");
    EXPECT_EQ(lines[2], " OUT 6 F0 7E 00 06 01 F7 (send failed)");

    // A full disk: told once, and every later message is still tried.
    CTraceWriter full(CUniqueFd(::open("/dev/full", O_WRONLY | O_CLOEXEC)));
    int told = 0;
    full.SetFailureHandler([&told] { ++told; });
    const std::uint8_t message[] = {0xF0, 0xF7};
    full.Sent(message, true);
    full.Received(message);
    EXPECT_TRUE(full.Failed());
    EXPECT_EQ(told, 1);
}

}  // namespace
}  // namespace ferd::cli
