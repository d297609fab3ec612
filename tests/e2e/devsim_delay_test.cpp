// ferd-devsim's delayed replies over JACK: a reply delayed past the host's resend comes after it,
// the replies keep their order, and long delays work. Skipped when no JACK server runs.
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "midi/jack/jack_midi_client.h"
#include "midi/midi_in_port.h"
#include "midi/midi_out_port.h"
#include "protocol/messages.h"
#include "tests/e2e/devsim_process.h"
#include "tests/support/fake_jack_device.h"

namespace ferd {
namespace {

using test::JackServerRuns;
using test::PortNamed;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

constexpr auto kPatience = 60s;  // only a broken device ever waits this long
constexpr std::uint8_t kModel = 0x6E;

Bytes BeginRequest() {
    Bytes out(kShortRequestSize);
    out.resize(BuildBeginRequest(out, kModel));
    return out;
}

Bytes WriteBlock(std::uint32_t address) {
    const Bytes block(4096, 0x5A);
    Bytes out(WriteBlockMessageSize(block.size()));
    out.resize(BuildWriteBlock(out, kModel, address, block));
    return out;
}

Bytes ReadRequest(std::uint32_t address) {
    Bytes out(kReadRequestSize);
    out.resize(BuildReadRequest(out, kModel, address, 4));
    return out;
}

struct Arrival {
    Bytes message;
    Clock::time_point at;  // when this test saw it: never before it arrived
};

class DevsimDelayTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!JackServerRuns()) {
            GTEST_SKIP() << "No JACK server runs; scripts/test.sh starts one (scripts/jack.sh).";
        }
    }

    // Starts ferd-devsim with the flags under a name of its own and opens our ports on it.
    void StartDevice(std::vector<std::string> flags) {
        static std::atomic<int> counter{0};
        const std::string name =
            "ferd-delay-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
        flags.insert(flags.end(), {"--name", name, "--exit-after", "600"});
        device = std::make_unique<test::CDevsimProcess>(FERD_DEVSIM_PATH, flags);
        ASSERT_TRUE(device->Started());
        std::optional<MidiPort> outPort;
        std::optional<MidiPort> inPort;
        const auto giveUp = Clock::now() + kPatience;
        while ((!outPort || !inPort) && Clock::now() < giveUp) {
            std::this_thread::sleep_for(20ms);
            outPort = PortNamed(*services, PortDirection::Output, name);
            inPort = PortNamed(*services, PortDirection::Input, name);
        }
        ASSERT_TRUE(outPort && out.Open(*outPort)) << device->Output();
        ASSERT_TRUE(inPort && in.Open(*inPort)) << device->Output();
    }

    // Sends a request and returns when the send was done, the moment it began.
    Clock::time_point Send(const Bytes& request) {
        const auto at = Clock::now();
        EXPECT_EQ(out.SendLongMessage(request), MidiSendResult::Sent);
        return at;
    }

    // Takes count messages off the input as they arrive.
    std::vector<Arrival> Take(std::size_t count) {
        std::vector<Arrival> arrivals;
        const auto giveUp = Clock::now() + kPatience;
        while (arrivals.size() < count && Clock::now() < giveUp) {
            if (const auto front = in.GetFrontMessage()) {
                arrivals.push_back({Bytes(front->begin(), front->end()), Clock::now()});
                in.PopFrontMessage();
            } else {
                std::this_thread::sleep_for(1ms);
            }
        }
        return arrivals;
    }

    std::unique_ptr<test::CDevsimProcess> device;
    // One services object for both ports, as a session has.
    std::shared_ptr<IMidiServices> services = CreateSystemMidiServices();
    CMidiOutPort out{services};
    CMidiInPort in{services};
};

// The host's view of a block whose answer is late: it sends the block, then (its wait over) the
// same block again, then goes on. The late answers must come after the resend, in order, each
// at least its delay after its request, and the device must keep answering afterwards.
TEST_F(DevsimDelayTest, DelayedRepliesComeAfterTheResendInOrder) {
    struct Case {
        const char* name;
        std::uint32_t firstDelayed;  // replies firstDelayed and firstDelayed + 1 are delayed
        int delayMs;
    };
    const Case cases[] = {
        {"replies 6 and 7 by 1.5 s", 6, 1500},
        {"replies 2 and 3 by 10 s", 2, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string range =
            std::to_string(c.firstDelayed) + "-" + std::to_string(c.firstDelayed + 1);
        StartDevice({"--delay-replies", range, "--reply-delay", std::to_string(c.delayMs)});
        if (HasFatalFailure()) {
            return;
        }
        const std::chrono::milliseconds delay(c.delayMs);
        // The replies before the delayed ones, each taken before the next request.
        for (std::uint32_t n = 1; n < c.firstDelayed; ++n) {
            Send(BeginRequest());
            ASSERT_EQ(Take(1).size(), 1u) << device->Output();
        }
        const Bytes block = WriteBlock(0x100000);
        const auto blockSent = Send(block);
        const auto resendSent = Send(block);
        // Nothing has come back yet: the host would take nothing for the first send.
        EXPECT_FALSE(in.GetFrontMessage().has_value());
        const auto readSent = Send(ReadRequest(0x100000));
        const std::vector<Arrival> arrivals = Take(3);
        ASSERT_EQ(arrivals.size(), 3u) << device->Output();
        Bytes ok(kShortRequestSize);
        ok.resize(BuildOkReply(ok, kModel));
        EXPECT_EQ(arrivals[0].message, ok);
        EXPECT_EQ(arrivals[1].message, ok);
        EXPECT_EQ(arrivals[2].message.size(), ReadReplyMessageSize(4));  // the read's reply last
        EXPECT_GE(arrivals[0].at - blockSent, delay);
        EXPECT_GE(arrivals[1].at - resendSent, delay);
        EXPECT_GE(arrivals[2].at, readSent);
        device.reset();
        out.Close();
        in.Close();
    }
}

// A device that floods its host after each answer (a message a cycle) and is stopped meanwhile
// still says what its flash holds, within the shutdown's limit.
TEST_F(DevsimDelayTest, AStopDuringItsOwnFloodStillGivesTheVerdict) {
    StartDevice(
        {"--unsolicited-after", "1-1000", "--unsolicited", "03", "--unsolicited-count", "1000"});
    if (HasFatalFailure()) {
        return;
    }
    Send(BeginRequest());
    ASSERT_FALSE(Take(2).empty()) << device->Output();  // the answer, and the flood has begun
    device->Quit();
    const auto code = device->Wait(5s);
    ASSERT_TRUE(code.has_value()) << device->Output();
    EXPECT_NE(device->Output().find("replies:"), std::string::npos) << device->Output();
}

}  // namespace
}  // namespace ferd
