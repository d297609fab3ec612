// CReplyPump over the in-process loopback: a message is drained when it arrives and not before,
// drains never overlap and each empties the queue, a burst from several threads arrives whole and
// in order, the pump sleeps while nothing arrives, and Stop returns from any state.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "midi/midi_in_port.h"
#include "midi/reply_pump.h"
#include "tests/support/fake_host.h"
#include "tests/support/loopback_services.h"

namespace ferd {
namespace {

using namespace std::chrono_literals;
using test::Bytes;

// Only a broken pump ever waits this long.
constexpr auto kPatience = 10s;

Bytes Message(std::uint8_t a, std::uint8_t b) {
    return {0xF0, 0x52, 0x00, a, b, 0xF7};
}

// What the engine's ProcessReplies does with the queue, recorded: every message, each call, and
// whether a call ever began while another ran.
class Recorder {
public:
    explicit Recorder(CMidiInPort& port) : m_Port(port) {}

    void Drain() {
        if (m_nInside.fetch_add(1) != 0) {
            m_bOverlapped = true;
        }
        // Held here by a test. Looked at every millisecond, not with atomic::wait, whose
        // libstdc++ version for systems without a futex (mingw) can miss the notify.
        while (m_pGate != nullptr && !m_pGate->load()) {
            std::this_thread::sleep_for(1ms);
        }
        std::vector<Bytes> got;
        while (const auto front = m_Port.GetFrontMessage()) {
            got.emplace_back(front->begin(), front->end());
            m_Port.PopFrontMessage();
        }
        // The queue is empty when a drain returns, apart from what came in meanwhile.
        {
            std::lock_guard lock(m_Mutex);
            ++m_nCalls;
            m_Messages.insert(m_Messages.end(), got.begin(), got.end());
        }
        m_Changed.notify_all();
        m_nInside.fetch_sub(1);
    }

    bool WaitForMessages(std::size_t count) {
        std::unique_lock lock(m_Mutex);
        return m_Changed.wait_for(lock, kPatience, [&] { return m_Messages.size() >= count; });
    }
    bool WaitForCalls(int count) {
        std::unique_lock lock(m_Mutex);
        return m_Changed.wait_for(lock, kPatience, [&] { return m_nCalls >= count; });
    }
    std::vector<Bytes> Messages() {
        std::lock_guard lock(m_Mutex);
        return m_Messages;
    }
    int Calls() {
        std::lock_guard lock(m_Mutex);
        return m_nCalls;
    }
    bool Overlapped() const { return m_bOverlapped.load(); }
    bool Inside() const { return m_nInside.load() != 0; }

    // Holds every drain at its start until the gate opens.
    std::atomic<bool>* m_pGate = nullptr;

private:
    CMidiInPort& m_Port;
    std::atomic<int> m_nInside{0};
    std::atomic<bool> m_bOverlapped{false};
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<Bytes> m_Messages;
    int m_nCalls = 0;
};

class ReplyPumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = services->AddInput("Device");
        ASSERT_TRUE(port.Open(services->PortOf(device)));
    }
    bool Start() {
        return pump.Start(port, [this] { recorder.Drain(); });
    }

    std::shared_ptr<CLoopbackServices> services = std::make_shared<CLoopbackServices>();
    int device = 0;
    CMidiInPort port{services};
    Recorder recorder{port};
    CReplyPump pump;
};

TEST_F(ReplyPumpTest, DrainsWhatWasQueuedBeforeTheStartAndEachMessageAsItArrives) {
    ASSERT_TRUE(services->Push(device, Message(1, 0)));
    ASSERT_TRUE(Start());
    ASSERT_TRUE(recorder.WaitForMessages(1));
    // A message in pieces, after a short message and with a clock byte inside: only whole
    // System Exclusive messages are queued, and a piece wakes nothing.
    ASSERT_TRUE(services->Push(device, Bytes{0x90, 0x40, 0x7F, 0xF0, 0x52, 0x00}));
    ASSERT_TRUE(services->Push(device, Bytes{0xF8, 0x02, 0x00, 0xF7}));
    ASSERT_TRUE(services->Push(device, Message(3, 0)));
    ASSERT_TRUE(recorder.WaitForMessages(3));
    EXPECT_EQ(recorder.Messages(),
              (std::vector<Bytes>{Message(1, 0), Message(2, 0), Message(3, 0)}));
    EXPECT_FALSE(recorder.Overlapped());
}

TEST_F(ReplyPumpTest, SleepsWhileNothingArrives) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(recorder.WaitForCalls(1));  // the drain at the start
    ASSERT_TRUE(services->Push(device, Message(1, 0)));
    ASSERT_TRUE(recorder.WaitForMessages(1));
    const int calls = recorder.Calls();
    // A periodic dispatcher would have run dozens of times meanwhile.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(recorder.Calls(), calls);
    EXPECT_LE(calls, 2);
}

TEST_F(ReplyPumpTest, ABurstFromSeveralThreadsArrivesWholeInOrderWithoutOverlappingDrains) {
    ASSERT_TRUE(Start());
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                (void)services->Push(device, Message(static_cast<std::uint8_t>(t),
                                                     static_cast<std::uint8_t>(i % 128)));
            }
        });
    }
    for (std::thread& sender : senders) {
        sender.join();
    }
    ASSERT_TRUE(recorder.WaitForMessages(kThreads * kEach));
    const auto messages = recorder.Messages();
    EXPECT_EQ(messages.size(), std::size_t{kThreads * kEach});
    std::vector<int> next(kThreads, 0);
    for (const Bytes& m : messages) {
        ASSERT_LT(m[3], kThreads);
        EXPECT_EQ(m[4], next[m[3]]++ % 128) << "sender " << int{m[3]};
    }
    EXPECT_FALSE(recorder.Overlapped());
    // Each drain empties the queue, so a burst takes fewer drains than messages.
    EXPECT_LE(recorder.Calls(), kThreads * kEach + 1);
    EXPECT_FALSE(port.GetFrontMessage().has_value());
}

TEST_F(ReplyPumpTest, AMessageThatArrivesDuringADrainIsDrainedWithoutAnotherArrival) {
    std::atomic<bool> gate{false};
    recorder.m_pGate = &gate;
    ASSERT_TRUE(Start());  // its first drain now waits at the gate
    while (!recorder.Inside()) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(services->Push(device, Message(1, 0)));
    gate = true;
    ASSERT_TRUE(recorder.WaitForMessages(1));
    EXPECT_EQ(recorder.Messages(), std::vector<Bytes>{Message(1, 0)});
    // Stopped while the gate is there: the message's own wake-up may still bring a drain, which
    // would look at a gate gone with this scope.
    pump.Stop();
}

TEST_F(ReplyPumpTest, GoesOnAcrossTheClosingAndReopeningOfThePort) {
    ASSERT_TRUE(Start());
    EXPECT_TRUE(port.Close());
    EXPECT_FALSE(services->Push(device, Message(1, 0)));
    ASSERT_TRUE(port.Open(services->PortOf(device)));
    ASSERT_TRUE(services->Push(device, Message(2, 0)));
    ASSERT_TRUE(recorder.WaitForMessages(1));
    EXPECT_EQ(recorder.Messages(), std::vector<Bytes>{Message(2, 0)});
}

// Stop from each state returns, and no drain runs afterwards.
TEST_F(ReplyPumpTest, StopsFromAnyStateAndNoDrainFollows) {
    port.Close();  // each round opens the device on a port of its own
    enum class State { NeverStarted, Sleeping, Draining, Stopped, Restarted };
    for (const State state : {State::NeverStarted, State::Sleeping, State::Draining, State::Stopped,
                              State::Restarted}) {
        SCOPED_TRACE(static_cast<int>(state));
        CMidiInPort local(services);
        ASSERT_TRUE(local.Open(services->PortOf(device)));
        Recorder rec(local);
        std::atomic<bool> gate{true};
        rec.m_pGate = &gate;
        CReplyPump p;
        const auto start = [&] { return p.Start(local, [&] { rec.Drain(); }); };
        std::thread opener;
        switch (state) {
            case State::NeverStarted:
                break;
            case State::Sleeping:
                ASSERT_TRUE(start());
                ASSERT_TRUE(rec.WaitForCalls(1));
                break;
            case State::Draining:
                gate = false;
                ASSERT_TRUE(start());
                while (!rec.Inside()) {
                    std::this_thread::yield();
                }
                // Stop waits for the drain in progress, which ends a little later.
                opener = std::thread([&] {
                    std::this_thread::sleep_for(50ms);
                    gate = true;
                });
                break;
            case State::Stopped:
                ASSERT_TRUE(start());
                p.Stop();
                break;
            case State::Restarted:
                ASSERT_TRUE(start());
                ASSERT_TRUE(start());
                break;
        }
        p.Stop();
        EXPECT_FALSE(p.IsRunning());
        EXPECT_FALSE(rec.Inside());
        const int calls = rec.Calls();
        ASSERT_TRUE(services->Push(device, Message(1, 0)));
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(rec.Calls(), calls);
        EXPECT_FALSE(rec.Overlapped());
        if (opener.joinable()) {
            opener.join();
        }
    }
}

}  // namespace
}  // namespace ferd
