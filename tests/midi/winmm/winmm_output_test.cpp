// WinMM output: a long message completes through the driver's callback, a stalled driver hits the
// limit, a removed device fails the send and is told once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include "midi/winmm/winmm_output.h"
#include "tests/midi/winmm/fake_winmm.h"

namespace ferd {
namespace {

using namespace std::chrono_literals;
using test::CFakeWinMm;
using Bytes = std::vector<std::uint8_t>;

const Bytes kIdentityRequest = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};

// One output device of the fake, opened with a short stall limit and a count of gone calls.
class WinMmOutputTest : public testing::Test {
protected:
    WinMmOutputTest() {
        m_pApi->SetOutputs({u"Synth"});
        // The device is asked whether it is still there every few milliseconds while a send waits.
        auto opened = CWinMmOutput::Open(
            m_pApi, 0, [this] { ++m_nGone; }, 20ms, 2ms);
        m_pOutput = std::move(opened.connection);
    }

    // Sends on a thread of its own, as the update's worker does, and waits until the driver
    // holds the message.
    std::future<MidiSendResult> SendHeld(const Bytes& bytes) {
        m_pApi->HoldMessages(true);
        auto sent =
            std::async(std::launch::async, [this, &bytes] { return m_pOutput->Send(bytes); });
        EXPECT_TRUE(m_pApi->WaitHeld());
        return sent;
    }

    // Whether the send ended by itself; one that hangs is released (bounded: only a hung backend
    // reaches the limit) so that the test fails instead of hanging.
    bool EndedByItself(std::future<MidiSendResult>& sent) {
        if (sent.wait_for(10s) == std::future_status::ready) {
            return true;
        }
        m_pApi->CompleteHeld();
        return false;
    }

    std::shared_ptr<CFakeWinMm> m_pApi = std::make_shared<CFakeWinMm>();
    std::unique_ptr<IMidiOutputConnection> m_pOutput;
    std::atomic<int> m_nGone{0};
};

TEST_F(WinMmOutputTest, ASentMessageIsCompletedAndReleased) {
    ASSERT_NE(m_pOutput, nullptr);
    EXPECT_EQ(m_pOutput->Send(kIdentityRequest), MidiSendResult::Sent);
    const Bytes block(4700, 0x11);
    EXPECT_EQ(m_pOutput->Send(block), MidiSendResult::Sent);
    const auto counts = m_pApi->Snapshot();
    EXPECT_EQ(counts.sent, (std::vector<Bytes>{kIdentityRequest, block}));
    EXPECT_EQ(counts.prepared, 0u);
    EXPECT_EQ(counts.unprepared, 2u);
    EXPECT_EQ(m_nGone, 0);

    m_pOutput.reset();
    EXPECT_FALSE(m_pApi->Snapshot().outputOpen);
}

TEST_F(WinMmOutputTest, ASendReturnsOnlyOnceTheDriverHandsTheMessageBack) {
    std::future<MidiSendResult> sent = SendHeld(kIdentityRequest);
    // The driver has not handed it back: the send still waits, with the buffer prepared.
    EXPECT_EQ(sent.wait_for(0ms), std::future_status::timeout);
    m_pApi->CompleteHeld();
    EXPECT_EQ(sent.get(), MidiSendResult::Sent);
    EXPECT_EQ(m_pApi->Snapshot().prepared, 0u);
}

TEST_F(WinMmOutputTest, AStalledDriverFailsTheSendAndTheDeviceStaysUsable) {
    m_pApi->HoldMessages(true);
    EXPECT_EQ(m_pOutput->Send(kIdentityRequest), MidiSendResult::Stalled);
    auto counts = m_pApi->Snapshot();
    EXPECT_EQ(counts.resets, 1u);    // the reset took the message back
    EXPECT_EQ(counts.prepared, 0u);  // and only then was it released
    EXPECT_EQ(m_nGone, 0);           // a stall is not a removal

    m_pApi->HoldMessages(false);
    EXPECT_EQ(m_pOutput->Send(kIdentityRequest), MidiSendResult::Sent);
}

TEST_F(WinMmOutputTest, ADriverThatKeepsAStalledMessageGetsNoOtherAndOutlivesNothing) {
    m_pApi->ResetKeepsHeld(true);
    m_pApi->HoldMessages(true);
    EXPECT_EQ(m_pOutput->Send(kIdentityRequest), MidiSendResult::Stalled);
    EXPECT_EQ(m_pApi->Snapshot().prepared, 1u);  // still the driver's
    EXPECT_EQ(m_pOutput->Send(kIdentityRequest), MidiSendResult::Refused);
    EXPECT_EQ(m_pApi->Snapshot().sent.size(), 1u);
    // The driver finally lets go while the device closes: the buffer was kept alive for it.
    m_pOutput.reset();
    m_pApi->CompleteHeld();
    EXPECT_EQ(m_nGone, 0);
}

TEST_F(WinMmOutputTest, RemovalEndsTheSendAndIsToldOnce) {
    struct Case {
        const char* when;
        bool duringSend;
        bool announced;
    };
    const Case cases[] = {
        {"while the message is out, the driver says closed", true, true},
        {"while the message is out, the driver says nothing", true, false},
        {"before the send, the driver says closed", false, true},
        {"before the send, the driver says nothing", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        m_pApi = std::make_shared<CFakeWinMm>();
        m_pApi->SetOutputs({u"Synth"});
        m_nGone = 0;
        // The stall limit is long here: only the removal may end the send.
        m_pOutput = CWinMmOutput::Open(
                        m_pApi, 0, [this] { ++m_nGone; }, 1h, 2ms)
                        .connection;
        ASSERT_NE(m_pOutput, nullptr);
        if (c.duringSend) {
            std::future<MidiSendResult> sent = SendHeld(kIdentityRequest);
            m_pApi->RemoveOutput(c.announced);
            ASSERT_TRUE(EndedByItself(sent));
            EXPECT_EQ(sent.get(), MidiSendResult::Gone);
        } else {
            m_pApi->RemoveOutput(c.announced);
            EXPECT_EQ(m_pOutput->Send(kIdentityRequest), MidiSendResult::Gone);
        }
        EXPECT_EQ(m_pOutput->Send(kIdentityRequest), MidiSendResult::Gone);
        EXPECT_EQ(m_nGone, 1);
        EXPECT_EQ(m_pApi->Snapshot().prepared, 0u);
        m_pOutput.reset();
        EXPECT_EQ(m_nGone, 1);
    }
}

// Virtual time for the output's waits, on the one sending thread: a wait that its step does not
// end passes whole at once.
class CSteppedClock : public IWaitClock {
public:
    std::chrono::milliseconds Now() override { return m_Now; }
    bool Wait(std::chrono::microseconds timeout, const WaitStep& step) override {
        if (step(0us)) {
            return true;
        }
        m_Now += std::chrono::ceil<std::chrono::milliseconds>(timeout);
        return step(0us);
    }

private:
    std::chrono::milliseconds m_Now{0};
};

// With the production limits, on a virtual clock: a driver that never hands the message back
// fails the send once the send limit has passed on that clock, asking meanwhile whether the
// device is still there.
TEST(WinMmOutputOnAClock, AStalledDriverFailsTheSendAtTheLimitOnTheClockGiven) {
    auto api = std::make_shared<CFakeWinMm>();
    api->SetOutputs({u"Synth"});
    int gone = 0;
    auto output = CWinMmOutput::Open(api, 0, [&gone] { ++gone; }).connection;
    ASSERT_NE(output, nullptr);
    CSteppedClock clock;
    output->UseClock(clock);
    api->HoldMessages(true);
    EXPECT_EQ(output->Send(kIdentityRequest), MidiSendResult::Stalled);
    EXPECT_EQ(clock.Now(), WinMmSendLimit(kIdentityRequest.size(), kWinMmStallLimit));
    EXPECT_EQ(api->Snapshot().resets, 1u);
    EXPECT_EQ(gone, 0);
}

TEST(WinMmOutputLimit, CoversTheMessageOnADinLine) {
    EXPECT_EQ(WinMmSendLimit(0, kWinMmStallLimit), kWinMmStallLimit + 1ms);
    // 4700 bytes take 1504 ms at 31250 baud.
    EXPECT_EQ(WinMmSendLimit(4700, kWinMmStallLimit), kWinMmStallLimit + 1505ms);
}

}  // namespace
}  // namespace ferd
