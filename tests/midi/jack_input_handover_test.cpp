// The input's hand-over to the process thread, with a thread of the test's as the process
// thread: a sink is withdrawn only once no cycle holds it, and what arrives while a stranger is
// connected is counted. Needs no server.
#include "midi/jack/jack_input_handover.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace ferd {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

TEST(JackInputHandover, AWithdrawnSinkIsLetGoOnlyOnceTheCycleThatHoldsItHasLeft) {
    CJackInputHandover input(kMidiInPieceSize);
    std::vector<Bytes> received;
    const MidiInputSink sink = [&](std::span<const std::uint8_t> message) {
        received.emplace_back(message.begin(), message.end());
    };
    input.SetSink(&sink);
    ASSERT_TRUE(input.Enter());  // a cycle begins with the sink
    std::atomic<bool> withdrawn{false};
    std::thread window([&] {
        input.SetSink(nullptr);
        withdrawn.store(true);
    });
    std::this_thread::sleep_for(50ms);  // time for a withdrawal that did not wait to return
    EXPECT_FALSE(withdrawn.load()) << "the cycle still holds the sink";
    const Bytes message{0xF0, 0x52, 0x00, 0x6E, 0x02, 0xF7};
    input.Feed(message, false);
    input.Leave();
    window.join();
    EXPECT_TRUE(withdrawn.load());
    EXPECT_EQ(received, std::vector<Bytes>{message});
    EXPECT_FALSE(input.Enter()) << "the next cycle has no sink";
    input.Leave();
    // Between cycles a withdrawal returns at once.
    input.SetSink(nullptr);
}

TEST(JackInputHandover, MessagesArrivingWhileAStrangerIsThereAreCountedOnceGuarded) {
    CJackInputHandover input(kMidiInPieceSize);
    int received = 0;
    const MidiInputSink sink = [&](std::span<const std::uint8_t>) { ++received; };
    input.SetSink(&sink);
    StrangerTally tally;
    const Bytes message{0xF0, 0x52, 0x00, 0x6E, 0x00, 0x00, 0xF7};
    struct Case {
        const char* name;
        bool guarded;
        bool strangers;
        std::uint64_t counted;
    };
    const Case cases[] = {
        {"not guarded, a stranger there", false, true, 0},
        {"guarded, nobody else there", true, false, 0},
        {"guarded, a stranger there", true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        input.SetTally(c.guarded ? &tally : nullptr);
        const std::uint64_t before = tally.messages.load();
        ASSERT_TRUE(input.Enter());
        EXPECT_EQ(input.Guarded(), c.guarded);
        input.Feed(message, c.strangers);
        input.Leave();
        EXPECT_EQ(tally.messages.load() - before, c.counted);
    }
    EXPECT_EQ(received, 3);
}

}  // namespace
}  // namespace ferd
