// The --trace file on Windows: the same refusals as on Linux, a hard link to a firmware image never
// emptied, and a file that appeared after the check never taken over.
#include <gtest/gtest.h>
#include <io.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

#include "cli/trace_file.h"
#include "tests/cli/trace_file_cases.h"

namespace ferd::cli {
namespace {

namespace fs = std::filesystem;

// A scratch folder that is the working folder while the test runs.
class TraceFileWinTest : public ::testing::Test {
protected:
    TraceFileWinTest() : m_Previous(fs::current_path()) {
        m_Scratch =
            fs::temp_directory_path() /
            ("ferd-trace-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_Scratch);
        fs::create_directories(m_Scratch / "fw");
        fs::current_path(m_Scratch);
        std::ofstream("fw/129.bin") << "firmware";
        std::ofstream("old.trace") << "kept";
    }
    ~TraceFileWinTest() override {
        fs::current_path(m_Previous);
        std::error_code ignored;
        fs::remove_all(m_Scratch, ignored);
    }

private:
    fs::path m_Previous;
    fs::path m_Scratch;
};

TEST_F(TraceFileWinTest, EachUnsafePathIsRefusedByTheCheckAndByTheOpen) {
    for (const TraceFileCase& c : PortableTraceFileCases()) {
        SCOPED_TRACE(c.name);
        c.setUp();
        const auto checked = CheckTraceFile(c.request);
        const auto* checkRefusal = std::get_if<TraceFileRefusal>(&checked);
        EXPECT_EQ(checkRefusal != nullptr ? checkRefusal->message : "", c.refusal);

        auto opened = OpenTraceFile(c.request);
        if (!c.refusal.empty()) {
            ASSERT_TRUE(std::holds_alternative<TraceFileRefusal>(opened));
            EXPECT_EQ(std::get<TraceFileRefusal>(opened).message, c.refusal);
            EXPECT_EQ(Contents("fw/129.bin"), "firmware");
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<CUniqueFd>(opened))
            << std::get<TraceFileRefusal>(opened).message;
        EXPECT_EQ(fs::file_size(c.request.path), 0u) << "new, or emptied";
        ASSERT_EQ(::_write(std::get<CUniqueFd>(opened).Get(), "x\n", 2), 2);
        std::get<CUniqueFd>(opened).Reset();
        EXPECT_EQ(Contents(c.request.path), "x\n");
    }
}

TEST_F(TraceFileWinTest, WhatChangedAfterTheCheckIsNeverWrittenTo) {
    // Checked as new before the ports, opened after: a file made meanwhile is not emptied.
    ASSERT_TRUE(std::holds_alternative<std::monostate>(CheckTraceFile(Request("late.trace"))));
    std::ofstream("late.trace") << "someone else's";
    auto late = OpenTraceFile(Request("late.trace"));
    ASSERT_TRUE(std::holds_alternative<TraceFileRefusal>(late));
    EXPECT_EQ(Contents("late.trace"), "someone else's");

    // Checked as a file of one name, which then got a second one: the open looks again.
    ASSERT_TRUE(std::holds_alternative<std::monostate>(CheckTraceFile(Request("old.trace", true))));
    fs::create_hard_link("old.trace", "fw/130.bin");
    auto swapped = OpenTraceFile(Request("old.trace", true));
    ASSERT_TRUE(std::holds_alternative<TraceFileRefusal>(swapped));
    EXPECT_EQ(Contents("fw/130.bin"), "kept");
}

}  // namespace
}  // namespace ferd::cli
