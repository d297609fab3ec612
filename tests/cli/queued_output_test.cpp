// Queued output: everything reaches a reader in order; a reader that never reads or has gone
// holds up nobody who writes, and the writing thread is stopped even while it waits for one.
#include "cli/queued_output.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tests/cli/test_pipe.h"

namespace ferd::cli {
namespace {

using namespace std::chrono_literals;

// 200 lines of 100 bytes: five times the pipe's room.
std::string Lines(std::ostream& out) {
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        const std::string line = std::to_string(1000 + i) + std::string(95, 'x');
        out << line << std::endl;
        expected += line + "\n";
    }
    return expected;
}

TEST(QueuedOutput, AReaderGetsEverythingInOrder) {
    CTestPipe pipe;
    std::string expected;
    std::string got;
    {
        CQueuedOutput output(pipe.Writer());
        expected = Lines(output.Stream());
        // Read while the writer waits for room.
        for (int i = 0; i < 500 && got.size() < expected.size(); ++i) {
            got += pipe.ReadAvailable();
            std::this_thread::sleep_for(2ms);
        }
        EXPECT_TRUE(output.Drain(5s));
    }
    got += pipe.ReadAvailable();
    EXPECT_EQ(got, expected);
}

TEST(QueuedOutput, AReaderThatNeverReadsHoldsUpNobody) {
    CTestPipe pipe;
    {
        CQueuedOutput output(pipe.Writer());
        (void)Lines(output.Stream());  // would block at the pipe's first page if written directly
        EXPECT_FALSE(output.Drain(50ms)) << "nobody read it, so it cannot all be written";
    }  // and the writing thread is stopped while its write waits, not left blocked
}

TEST(QueuedOutput, AStopRightAfterTheFirstWriteStillEndsTheWritingThread) {
    // The stop can reach the writing thread just before its write starts to wait: it is told
    // again until it lets go.
    for (int i = 0; i < 20; ++i) {
        CTestPipe pipe;
        CQueuedOutput output(pipe.Writer());
        output.Stream() << std::string(8192, 'x') << std::flush;
    }
}

TEST(QueuedOutput, BeyondTheLimitOutputIsDropped) {
    CTestPipe pipe;
    CQueuedOutput output(pipe.Writer(), 1000);
    std::string expected = Lines(output.Stream());
    // Nobody read while it was written; now read all that was kept.
    std::string got;
    for (int i = 0; i < 500 && !output.Drain(2ms); ++i) {
        got += pipe.ReadAvailable();
    }
    ASSERT_TRUE(output.Drain(5s));
    got += pipe.ReadAvailable();
    // At most the pipe's page and the queue's 1000 bytes got through; the rest was dropped.
    EXPECT_LT(got.size(), 4096u + 1000u + 100u);
    // What got through are whole lines in the order written: a piece is dropped whole.
    std::size_t from = 0;
    for (std::size_t end = got.find('\n'); end != std::string::npos;
         end = got.find('\n', end + 1)) {
        const std::string line = got.substr(from, end + 1 - from);
        const std::size_t at = expected.find(line);
        ASSERT_NE(at, std::string::npos) << line;
        expected.erase(0, at + line.size());
        from = end + 1;
    }
    EXPECT_EQ(from, got.size()) << "a line cut short";
}

TEST(QueuedOutput, AReaderThatHasGoneEndsNothingButTheWriting) {
    const CBrokenPipeIsAnError brokenPipeIsAnError;
    CTestPipe pipe;
    pipe.CloseReader();
    {
        CQueuedOutput output(pipe.Writer());
        (void)Lines(output.Stream());
        EXPECT_FALSE(output.Drain(5s));
    }
}

}  // namespace
}  // namespace ferd::cli
