// ferd-devsim --chatter as the stranger that talks over the device: it sends ok replies to
// whatever it is connected to, and our open ports cut it from their own port and from the
// device's input, with every message that slipped in before the cut counted. Skipped when no
// JACK server runs.
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "midi/jack/jack_midi_client.h"
#include "midi/midi_in_port.h"
#include "midi/midi_out_port.h"
#include "protocol/messages.h"
#include "tests/e2e/devsim_process.h"
#include "tests/support/fake_jack_device.h"
#include "tests/support/test_patchbay.h"

namespace ferd {
namespace {

using test::JackServerRuns;
using test::PortNamed;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr auto kPatience = 60s;  // only a broken device ever waits this long

bool Eventually(const std::function<bool()>& condition) {
    return test::Eventually(condition, kPatience);
}
constexpr std::uint8_t kModel = 0x6E;

Bytes OkReply() {
    Bytes ok(kShortRequestSize);
    ok.resize(BuildOkReply(ok, kModel));
    return ok;
}

std::string UniqueName(const std::string& role) {
    static std::atomic<int> counter{0};
    return "ferd-" + role + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

// ferd-devsim under a name of its own, once its ports are listed.
std::unique_ptr<test::CDevsimProcess> StartDevsim(const std::string& name,
                                                  std::vector<std::string> flags) {
    flags.insert(flags.end(), {"--name", name, "--exit-after", "600"});
    auto process = std::make_unique<test::CDevsimProcess>(FERD_DEVSIM_PATH, flags);
    EXPECT_TRUE(process->Started());
    EXPECT_TRUE(Eventually([&] { return process->Output().find("ready") != std::string::npos; }))
        << process->Output();
    return process;
}

class DevsimChatterTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!JackServerRuns()) {
            GTEST_SKIP() << "No JACK server runs; scripts/test.sh starts one (scripts/jack.sh).";
        }
        patchbay =
            CJackMidiClient::Open({.clientName = std::string(kOwnJackClientPrefix) + " patchbay",
                                   .withInput = true,
                                   .sink = [this](std::span<const std::uint8_t> message) {
                                       std::lock_guard lock(mutex);
                                       heard.emplace_back(message.begin(), message.end());
                                   }});
        ASSERT_NE(patchbay, nullptr);
        ASSERT_TRUE(joiner.Ok());
        chatter = StartDevsim(chatterName, {"--chatter"});
    }

    std::size_t Heard() {
        std::lock_guard lock(mutex);
        return heard.size();
    }

    const std::string chatterName = UniqueName("chatter");
    std::mutex mutex;
    std::vector<Bytes> heard;  // declared before the client that fills it, so it goes after it
    std::unique_ptr<CJackMidiClient> patchbay;  // also listens, at its input
    test::CTestPatchbay joiner;                 // joins the chatter's ports with others
    std::unique_ptr<test::CDevsimProcess> chatter;
};

TEST_F(DevsimChatterTest, ChattersOkRepliesToWhateverItIsConnectedTo) {
    // Nothing before a connection.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(Heard(), 0u);
    ASSERT_EQ(patchbay->ConnectInput(chatterName + ":out"), MidiOpenFailure::None);
    ASSERT_TRUE(Eventually([&] { return Heard() >= 20; }));
    std::lock_guard lock(mutex);
    for (const Bytes& message : heard) {
        EXPECT_EQ(message, OkReply());
    }
}

TEST_F(DevsimChatterTest, IsCutFromOurInputAndFromTheDevicesInputWithWhatSlippedInCounted) {
    const std::string deviceName = UniqueName("chatter-device");
    auto device = StartDevsim(deviceName, {});
    // One services object for both ports, as a session has.
    std::shared_ptr<IMidiServices> services = CreateSystemMidiServices();
    CMidiOutPort out{services};
    CMidiInPort in{services};
    std::mutex logMutex;
    std::vector<StrangerEvent> told;
    const auto log = [&](const StrangerEvent& event) {
        std::lock_guard lock(logMutex);
        told.push_back(event);
    };
    const auto toldCount = [&] {
        std::lock_guard lock(logMutex);
        return told.size();
    };
    out.SetStrangerHandler(log);
    in.SetStrangerHandler(log);
    std::optional<MidiPort> outPort;
    std::optional<MidiPort> inPort;
    ASSERT_TRUE(Eventually([&] {
        outPort = PortNamed(*services, PortDirection::Output, deviceName);
        inPort = PortNamed(*services, PortDirection::Input, deviceName);
        return outPort && inPort;
    }));
    ASSERT_TRUE(out.Open(*outPort));
    ASSERT_TRUE(in.Open(*inPort));
    const std::vector<std::string> ours = patchbay->Patchbay().ConnectionsOf(deviceName + ":out");
    ASSERT_EQ(ours.size(), 1u);

    // Into our input: cut, and every ok reply that reached our queue was counted as a message
    // that arrived while a stranger was connected.
    ASSERT_TRUE(joiner.Connect(chatterName + ":out", ours[0]));
    ASSERT_TRUE(Eventually([&] { return toldCount() == 1; }));
    {
        std::lock_guard lock(logMutex);
        EXPECT_EQ(told[0].place, StrangerPlace::OurInput);
        EXPECT_EQ(told[0].port, chatterName + ":out");
        EXPECT_TRUE(told[0].cut);
    }
    std::this_thread::sleep_for(100ms);  // what was under way has arrived
    std::uint64_t slipped = 0;
    while (const auto front = in.GetFrontMessage()) {
        slipped += Bytes(front->begin(), front->end()) == OkReply();
        in.PopFrontMessage();
    }
    EXPECT_LE(slipped, in.Strangers().messages);
    std::cout << slipped << " ok replies slipped in before the cut; " << in.Strangers().messages
              << " messages counted\n";

    // Into the device's input: cut as well, told by the output.
    ASSERT_TRUE(joiner.Connect(chatterName + ":out", deviceName + ":in"));
    ASSERT_TRUE(Eventually([&] { return toldCount() == 2; }));
    {
        std::lock_guard lock(logMutex);
        EXPECT_EQ(told[1].place, StrangerPlace::DeviceInput);
        EXPECT_EQ(told[1].port, chatterName + ":out");
    }
    EXPECT_EQ(out.Strangers().cut, 1u);

    // The device still answers us (after its answers to what the chatter slipped in, if any).
    Bytes request(kIdentityRequestSize);
    request.resize(BuildIdentityRequest(request));
    ASSERT_EQ(out.SendLongMessage(request), MidiSendResult::Sent);
    EXPECT_TRUE(Eventually([&] {
        const auto front = in.GetFrontMessage();
        if (!front) {
            return false;
        }
        const bool identity = front->size() == kIdentityAnswerSize;
        in.PopFrontMessage();
        return identity;
    }));
    out.Close();
    in.Close();
    device->Quit();
    ASSERT_EQ(device->Wait(20s), 0);
    EXPECT_NE(device->Output().find("identity requests: 1,"), std::string::npos)
        << device->Output();
}

}  // namespace
}  // namespace ferd
