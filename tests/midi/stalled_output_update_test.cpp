// An update whose RawMIDI output stalls while a block waits, in virtual time: every send waits
// out the writer's stall limit on the engine's clock, says so, and the block still ends by the
// limit that the live line shows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <variant>
#include <vector>

#include "engine/engine_limits.h"
#include "midi/rawmidi/rawmidi_writer.h"
#include "protocol/messages.h"
#include "session/engine_send_result.h"
#include "tests/support/scripted_device.h"

namespace ferd {
namespace {

using namespace std::chrono_literals;

// An output that takes every byte until it is stalled, then none: its descriptor (a full pipe
// then) is no longer writable.
class CStallingOutput : public IRawMidiDevice {
public:
    explicit CStallingOutput(const bool& stalled) : m_bStalled(stalled) {
        if (pipe2(m_Free, O_CLOEXEC | O_NONBLOCK) != 0 ||
            pipe2(m_Full, O_CLOEXEC | O_NONBLOCK) != 0) {
            ADD_FAILURE() << "no pipes";
        }
        const std::vector<std::uint8_t> fill(65536, 0);
        while (write(m_Full[1], fill.data(), fill.size()) > 0) {
        }
    }
    ~CStallingOutput() override {
        for (const int fd : {m_Free[0], m_Free[1], m_Full[0], m_Full[1]}) {
            close(fd);
        }
    }
    CStallingOutput(const CStallingOutput&) = delete;
    CStallingOutput& operator=(const CStallingOutput&) = delete;

    int PollFd() const override { return m_bStalled ? m_Full[1] : m_Free[1]; }
    long Read(std::span<std::uint8_t>) override { return -1; }
    long Write(std::span<const std::uint8_t> bytes) override {
        return m_bStalled ? 0 : static_cast<long>(bytes.size());
    }

private:
    const bool& m_bStalled;
    int m_Free[2] = {-1, -1};
    int m_Full[2] = {-1, -1};
};

TEST(StalledOutputUpdate, EachSendGivesUpAtItsStallLimitAndTheBlockEndsByItsShownLimit) {
    test::ScriptedRig rig;
    bool stalled = false;
    CRawMidiWriter writer(std::make_unique<CStallingOutput>(stalled));
    writer.UseClock(rig.clock);
    std::vector<std::pair<std::chrono::milliseconds, MidiSendResult>> sendsAfterStall;
    rig.host.output = [&](const test::Bytes& message) {
        const std::chrono::milliseconds from = rig.clock.Now();
        const MidiSendResult result = writer.Send(message);
        if (stalled) {
            sendsAfterStall.emplace_back(rig.clock.Now() - from, result);
        }
        return EngineSendResult(result);
    };
    // The first block reaches the device, which never answers it; the output takes nothing from
    // then on.
    std::optional<std::chrono::milliseconds> firstBlock;
    rig.device.script[sysex::kCmdWriteBlock] = [&](int) {
        firstBlock = rig.clock.Now();
        stalled = true;
        return test::Answer::Drop();
    };

    const UpdateOutcome outcome = rig.engine.RunUpdate();
    ASSERT_EQ(outcome.result, UpdateOutcome::Result::Failed);
    EXPECT_EQ(outcome.failure->phase, Phase::Write);
    EXPECT_EQ(outcome.failure->cause, Cause::TimedOut);
    EXPECT_EQ(outcome.failure->limit, Limit::BlockSends);
    EXPECT_EQ(outcome.failure->send, SendResult::Stalled);
    ASSERT_TRUE(firstBlock);
    // Ended by the limit shown, though each send waited its whole stall limit, and only once
    // another resend (its pause, its stalled send, its wait) could not end within it.
    const std::chrono::milliseconds took = rig.clock.Now() - *firstBlock;
    EXPECT_LE(took, limits::kBlockLimit);
    EXPECT_GT(took + limits::kRetryPause + kRawMidiStallLimit + limits::kBlockWait,
              limits::kBlockLimit);
    ASSERT_FALSE(sendsAfterStall.empty());
    for (const auto& [waited, result] : sendsAfterStall) {
        EXPECT_EQ(result, MidiSendResult::Stalled);
        EXPECT_EQ(waited, kRawMidiStallLimit);
    }
    const std::vector<UpdateEvent> events = rig.host.Events();
    const auto retries = std::count_if(events.begin(), events.end(), [](const UpdateEvent& e) {
        return std::holds_alternative<RetryEvent>(e);
    });
    EXPECT_GE(retries, 1);
    EXPECT_LT(retries, limits::kMaxBlockSends - 1);
    EXPECT_EQ(rig.device.Count(sysex::kCmdWriteBlock), 1);
}

}  // namespace
}  // namespace ferd
