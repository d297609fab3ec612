// The received queue's bounds through the port: whatever floods the input while nobody takes the
// messages, every message is either taken, in order, or counted as lost, a plain input queues as
// many as the bounds allow; and once taken, the queue has room again.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "midi/midi_in_port.h"
#include "tests/support/fake_host.h"
#include "tests/support/loopback_services.h"

namespace ferd {
namespace {

using test::Bytes;
using test::Hex;

// A System Exclusive message of length bytes (at least 5) carrying its number in bytes 1..3.
Bytes Numbered(std::uint32_t number, std::size_t length = 5) {
    Bytes message(std::max<std::size_t>(length, 5), 0x22);
    message.front() = 0xF0;
    message[1] = static_cast<std::uint8_t>(number & 0x7F);
    message[2] = static_cast<std::uint8_t>((number >> 7) & 0x7F);
    message[3] = static_cast<std::uint8_t>((number >> 14) & 0x7F);
    message.back() = 0xF7;
    return message;
}

std::uint32_t NumberOf(std::span<const std::uint8_t> message) {
    return message[1] | (std::uint32_t{message[2]} << 7) | (std::uint32_t{message[3]} << 14);
}

struct InputKind {
    const char* name;
    bool realTime;  // JACK's way: through the ring
};
const InputKind kKinds[] = {{"plain input", false}, {"real-time input", true}};

class MidiInQueueTest : public ::testing::Test {
protected:
    std::unique_ptr<CMidiInPort> OpenInput(bool realTime) {
        services->SetRealTimeInputs(realTime);
        auto port = std::make_unique<CMidiInPort>(services);
        EXPECT_TRUE(port->Open(services->PortOf(input)));
        return port;
    }
    // Takes every queued message; their numbers, in order.
    static std::vector<std::uint32_t> Drain(CMidiInPort& port) {
        std::vector<std::uint32_t> numbers;
        while (const auto front = port.GetFrontMessage()) {
            numbers.push_back(NumberOf(*front));
            port.PopFrontMessage();
        }
        return numbers;
    }

    std::shared_ptr<CLoopbackServices> services = std::make_shared<CLoopbackServices>();
    int input = services->AddInput("USB Audio Device");
};

TEST_F(MidiInQueueTest, AFloodNobodyTakesFillsTheQueueToItsBoundsAndCountsTheRest) {
    struct Flood {
        const char* name;
        std::uint32_t count;
        std::size_t length;
        std::size_t plainFits;  // what a plain input queues; a ring in front holds less
    };
    const Flood floods[] = {
        {"short messages past the count", kMidiInQueueMessages + 500, 6, kMidiInQueueMessages},
        {"long messages past the bytes", 200, 8000, kMidiInQueueBytes / 8000},
    };
    for (const InputKind& kind : kKinds) {
        for (const Flood& flood : floods) {
            SCOPED_TRACE(std::string(kind.name) + ", " + flood.name);
            const auto port = OpenInput(kind.realTime);
            for (std::uint32_t i = 0; i < flood.count; ++i) {
                ASSERT_TRUE(services->Push(input, Numbered(i, flood.length)));
            }
            const std::vector<std::uint32_t> taken = Drain(*port);
            EXPECT_EQ(taken.size() + port->LostMessages(), flood.count);
            if (!kind.realTime) {
                EXPECT_EQ(taken.size(), flood.plainFits);
            }
            // The oldest were kept, in order; the loss is the newest.
            for (std::size_t i = 0; i < taken.size(); ++i) {
                ASSERT_EQ(taken[i], i);
            }
            // Taken, so there is room again.
            const std::uint64_t lost = port->LostMessages();
            ASSERT_TRUE(services->Push(input, Numbered(7777)));
            ASSERT_TRUE(port->GetFrontMessage());
            EXPECT_EQ(NumberOf(*port->GetFrontMessage()), 7777u);
            port->PopFrontMessage();
            EXPECT_EQ(port->LostMessages(), lost);
            EXPECT_FALSE(port->GetFrontMessage()) << "nothing left queued";
        }
    }
}

// A message that comes in pieces and finds the queue full is lost whole: its later pieces are
// not queued as messages of their own, and it counts once.
TEST_F(MidiInQueueTest, TheLaterPiecesOfALostMessageGoWithIt) {
    const auto port = OpenInput(false);
    for (std::uint32_t i = 0; i < kMidiInQueueMessages; ++i) {
        ASSERT_TRUE(services->Push(input, Numbered(i)));
    }
    ASSERT_EQ(port->LostMessages(), 0u);
    ASSERT_TRUE(services->Push(input, Numbered(9999, 10000)));  // two pieces
    EXPECT_EQ(port->LostMessages(), 1u);
    port->PopFrontMessage();  // room for one again
    ASSERT_TRUE(services->Push(input, Numbered(8888)));
    const std::vector<std::uint32_t> taken = Drain(*port);
    ASSERT_EQ(taken.size(), kMidiInQueueMessages);
    EXPECT_EQ(taken.back(), 8888u);
    EXPECT_EQ(port->LostMessages(), 1u);
}

}  // namespace
}  // namespace ferd
