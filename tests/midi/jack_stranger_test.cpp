// Strangers on JACK: while our ports are open on a device, another program's connection to them,
// or into the device's input, is cut at once, counted and told; our own connections stay; and
// the messages that arrive while a stranger is connected are counted. Skipped when no JACK
// server runs.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "tests/support/fake_host.h"
#include "tests/support/fake_jack_device.h"
#include "tests/support/test_patchbay.h"

namespace ferd {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Bytes;
using test::CFakeJackDevice;
using test::Eventually;
using test::Hex;
using test::PortNamed;

// What a port's stranger handler was told, from its watcher thread.
class CStrangerLog {
public:
    std::function<void(const StrangerEvent&)> Handler() {
        return [this](const StrangerEvent& event) {
            std::lock_guard lock(m_Mutex);
            m_Events.push_back(event);
        };
    }
    [[nodiscard]] std::vector<StrangerEvent> Events() const {
        std::lock_guard lock(m_Mutex);
        return m_Events;
    }
    [[nodiscard]] std::size_t Count() const { return Events().size(); }

private:
    mutable std::mutex m_Mutex;
    std::vector<StrangerEvent> m_Events;
};

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

const char* PlaceName(StrangerPlace place) {
    switch (place) {
        case StrangerPlace::OurInput:
            return "our input";
        case StrangerPlace::OurOutput:
            return "our output";
        case StrangerPlace::DeviceInput:
            return "the device's input";
    }
    return "?";
}

class JackStrangerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::JackServerRuns()) {
            GTEST_SKIP() << "No JACK server runs; scripts/test.sh starts one (scripts/jack.sh).";
        }
        ASSERT_TRUE(device.Ok());
        ASSERT_TRUE(stranger.Ok());
        ASSERT_TRUE(patchbay.Ok());
        out.SetStrangerHandler(outLog.Handler());
        in.SetStrangerHandler(inLog.Handler());
    }

    void OpenBoth() {
        std::optional<MidiPort> outPort;
        std::optional<MidiPort> inPort;
        const auto giveUp = Clock::now() + test::kJackPatience;
        while ((!outPort || !inPort) && Clock::now() < giveUp) {
            outPort = PortNamed(*services, PortDirection::Output, device.Name());
            inPort = PortNamed(*services, PortDirection::Input, device.Name());
        }
        ASSERT_TRUE(outPort && out.Open(*outPort));
        ASSERT_TRUE(inPort && in.Open(*inPort));
    }

    // Our ports' names, from the device's connections: ours are its only ones.
    void LearnOurNames() {
        const auto feeding =
            device.Client().Patchbay().ConnectionsOf(device.Client().InputPortName());
        const auto fed = device.Client().Patchbay().ConnectionsOf(device.Client().OutputPortName());
        ASSERT_EQ(feeding.size(), 1u);
        ASSERT_EQ(fed.size(), 1u);
        ourOutput = feeding[0];
        ourInput = fed[0];
    }

    // Whether the device still has exactly our two connections, and they carry messages.
    void ExpectOnlyOurConnectionsWork() {
        EXPECT_EQ(device.Client().Patchbay().ConnectionsOf(device.Client().InputPortName()),
                  std::vector<std::string>{ourOutput});
        EXPECT_EQ(device.Client().Patchbay().ConnectionsOf(device.Client().OutputPortName()),
                  std::vector<std::string>{ourInput});
        const Bytes request = Hex("F0 7E 00 06 01 F7");
        const Bytes reply = Hex("F0 7E 00 06 02 52 6E 00 00 00 01 00 00 00 F7");
        const std::size_t before = device.WaitForReceived(0).size();
        ASSERT_EQ(out.SendLongMessage(request), MidiSendResult::Sent);
        EXPECT_EQ(device.WaitForReceived(before + 1).back(), request);
        // Whatever a stranger slipped in before its cut is dropped first.
        while (in.GetFrontMessage()) {
            in.PopFrontMessage();
        }
        ASSERT_TRUE(device.Client().Send(reply));
        EXPECT_EQ(test::TakeMessages(in, 1), std::vector<Bytes>{reply});
    }

    CFakeJackDevice device{"device"};
    CFakeJackDevice stranger{"stranger"};
    test::CTestPatchbay patchbay;  // the stranger's program joins its ports through it
    // One services object for both ports, as a session has.
    std::shared_ptr<IMidiServices> services = CreateSystemMidiServices();
    CMidiOutPort out{services};
    CMidiInPort in{services};
    CStrangerLog outLog;
    CStrangerLog inLog;
    std::string ourOutput;
    std::string ourInput;
};

// Each place a stranger can join: cut, counted and told with its name, told again as one that
// came back when it reconnects, and our own connections carry on.
TEST_F(JackStrangerTest, AStrangersConnectionIsCutCountedAndToldAndComingBackIsToldSo) {
    struct Case {
        StrangerPlace place;
        bool toldByOutput;  // which of our ports tells it
    };
    const Case cases[] = {
        {StrangerPlace::OurInput, false},
        {StrangerPlace::OurOutput, true},
        {StrangerPlace::DeviceInput, true},
    };
    OpenBoth();
    LearnOurNames();
    if (HasFatalFailure()) {
        return;
    }
    const std::string strangerOut = stranger.Client().OutputPortName();
    const std::string strangerIn = stranger.Client().InputPortName();
    for (const Case& c : cases) {
        SCOPED_TRACE(PlaceName(c.place));
        // The connection the stranger makes, and which end is the stranger's.
        const std::string source = c.place == StrangerPlace::OurOutput ? ourOutput : strangerOut;
        const std::string destination = c.place == StrangerPlace::OurInput ? ourInput
                                        : c.place == StrangerPlace::OurOutput
                                            ? strangerIn
                                            : device.Client().InputPortName();
        const std::string strangersPort =
            c.place == StrangerPlace::OurOutput ? strangerIn : strangerOut;
        CStrangerLog& log = c.toldByOutput ? outLog : inLog;
        CStrangerLog& other = c.toldByOutput ? inLog : outLog;
        const StrangerCounts counts = c.toldByOutput ? out.Strangers() : in.Strangers();
        const std::size_t otherTold = other.Count();

        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "first time" : "back again");
            const std::size_t told = log.Count();
            const auto joined = Clock::now();
            ASSERT_TRUE(patchbay.Connect(source, destination));
            ASSERT_TRUE(Eventually([&] { return log.Count() > told; }));
            std::cout << PlaceName(c.place) << ": told after "
                      << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() -
                                                                               joined)
                             .count()
                      << " ms\n";
            const StrangerEvent event = log.Events().back();
            EXPECT_EQ(event.place, c.place);
            EXPECT_EQ(event.port, strangersPort);
            EXPECT_EQ(event.cameBack, round == 1);
            EXPECT_TRUE(event.cut);
            // Another client's view of the graph follows the cut with the server's next cycle.
            EXPECT_TRUE(Eventually([&] {
                return !Contains(device.Client().Patchbay().ConnectionsOf(destination), source);
            }));
            EXPECT_EQ(log.Count(), told + 1);  // told once
        }
        const StrangerCounts now = c.toldByOutput ? out.Strangers() : in.Strangers();
        EXPECT_EQ(now.seen, counts.seen + 2);
        EXPECT_EQ(now.cut, counts.cut + 2);
        EXPECT_GE(now.epoch, counts.epoch + 2);
        EXPECT_EQ(other.Count(), otherTold);  // the other port saw no stranger of its own
        ExpectOnlyOurConnectionsWork();
    }
}

TEST_F(JackStrangerTest, AStrangerFeedingTheDeviceBeforeTheOpenIsCutAtTheOpen) {
    const std::string deviceInput = device.Client().InputPortName();
    ASSERT_TRUE(patchbay.Connect(stranger.Client().OutputPortName(), deviceInput));
    ASSERT_TRUE(Eventually([&] { return device.InputConnections() == 1; }));
    OpenBoth();
    ASSERT_TRUE(Eventually([&] { return outLog.Count() == 1; }));
    LearnOurNames();
    const StrangerEvent event = outLog.Events()[0];
    EXPECT_EQ(event.place, StrangerPlace::DeviceInput);
    EXPECT_EQ(event.port, stranger.Client().OutputPortName());
    EXPECT_FALSE(event.cameBack);
    EXPECT_TRUE(event.cut);
    EXPECT_EQ(inLog.Count(), 0u);
    ExpectOnlyOurConnectionsWork();
}

TEST_F(JackStrangerTest, ClosedPortsGuardNothing) {
    OpenBoth();
    LearnOurNames();
    if (HasFatalFailure()) {
        return;
    }
    out.Close();
    in.Close();
    const std::string deviceInput = device.Client().InputPortName();
    ASSERT_TRUE(patchbay.Connect(stranger.Client().OutputPortName(), deviceInput));
    const auto joined = [&] {
        return Contains(device.Client().Patchbay().ConnectionsOf(deviceInput),
                        stranger.Client().OutputPortName());
    };
    ASSERT_TRUE(Eventually(joined));
    std::this_thread::sleep_for(200ms);  // a cut would come within a few cycles
    EXPECT_TRUE(joined());
    EXPECT_EQ(outLog.Count(), 0u);
    EXPECT_EQ(inLog.Count(), 0u);
}

// A guarded client without a cutter: the notification of a stranger's connection raises the
// epoch at once, connections that do not touch what it guards do not, and every message that
// arrives while a stranger is connected to our input is counted, the device's as well.
class JackGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::JackServerRuns()) {
            GTEST_SKIP() << "No JACK server runs; scripts/test.sh starts one (scripts/jack.sh).";
        }
        ASSERT_TRUE(device.Ok());
        ASSERT_TRUE(stranger.Ok());
        ASSERT_TRUE(patchbay.Ok());
    }

    // Our client with one port, connected with the device's and guarded.
    std::unique_ptr<CJackMidiClient> Guarded(bool output) {
        auto ours =
            CJackMidiClient::Open({.clientName = std::string(kOwnJackClientPrefix) + " guarded",
                                   .withInput = !output,
                                   .withOutput = output,
                                   .sink = [this](std::span<const std::uint8_t> message) {
                                       std::lock_guard lock(mutex);
                                       received.emplace_back(message.begin(), message.end());
                                   }});
        if (!ours) {
            return nullptr;
        }
        const std::string peer =
            output ? device.Client().InputPortName() : device.Client().OutputPortName();
        const MidiOpenFailure joined =
            output ? ours->ConnectOutput(peer) : ours->ConnectInput(peer);
        if (joined != MidiOpenFailure::None) {
            return nullptr;
        }
        ours->Guard({.peer = peer, .peerIsInput = output, .tally = tally});
        return ours;
    }

    std::size_t Received() {
        std::lock_guard lock(mutex);
        return received.size();
    }

    CFakeJackDevice device{"device"};
    CFakeJackDevice stranger{"stranger"};
    CFakeJackDevice bystander{"bystander"};
    test::CTestPatchbay patchbay;
    std::shared_ptr<StrangerTally> tally = std::make_shared<StrangerTally>();
    std::mutex mutex;
    std::vector<Bytes> received;
};

TEST_F(JackGuardTest, OnlyConnectionsThatTouchWhatIsGuardedRaiseTheEpoch) {
    ASSERT_TRUE(bystander.Ok());
    struct Case {
        const char* name;
        bool output;           // ours is an output feeding the device's input
        bool touchesOurs;      // the connection is a stranger's with our port
        bool intoDeviceInput;  // the connection feeds the device's input
        bool raises;
    };
    const Case cases[] = {
        {"a stranger into our input", false, true, false, true},
        {"a stranger into the device's input, ours an input", false, false, true, false},
        {"our output into a stranger", true, true, false, true},
        {"a stranger into the device's input, ours an output", true, false, true, true},
        {"the device's output into a stranger", true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tally = std::make_shared<StrangerTally>();
        auto ours = Guarded(c.output);
        ASSERT_NE(ours, nullptr);
        const std::string oursName = c.output ? ours->OutputPortName() : ours->InputPortName();
        std::string source = stranger.Client().OutputPortName();
        std::string destination = device.Client().InputPortName();
        if (c.touchesOurs) {
            source = c.output ? oursName : stranger.Client().OutputPortName();
            destination = c.output ? stranger.Client().InputPortName() : oursName;
        } else if (!c.intoDeviceInput) {
            source = device.Client().OutputPortName();
            destination = stranger.Client().InputPortName();
        }
        ASSERT_TRUE(patchbay.Connect(source, destination));
        // The server tells of connections in the order they are made: once the bystander's
        // connection into our port (always a stranger's) has raised the epoch, the one before
        // it has been told too.
        const std::string bystanderSource =
            c.output ? oursName : bystander.Client().OutputPortName();
        const std::string bystanderDestination =
            c.output ? bystander.Client().InputPortName() : oursName;
        ASSERT_TRUE(patchbay.Connect(bystanderSource, bystanderDestination));
        ASSERT_TRUE(Eventually([&] { return tally->epoch.load() >= (c.raises ? 2u : 1u); }));
        EXPECT_EQ(tally->epoch.load(), c.raises ? 2u : 1u);
        EXPECT_EQ(tally->messages.load(), 0u);
        (void)patchbay.Disconnect(source, destination);
        (void)patchbay.Disconnect(bystanderSource, bystanderDestination);
    }
}

TEST_F(JackGuardTest, MessagesArrivingWhileAStrangerIsConnectedAreCounted) {
    auto ours = Guarded(false);
    ASSERT_NE(ours, nullptr);
    const Bytes ok = Hex("F0 52 00 6E 02 F7");
    const Bytes status = Hex("F0 52 00 6E 00 00 F7");
    ASSERT_TRUE(device.Client().Send(status));
    ASSERT_TRUE(Eventually([&] { return Received() == 1; }));
    EXPECT_EQ(tally->messages.load(), 0u);
    EXPECT_EQ(tally->epoch.load(), 0u);

    ASSERT_EQ(stranger.Client().ConnectOutput(ours->InputPortName()), MidiOpenFailure::None);
    ASSERT_TRUE(stranger.Client().Send(ok));
    ASSERT_TRUE(device.Client().Send(status));
    ASSERT_TRUE(Eventually([&] { return Received() == 3; }));
    EXPECT_EQ(tally->messages.load(), 2u);  // which of them came from whom is not known
    EXPECT_GE(tally->epoch.load(), 3u);     // the connection and the two messages

    ASSERT_TRUE(patchbay.Disconnect(stranger.Client().OutputPortName(), ours->InputPortName()));
    ASSERT_TRUE(
        Eventually([&] { return patchbay.ConnectionsOf(ours->InputPortName()).size() == 1; }));
    const std::uint64_t epoch = tally->epoch.load();
    ASSERT_TRUE(device.Client().Send(status));
    ASSERT_TRUE(Eventually([&] { return Received() == 4; }));
    EXPECT_EQ(tally->messages.load(), 2u);
    EXPECT_EQ(tally->epoch.load(), epoch);
}

}  // namespace
}  // namespace ferd
