// WinMM input: the buffers lent to the driver come back on the input thread, go back to the
// driver at once, and their bytes reach the sink as whole messages; broken messages are counted,
// a removed device is told once, and closing takes every buffer back before it returns.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "midi/winmm/winmm_input.h"
#include "tests/midi/winmm/fake_winmm.h"

namespace ferd {
namespace {

using namespace std::chrono_literals;
using test::CFakeWinMm;
using Bytes = std::vector<std::uint8_t>;

// Short, so that the tests see the quiet device probed.
constexpr auto kProbeInterval = 5ms;

// What the sink was given, and a way to wait for it.
class CReceived {
public:
    MidiInputSink Sink() {
        return [this](std::span<const std::uint8_t> bytes) {
            std::lock_guard lock(m_Mutex);
            m_Messages.emplace_back(bytes.begin(), bytes.end());
            m_Changed.notify_all();
        };
    }
    DeviceGoneHandler Gone() {
        return [this] {
            std::lock_guard lock(m_Mutex);
            ++m_nGone;
            m_Changed.notify_all();
        };
    }
    // Bounded: only a hung backend reaches the limit.
    bool WaitMessages(std::size_t count) {
        std::unique_lock lock(m_Mutex);
        return m_Changed.wait_for(lock, 10s, [&] { return m_Messages.size() >= count; });
    }
    bool WaitGone() {
        std::unique_lock lock(m_Mutex);
        return m_Changed.wait_for(lock, 10s, [&] { return m_nGone > 0; });
    }
    std::vector<Bytes> Messages() {
        std::lock_guard lock(m_Mutex);
        return m_Messages;
    }
    int GoneCount() {
        std::lock_guard lock(m_Mutex);
        return m_nGone;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<Bytes> m_Messages;
    int m_nGone = 0;
};

class WinMmInputTest : public testing::Test {
protected:
    WinMmInputTest() { m_pApi->SetInputs({u"Synth"}); }

    void Open() {
        auto opened =
            CWinMmInput::Open(m_pApi, 0, m_Received.Sink(), m_Received.Gone(), kProbeInterval);
        ASSERT_NE(opened.connection, nullptr);
        m_pInput.reset(static_cast<CWinMmInput*>(opened.connection.release()));
        ASSERT_TRUE(m_pApi->WaitLent(kWinMmInBuffers));
    }

    // Hands the bytes over in one buffer and waits until the buffer is back with the driver.
    void Deliver(const Bytes& bytes, WinMmEvent event = WinMmEvent::LongData,
                 std::optional<std::uint32_t> claimed = std::nullopt) {
        ASSERT_TRUE(m_pApi->Deliver(bytes, event, claimed));
        ASSERT_TRUE(m_pApi->WaitLent(kWinMmInBuffers));
    }

    std::shared_ptr<CFakeWinMm> m_pApi = std::make_shared<CFakeWinMm>();
    CReceived m_Received;
    std::unique_ptr<CWinMmInput> m_pInput;
};

TEST_F(WinMmInputTest, PiecesAreJoinedAndEveryBufferGoesBack) {
    Open();
    EXPECT_TRUE(m_pApi->Snapshot().inputStarted);
    EXPECT_GE(kWinMmInBufferBytes, 8192u);
    Deliver({0xF0, 0x41, 0x10});
    Deliver({0x42, 0xF7, 0x90, 0x3C, 0x7F, 0xF0, 0x01, 0xF7});  // a note between two messages
    ASSERT_TRUE(m_Received.WaitMessages(2));
    EXPECT_EQ(m_Received.Messages(),
              (std::vector<Bytes>{{0xF0, 0x41, 0x10, 0x42, 0xF7}, {0xF0, 0x01, 0xF7}}));
    EXPECT_EQ(m_pInput->OverrunBytes(), 0u);
    // A device that is there answers the probes of a quiet input.
    const std::size_t starts = m_pApi->Snapshot().starts;
    ASSERT_TRUE(m_pApi->WaitStarts(starts + 3));
    EXPECT_EQ(m_Received.GoneCount(), 0);
}

TEST_F(WinMmInputTest, ALongMessageArrivesInPiecesOfTheAgreedSize) {
    Open();
    Bytes message(kMidiInPieceSize * 2 + 100, 0x55);
    message.front() = 0xF0;
    message.back() = 0xF7;
    // The driver fills whole buffers, then the rest.
    const auto first = std::span(message).first(kWinMmInBufferBytes);
    const auto rest = std::span(message).subspan(kWinMmInBufferBytes);
    Deliver(Bytes(first.begin(), first.end()));
    Deliver(Bytes(rest.begin(), rest.end()));
    ASSERT_TRUE(m_Received.WaitMessages(3));
    const auto messages = m_Received.Messages();
    Bytes joined;
    for (const Bytes& piece : messages) {
        EXPECT_LE(piece.size(), kMidiInPieceSize);
        joined.insert(joined.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(joined, message);
}

TEST_F(WinMmInputTest, ADriverThatClaimsMoreThanTheBufferIsReadOnlyToItsEnd) {
    Open();
    Bytes full(kWinMmInBufferBytes, 0x22);
    full.front() = 0xF0;
    Deliver(full, WinMmEvent::LongData, 0xFFFFFFF0u);
    Deliver({0xF7});
    ASSERT_TRUE(m_Received.WaitMessages(kWinMmInBufferBytes / kMidiInPieceSize + 1));
    std::size_t total = 0;
    for (const Bytes& piece : m_Received.Messages()) {
        total += piece.size();
    }
    EXPECT_EQ(total, kWinMmInBufferBytes + 1);
}

TEST_F(WinMmInputTest, ABrokenMessageIsCountedAndDropsTheMessageItCut) {
    Open();
    Deliver({0xF0, 0x01, 0x02});                               // begun...
    Deliver({0xF0, 0x03, 0x04, 0x05}, WinMmEvent::LongError);  // ...the driver reports an error
    Deliver({0x06, 0xF7});                                     // the rest of the cut message
    Deliver({0xF0, 0x7E, 0xF7});
    ASSERT_TRUE(m_Received.WaitMessages(1));
    EXPECT_EQ(m_Received.Messages(), (std::vector<Bytes>{{0xF0, 0x7E, 0xF7}}));
    EXPECT_EQ(m_pInput->LostMessages(), 1u);
    EXPECT_EQ(m_pInput->OverrunBytes(), 4u);
    // An error with nothing recorded still counts.
    Deliver({}, WinMmEvent::LongError);
    EXPECT_EQ(m_pInput->LostMessages(), 2u);
    EXPECT_EQ(m_pInput->OverrunBytes(), 5u);
}

TEST_F(WinMmInputTest, RemovalIsToldOnceAndTheCloseStillReleasesEverything) {
    struct Case {
        const char* how;
        bool announced;
        bool moreData;
    };
    const Case cases[] = {
        {"the driver says closed", true, true},
        {"the driver takes no buffer back", false, true},
        {"the driver says nothing and nothing comes", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        m_pApi = std::make_shared<CFakeWinMm>();
        m_pApi->SetInputs({u"Synth"});
        CReceived received;
        auto opened =
            CWinMmInput::Open(m_pApi, 0, received.Sink(), received.Gone(), kProbeInterval);
        ASSERT_NE(opened.connection, nullptr);
        ASSERT_TRUE(m_pApi->WaitLent(kWinMmInBuffers));
        std::vector<Bytes> expected{{0xF0, 0x01, 0xF7}};
        ASSERT_TRUE(m_pApi->Deliver(expected.back()));
        m_pApi->RemoveInput(c.announced);
        if (c.moreData) {
            // What came before the removal was noticed is still handed on.
            expected.push_back({0xF0, 0x02, 0xF7});
            ASSERT_TRUE(m_pApi->Deliver(expected.back()));
        }
        ASSERT_TRUE(received.WaitGone());
        ASSERT_TRUE(received.WaitMessages(expected.size()));
        EXPECT_EQ(received.Messages(), expected);
        opened.connection.reset();
        EXPECT_EQ(received.GoneCount(), 1);
        const auto counts = m_pApi->Snapshot();
        EXPECT_EQ(counts.lent, 0u);
        EXPECT_EQ(counts.prepared, 0u);
        EXPECT_FALSE(counts.inputOpen);
    }
}

TEST_F(WinMmInputTest, CloseTakesEveryBufferBackAndNothingIsCalledAfter) {
    Open();
    Deliver({0xF0, 0x01});  // a message in progress when the device closes
    m_pInput.reset();
    const auto counts = m_pApi->Snapshot();
    EXPECT_EQ(counts.lent, 0u);
    EXPECT_EQ(counts.prepared, 0u);
    EXPECT_EQ(counts.unprepared, kWinMmInBuffers);
    EXPECT_GE(counts.resets, 1u);
    EXPECT_FALSE(counts.inputOpen);
    // The buffers came back through the callback, empty: nothing reached the sink or gone.
    EXPECT_TRUE(m_Received.Messages().empty());
    EXPECT_EQ(m_Received.GoneCount(), 0);
    EXPECT_FALSE(m_pApi->Deliver(Bytes{0xF0, 0x02, 0xF7}));
}

TEST_F(WinMmInputTest, AnOpenThatFailsHalfwayLeavesNothingBehind) {
    m_pApi->FailAddBuffer(kWinMmNoMemory);
    auto opened = CWinMmInput::Open(m_pApi, 0, m_Received.Sink(), m_Received.Gone());
    EXPECT_EQ(opened.connection, nullptr);
    EXPECT_EQ(opened.failure, MidiOpenFailure::DeviceError);
    const auto counts = m_pApi->Snapshot();
    EXPECT_EQ(counts.prepared, 0u);
    EXPECT_FALSE(counts.inputOpen);
    EXPECT_EQ(m_Received.GoneCount(), 0);

    m_pApi->FailAddBuffer(kWinMmOk);
    Open();  // the device can be opened again
}

}  // namespace
}  // namespace ferd
