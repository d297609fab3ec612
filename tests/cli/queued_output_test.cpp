// Queued output: everything reaches a reader in order; a reader that never reads or has gone
// holds up nobody who writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <string>
#include <thread>

#include "cli/queued_output.h"

namespace ferd::cli {
namespace {

using namespace std::chrono_literals;

struct Pipe {
    std::array<int, 2> ends{-1, -1};
    Pipe() {
        EXPECT_EQ(pipe2(ends.data(), O_CLOEXEC), 0);
        (void)fcntl(ends[1], F_SETPIPE_SZ, 4096);
    }
    ~Pipe() {
        for (const int end : ends) {
            if (end >= 0) {
                close(end);
            }
        }
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    void CloseReader() {
        close(ends[0]);
        ends[0] = -1;
    }
    std::string ReadAll() {
        std::string all;
        std::array<char, 4096> chunk{};
        (void)fcntl(ends[0], F_SETFL, O_NONBLOCK);
        for (ssize_t got = 0; (got = read(ends[0], chunk.data(), chunk.size())) > 0;) {
            all.append(chunk.data(), static_cast<std::size_t>(got));
        }
        return all;
    }
};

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
    Pipe pipe;
    std::string expected;
    std::string got;
    {
        CQueuedOutput output(pipe.ends[1]);
        expected = Lines(output.Stream());
        // Read while the writer waits for room.
        for (int i = 0; i < 500 && got.size() < expected.size(); ++i) {
            got += pipe.ReadAll();
            std::this_thread::sleep_for(2ms);
        }
        EXPECT_TRUE(output.Drain(5s));
        EXPECT_EQ(output.DroppedBytes(), 0u);
    }
    got += pipe.ReadAll();
    EXPECT_EQ(got, expected);
}

TEST(QueuedOutput, AReaderThatNeverReadsHoldsUpNobody) {
    Pipe pipe;
    {
        CQueuedOutput output(pipe.ends[1]);
        (void)Lines(output.Stream());  // would block at the pipe's first page if written directly
        EXPECT_FALSE(output.Drain(50ms)) << "nobody read it, so it cannot all be written";
    }  // and the writing thread is stopped, not left blocked
}

TEST(QueuedOutput, BeyondTheLimitOutputIsDroppedAndCounted) {
    Pipe pipe;
    CQueuedOutput output(pipe.ends[1], 1000);
    (void)Lines(output.Stream());
    EXPECT_FALSE(output.Drain(50ms));
    // The pipe took its page, the queue its 1000 bytes; the rest was dropped.
    EXPECT_GT(output.DroppedBytes(), 20000u - 4096u - 1000u - 100u);
}

TEST(QueuedOutput, AReaderThatHasGoneEndsNothingButTheWriting) {
    // As ferdupdate does: a write to a closed pipe fails instead of ending the process.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    Pipe pipe;
    pipe.CloseReader();
    {
        CQueuedOutput output(pipe.ends[1]);
        (void)Lines(output.Stream());
        EXPECT_FALSE(output.Drain(5s));
        EXPECT_EQ(output.DroppedBytes(), 20000u);
    }
    std::signal(SIGPIPE, previous);
}

}  // namespace
}  // namespace ferd::cli
