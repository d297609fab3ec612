// A late call is interrupted until it returns; one in time runs undisturbed.
#include "midi/interrupting_call.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace ferd {
namespace {

using namespace std::chrono_literals;

TEST(InterruptingCall, ALateWaitIsCutShortAndOneInTimeIsNot) {
    struct Case {
        const char* name;
        // With 0 no writer is started, and the open write end keeps read from seeing an end of
        // file.
        std::chrono::milliseconds writerAfter;  // when the awaited byte comes; 0: never
        std::chrono::milliseconds limit;
        bool interrupted;
    };
    const Case cases[] = {
        {"a wait that never ends", 0ms, 50ms, true},
        {"a wait that ends in time", 20ms, 60s, false},
        {"no time at all", 0ms, 0ms, true},
    };
    // With a limit of 0 an interruption can come before read has blocked and then ends nothing, so
    // a single one would not do.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::thread writer;
        if (c.writerAfter > 0ms) {
            writer = std::thread([&] {
                std::this_thread::sleep_for(c.writerAfter);
                const char byte = 1;
                EXPECT_EQ(write(fds[1], &byte, 1), 1);
            });
        }
        ssize_t got = 0;
        int error = 0;
        RunInterrupting(
            [&] {
                char byte = 0;
                got = read(fds[0], &byte, 1);  // blocks: the pipe is empty
                // Saved at once, before a later call can overwrite errno. After a successful read
                // it may be stale, so the check below looks at got first.
                error = errno;
            },
            c.limit);
        // The writer uses fds and c by reference, so it must end before the pipe is closed.
        if (writer.joinable()) {
            writer.join();
        }
        EXPECT_EQ(got == -1 && error == EINTR, c.interrupted);
        EXPECT_EQ(got == 1, !c.interrupted);
        close(fds[0]);
        close(fds[1]);
    }
}

}  // namespace
}  // namespace ferd
