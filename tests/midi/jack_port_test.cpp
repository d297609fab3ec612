// CMidiOutPort and CMidiInPort over a running JACK server, against a fake device made of one JACK
// client with an input and an output port. Skipped when no JACK server runs.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "midi/jack/jack_midi_client.h"
#include "midi/jack/jack_services.h"
#include "midi/midi_in_port.h"
#include "midi/midi_out_port.h"
#include "tests/support/fake_host.h"
#include "tests/support/fake_jack_device.h"

namespace ferd {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Bytes;
using test::Hex;

constexpr auto kPatience = test::kJackPatience;
using test::CFakeJackDevice;
using test::Eventually;
using test::JackServerRuns;
using test::PortNamed;
using test::PortsNamed;
using test::TakeMessages;

// The server our clients reach, which keys the device locks: libjack's choice, from the
// environment. Needs no server.
TEST(JackServerName, IsTheEnvironmentsChoiceElseDefault) {
    const char* before = std::getenv("JACK_DEFAULT_SERVER");
    const std::string saved = before != nullptr ? before : "";
    struct Case {
        const char* value;  // null: unset
        const char* expected;
    };
    const Case cases[] = {{nullptr, "default"}, {"", "default"}, {"studio", "studio"}};
    for (const Case& c : cases) {
        if (c.value != nullptr) {
            ::setenv("JACK_DEFAULT_SERVER", c.value, 1);
        } else {
            ::unsetenv("JACK_DEFAULT_SERVER");
        }
        EXPECT_EQ(JackServerName(), c.expected) << (c.value != nullptr ? c.value : "(unset)");
    }
    if (before != nullptr) {
        ::setenv("JACK_DEFAULT_SERVER", saved.c_str(), 1);
    } else {
        ::unsetenv("JACK_DEFAULT_SERVER");
    }
}

class JackPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!JackServerRuns()) {
            GTEST_SKIP() << "No JACK server runs; scripts/test.sh starts one (scripts/jack.sh).";
        }
        ASSERT_TRUE(device.Ok());
        // A new client's ports enter the server's lists with its next cycle.
        const auto giveUp = Clock::now() + kPatience;
        while ((!outPort || !inPort) && Clock::now() < giveUp) {
            outPort = PortNamed(*services, PortDirection::Output, device.Name());
            inPort = PortNamed(*services, PortDirection::Input, device.Name());
        }
        ASSERT_TRUE(outPort);
        ASSERT_TRUE(inPort);
    }

    // One services object for both ports, as a session has.
    std::shared_ptr<IMidiServices> services = CreateSystemMidiServices();
    CFakeJackDevice device;
    CMidiOutPort out{services};
    CMidiInPort in{services};
    std::optional<MidiPort> outPort;
    std::optional<MidiPort> inPort;
};

// The ports of our own clients that carry ports, by client: "FerdUpdator" -> its port names.
std::map<std::string, std::set<std::string>> OurClientsPorts(const CJackMidiClient& looker) {
    std::map<std::string, std::set<std::string>> clients;
    for (const bool takingInput : {true, false}) {
        for (const JackPortName& port : looker.Patchbay().MidiPorts(takingInput)) {
            if (port.client.starts_with(kOwnJackClientPrefix)) {
                clients[port.client].insert(port.full);
            }
        }
    }
    return clients;
}

// Our input and output port among our clients' ports ("client:in", "client:out"); empty when
// not there.
struct OurPorts {
    std::string in;
    std::string out;
};
OurPorts PortsOf(const std::map<std::string, std::set<std::string>>& clients) {
    OurPorts ports;
    for (const auto& [client, names] : clients) {
        ports.in = names.count(client + ":in") != 0 ? client + ":in" : ports.in;
        ports.out = names.count(client + ":out") != 0 ? client + ":out" : ports.out;
    }
    return ports;
}

// Whether our clients of an update are a client for each port, each with that port alone.
::testing::AssertionResult HasAClientForEachPort(
    const std::map<std::string, std::set<std::string>>& clients) {
    const OurPorts ports = PortsOf(clients);
    if (ports.in.empty() || ports.out.empty() || clients.size() != 2) {
        return ::testing::AssertionFailure()
               << clients.size() << " clients of ours with ports; in '" << ports.in << "', out '"
               << ports.out << "'";
    }
    for (const auto& [client, names] : clients) {
        if (names.size() != 1) {
            return ::testing::AssertionFailure() << client << " has " << names.size() << " ports";
        }
    }
    return ::testing::AssertionSuccess();
}

// The client a port name ("client:port") belongs to.
std::string ClientOf(const std::string& port) {
    return port.substr(0, port.rfind(':'));
}

// Whether the device's ports are connected with our in and out, and nothing else.
bool JoinedWithOurs(CFakeJackDevice& device, const OurPorts& ours) {
    const std::vector<std::string> intoDevice =
        device.Client().Patchbay().ConnectionsOf(device.Client().InputPortName());
    const std::vector<std::string> fromDevice =
        device.Client().Patchbay().ConnectionsOf(device.Client().OutputPortName());
    return intoDevice == std::vector<std::string>{ours.out} &&
           fromDevice == std::vector<std::string>{ours.in};
}

// One exchange both ways: the request reaches the device, its reply reaches the input.
void ExchangeOneMessage(CMidiOutPort& out, CMidiInPort& in, CFakeJackDevice& device,
                        std::size_t received) {
    const Bytes request = Hex("F0 7E 00 06 01 F7");
    const Bytes reply = Hex("F0 7E 00 06 02 52 6E 00 00 00 01 00 00 00 F7");
    ASSERT_EQ(out.SendLongMessage(request), MidiSendResult::Sent);
    EXPECT_EQ(device.WaitForReceived(received).size(), received);
    ASSERT_TRUE(device.Client().Send(reply));
    EXPECT_EQ(TakeMessages(in, 1), std::vector<Bytes>{reply});
}

TEST_F(JackPortTest, OpenConnectsToTheDeviceAndCloseDisconnects) {
    ASSERT_TRUE(out.Open(*outPort));
    ASSERT_TRUE(in.Open(*inPort));
    EXPECT_TRUE(out.Open(*outPort));  // same index: stays open
    EXPECT_EQ(device.InputConnections(), 1);
    EXPECT_EQ(device.OutputConnections(), 1);
    EXPECT_TRUE(out.Close());
    EXPECT_TRUE(in.Close());
    EXPECT_EQ(device.InputConnections(), 0);
    EXPECT_EQ(device.OutputConnections(), 0);
    EXPECT_FALSE(out.Close());
}

// The input and the output have a client each, whichever opens first, and each goes with its
// port's close, whichever closes first. One client for both ports would form a loop with the
// device's client, in which one connection delivers a cycle late.
TEST_F(JackPortTest, InputAndOutputHaveAClientEachThatGoesWithItsClose) {
    auto looker =
        CJackMidiClient::Open({.clientName = std::string(kOwnJackClientPrefix) + " looker"});
    ASSERT_NE(looker, nullptr);
    struct Case {
        const char* name;
        bool outputFirst;  // opened first
        bool outputClosesFirst;
    };
    const Case cases[] = {
        {"out, in; out closes first", true, true},
        {"out, in; in closes first", true, false},
        {"in, out; out closes first", false, true},
        {"in, out; in closes first", false, false},
    };
    std::size_t received = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.outputFirst) {
            ASSERT_TRUE(out.Open(*outPort));
            ASSERT_TRUE(in.Open(*inPort));
        } else {
            ASSERT_TRUE(in.Open(*inPort));
            ASSERT_TRUE(out.Open(*outPort));
        }
        const auto clients = OurClientsPorts(*looker);
        ASSERT_TRUE(HasAClientForEachPort(clients));
        const OurPorts ours = PortsOf(clients);
        EXPECT_TRUE(JoinedWithOurs(device, ours));
        ExchangeOneMessage(out, in, device, ++received);

        // The one left keeps working; the closed one's connection is gone.
        if (c.outputClosesFirst) {
            ASSERT_TRUE(out.Close());
            // The server's graph takes the change at its next cycle.
            EXPECT_TRUE(Eventually([&] {
                return device.Client()
                    .Patchbay()
                    .ConnectionsOf(device.Client().InputPortName())
                    .empty();
            }));
            const Bytes reply = Hex("F0 52 00 6E 00 00 F7");
            ASSERT_TRUE(device.Client().Send(reply));
            EXPECT_EQ(TakeMessages(in, 1), std::vector<Bytes>{reply});
            EXPECT_FALSE(in.IsDeviceGone());
        } else {
            ASSERT_TRUE(in.Close());
            // The server's graph takes the change at its next cycle.
            EXPECT_TRUE(Eventually([&] {
                return device.Client()
                    .Patchbay()
                    .ConnectionsOf(device.Client().OutputPortName())
                    .empty();
            }));
            ASSERT_EQ(out.SendLongMessage(Hex("F0 7E 00 06 01 F7")), MidiSendResult::Sent);
            EXPECT_EQ(device.WaitForReceived(++received).size(), received);
            EXPECT_FALSE(out.IsDeviceGone());
        }
        // The closed port's client goes with it; the other's stays.
        auto left = clients;
        left.erase(ClientOf(c.outputClosesFirst ? ours.out : ours.in));
        EXPECT_TRUE(Eventually([&] { return OurClientsPorts(*looker) == left; }));
        ASSERT_TRUE(c.outputClosesFirst ? in.Close() : out.Close());
        EXPECT_TRUE(Eventually([&] { return OurClientsPorts(*looker).empty(); }))
            << "no client of ours is left behind";
    }
}

// A second update reopens each port while the other is still open (the session closes and
// reopens the output first, then the input): each port's client comes back under its name, the
// first message each way arrives, and our own disconnection at the close is not taken for the
// device going.
TEST_F(JackPortTest, ReopeningOnePortWhileTheOtherIsOpenBringsItsClientBack) {
    std::atomic<int> gone{0};
    out.SetDeviceGoneHandler([&] { gone.fetch_add(1); });
    in.SetDeviceGoneHandler([&] { gone.fetch_add(1); });
    auto looker =
        CJackMidiClient::Open({.clientName = std::string(kOwnJackClientPrefix) + " looker"});
    ASSERT_NE(looker, nullptr);
    ASSERT_TRUE(out.Open(*outPort));
    ASSERT_TRUE(in.Open(*inPort));
    const auto first = OurClientsPorts(*looker);
    ASSERT_TRUE(HasAClientForEachPort(first));
    constexpr int kRounds = 5;
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE(round);
        out.Close();
        ASSERT_TRUE(out.Open(*outPort));
        in.Close();
        ASSERT_TRUE(in.Open(*inPort));
        EXPECT_EQ(OurClientsPorts(*looker), first);
        EXPECT_TRUE(JoinedWithOurs(device, PortsOf(first)));
        ExchangeOneMessage(out, in, device, static_cast<std::size_t>(round));
    }
    std::this_thread::sleep_for(200ms);  // a late word of the closes would come within cycles
    EXPECT_EQ(gone.load(), 0);
    EXPECT_FALSE(out.IsDeviceGone());
    EXPECT_FALSE(in.IsDeviceGone());
}

// Two updaters side by side (each its own services, as each process has), each on a device of
// its own: each has a client for each port, numbered by the server.
TEST_F(JackPortTest, TwoUpdatersSideBySideHaveClientsOfTheirOwn) {
    CFakeJackDevice second;
    ASSERT_TRUE(second.Ok());
    auto otherServices = CreateSystemMidiServices();
    CMidiOutPort otherOut(otherServices);
    CMidiInPort otherIn(otherServices);
    std::optional<MidiPort> otherOutPort;
    std::optional<MidiPort> otherInPort;
    const auto giveUp = Clock::now() + kPatience;
    while ((!otherOutPort || !otherInPort) && Clock::now() < giveUp) {
        otherOutPort = PortNamed(*otherServices, PortDirection::Output, second.Name());
        otherInPort = PortNamed(*otherServices, PortDirection::Input, second.Name());
    }
    ASSERT_TRUE(otherOutPort);
    ASSERT_TRUE(otherInPort);
    ASSERT_TRUE(out.Open(*outPort));
    ASSERT_TRUE(in.Open(*inPort));
    ASSERT_TRUE(otherOut.Open(*otherOutPort));
    ASSERT_TRUE(otherIn.Open(*otherInPort));

    auto looker =
        CJackMidiClient::Open({.clientName = std::string(kOwnJackClientPrefix) + " looker"});
    ASSERT_NE(looker, nullptr);
    const auto clients = OurClientsPorts(*looker);
    EXPECT_EQ(clients.size(), 4u);
    const std::string prefix = kOwnJackClientPrefix;
    for (const std::string& plain : {prefix + " in", prefix + " out"}) {
        EXPECT_EQ(clients.count(plain), 1u) << "the first takes the plain name " << plain;
    }
    // Each updater's ports, from its device's connections.
    const auto oursOf = [](CFakeJackDevice& d) {
        return OurPorts{
            .in = d.Client().Patchbay().ConnectionsOf(d.Client().OutputPortName()).at(0),
            .out = d.Client().Patchbay().ConnectionsOf(d.Client().InputPortName()).at(0)};
    };
    const OurPorts ours = oursOf(device);
    const OurPorts theirs = oursOf(second);
    for (const OurPorts& each : {ours, theirs}) {
        EXPECT_NE(ClientOf(each.in), ClientOf(each.out));
        EXPECT_EQ(clients.count(ClientOf(each.in)), 1u) << each.in;
        EXPECT_EQ(clients.count(ClientOf(each.out)), 1u) << each.out;
    }
    EXPECT_NE(ClientOf(ours.in), ClientOf(theirs.in));
    EXPECT_NE(ClientOf(ours.out), ClientOf(theirs.out));
    EXPECT_TRUE(JoinedWithOurs(device, ours));
    EXPECT_TRUE(JoinedWithOurs(second, theirs));
    ExchangeOneMessage(out, in, device, 1);
    ExchangeOneMessage(otherOut, otherIn, second, 1);
}

TEST_F(JackPortTest, OpenOnAnotherPortMovesToThatDevice) {
    CFakeJackDevice second;
    ASSERT_TRUE(second.Ok());
    // Both places from one listing: tests running alongside add and remove devices of their own.
    auto ports = PortsNamed(*services, PortDirection::Output, {device.Name(), second.Name()});
    const auto giveUp = Clock::now() + kPatience;
    while ((!ports[0] || !ports[1]) && Clock::now() < giveUp) {
        ports = PortsNamed(*services, PortDirection::Output, {device.Name(), second.Name()});
    }
    ASSERT_TRUE(ports[0]);
    ASSERT_TRUE(ports[1]);
    ASSERT_TRUE(out.Open(*ports[0]));
    ASSERT_TRUE(out.Open(*ports[1]));
    EXPECT_EQ(device.InputConnections(), 0);
    EXPECT_EQ(second.InputConnections(), 1);
}

TEST_F(JackPortTest, BackToBackMessagesBecomeEntriesInOrderAndNotesNone) {
    ASSERT_TRUE(in.Open(*inPort));
    const Bytes note = Hex("90 3C 7F");
    ASSERT_TRUE(device.Client().Send(Hex("F0 52 00 6E 02 F7")));
    ASSERT_TRUE(device.Client().Send(note));
    ASSERT_TRUE(device.Client().Send(Hex("F0 52 00 6E 00 0B F7")));
    EXPECT_EQ(TakeMessages(in, 2),
              (std::vector<Bytes>{Hex("F0 52 00 6E 02 F7"), Hex("F0 52 00 6E 00 0B F7")}));
    EXPECT_FALSE(in.GetFrontMessage());  // the note added nothing
}

TEST_F(JackPortTest, A10000ByteMessageArrivesAsTwoPieces) {
    ASSERT_TRUE(in.Open(*inPort));
    Bytes message(10000);
    for (std::size_t i = 0; i < message.size(); ++i) {
        message[i] = static_cast<std::uint8_t>(i % 0x80);
    }
    message.front() = 0xF0;
    message.back() = 0xF7;
    ASSERT_TRUE(device.Client().Send(message));
    const std::vector<Bytes> pieces = TakeMessages(in, 2);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].size(), 8192u);
    EXPECT_EQ(pieces[1].size(), 10000u - 8192u);
    Bytes joined = pieces[0];
    joined.insert(joined.end(), pieces[1].begin(), pieces[1].end());
    EXPECT_EQ(joined, message);
}

TEST_F(JackPortTest, OverlappingSendsFromTwoThreadsArriveWhole) {
    ASSERT_TRUE(out.Open(*outPort));
    Bytes block(4700, 0x0A);
    block.front() = 0xF0;
    block.back() = 0xF7;
    const Bytes ack = Hex("F0 52 00 6E 00 00 F7");
    constexpr int kEach = 30;
    std::thread worker([&] {
        for (int i = 0; i < kEach; ++i) {
            EXPECT_EQ(out.SendLongMessage(block), MidiSendResult::Sent);
        }
    });
    for (int i = 0; i < kEach; ++i) {
        EXPECT_EQ(out.SendLongMessage(ack), MidiSendResult::Sent);
    }
    worker.join();
    const std::vector<Bytes> received = device.WaitForReceived(2 * kEach);
    ASSERT_EQ(received.size(), 2u * kEach);
    int blocks = 0;
    for (const Bytes& message : received) {
        EXPECT_TRUE(message == block || message == ack);
        blocks += message == block;
    }
    EXPECT_EQ(blocks, kEach);
}

TEST_F(JackPortTest, VanishedDeviceFailsSendsAndReopening) {
    ASSERT_TRUE(out.Open(*outPort));
    ASSERT_TRUE(in.Open(*inPort));
    ASSERT_EQ(out.SendLongMessage(Hex("F0 7E 00 06 01 F7")), MidiSendResult::Sent);
    device.Vanish();
    // The server removes the device's ports with its client; sends fail from then on.
    const auto giveUp = Clock::now() + kPatience;
    while (out.SendLongMessage(Hex("F0 7E 00 06 01 F7")) == MidiSendResult::Sent &&
           Clock::now() < giveUp) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(out.SendLongMessage(Hex("F0 7E 00 06 01 F7")), MidiSendResult::Gone);
    out.Close();
    in.Close();
    EXPECT_FALSE(out.Open(*outPort));  // the list the user saw still has it; it is gone
    EXPECT_FALSE(in.Open(*inPort));
    EXPECT_FALSE(PortNamed(*services, PortDirection::Output, device.Name()));
}

TEST_F(JackPortTest, AVanishingDeviceIsToldToBothPortsAtOnceAndSendsFailAtOnce) {
    std::atomic<int> outGone{0};
    std::atomic<int> inGone{0};
    out.SetDeviceGoneHandler([&] { outGone.fetch_add(1); });
    in.SetDeviceGoneHandler([&] { inGone.fetch_add(1); });
    ASSERT_TRUE(out.Open(*outPort));
    ASSERT_TRUE(in.Open(*inPort));
    EXPECT_FALSE(out.IsDeviceGone());
    EXPECT_FALSE(in.IsDeviceGone());
    const auto vanished = Clock::now();
    device.Vanish();
    // Told by the server's notifications, without a send: nothing waits for a time-out.
    EXPECT_TRUE(Eventually([&] { return outGone.load() == 1 && inGone.load() == 1; }));
    std::cout
        << "gone told after "
        << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - vanished).count()
        << " ms\n";
    EXPECT_TRUE(out.IsDeviceGone());
    EXPECT_TRUE(in.IsDeviceGone());
    const auto sent = Clock::now();
    EXPECT_EQ(out.SendLongMessage(Hex("F0 7E 00 06 01 F7")), MidiSendResult::Gone);
    EXPECT_LT(Clock::now() - sent, kJackSendLimit);  // not after the send's limit
    out.Close();
    in.Close();
    EXPECT_EQ(outGone.load(), 1);
    EXPECT_EQ(inGone.load(), 1);
}

TEST_F(JackPortTest, ABrokenConnectionCountsAsGone) {
    std::atomic<int> inGone{0};
    in.SetDeviceGoneHandler([&] { inGone.fetch_add(1); });
    ASSERT_TRUE(in.Open(*inPort));
    // Someone else (a patchbay) breaks our connection while the device stays.
    auto patchbay =
        CJackMidiClient::Open({.clientName = std::string(kOwnJackClientPrefix) + " patchbay"});
    ASSERT_NE(patchbay, nullptr);
    ASSERT_EQ(patchbay->Patchbay().DisconnectAll(device.Client().OutputPortName()), true);
    EXPECT_TRUE(Eventually([&] { return inGone.load() == 1; }));
    EXPECT_TRUE(in.IsDeviceGone());
}

TEST_F(JackPortTest, ClosingIsNotTheDeviceGoing) {
    std::atomic<int> gone{0};
    out.SetDeviceGoneHandler([&] { gone.fetch_add(1); });
    in.SetDeviceGoneHandler([&] { gone.fetch_add(1); });
    ASSERT_TRUE(out.Open(*outPort));
    ASSERT_TRUE(in.Open(*inPort));
    out.Close();
    in.Close();
    device.Vanish();
    std::this_thread::sleep_for(200ms);  // a wrong word would come within a few cycles
    EXPECT_EQ(gone.load(), 0);
}

TEST_F(JackPortTest, TheFirstMessageAfterOpeningArrivesBothWays) {
    // Opened afresh many times: each time the very first message in each direction arrives.
    constexpr int kRounds = 10;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_TRUE(out.Open(*outPort));
        ASSERT_TRUE(in.Open(*inPort));
        const Bytes request = Hex("F0 7E 00 06 01 F7");
        const Bytes reply = Hex("F0 7E 00 06 02 52 6E 00 00 00 01 00 00 00 F7");
        ASSERT_EQ(out.SendLongMessage(request), MidiSendResult::Sent);
        ASSERT_TRUE(device.Client().Send(reply));
        EXPECT_EQ(device.WaitForReceived(static_cast<std::size_t>(round) + 1).size(),
                  static_cast<std::size_t>(round) + 1)
            << "round " << round;
        EXPECT_EQ(TakeMessages(in, 1), std::vector<Bytes>{reply}) << "round " << round;
        out.Close();
        in.Close();
    }
}

TEST_F(JackPortTest, AFailedOpenSaysWhy) {
    // Listed, then gone before the open.
    CFakeJackDevice brief;
    ASSERT_TRUE(brief.Ok());
    CMidiOutPort port(services);
    std::optional<MidiPort> entry;
    const auto giveUp = Clock::now() + kPatience;
    while (!entry && Clock::now() < giveUp) {
        entry = PortNamed(*services, PortDirection::Output, brief.Name());
    }
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->backend, "JACK");
    EXPECT_EQ(AddressText(entry->address), brief.Name() + ":in");
    EXPECT_EQ(entry->server, JackServerName()) << "the server it was listed on";
    brief.Vanish();
    EXPECT_FALSE(port.Open(*entry));
    EXPECT_EQ(port.LastOpenFailure(), MidiOpenFailure::NoSuchPort);

    auto client = CJackMidiClient::Open(
        {.clientName = std::string(kOwnJackClientPrefix) + " connector", .withOutput = true});
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->ConnectOutput("no-such-client:in"), MidiOpenFailure::NoSuchPort);
    // Our output to another output: the server refuses.
    EXPECT_EQ(client->ConnectOutput(device.Client().OutputPortName()),
              MidiOpenFailure::ConnectionRefused);
}

TEST(JackServerless, NoServerIsToldAsSuch) {
    // A server name that nobody runs.
    MidiOpenFailure failure = MidiOpenFailure::None;
    const char* saved = std::getenv("JACK_DEFAULT_SERVER");
    const std::string restore = saved != nullptr ? saved : "";
    ::setenv("JACK_DEFAULT_SERVER", ("ferd-nobody-" + std::to_string(getpid())).c_str(), 1);
    auto client = CJackMidiClient::Open(
        {.clientName = std::string(kOwnJackClientPrefix) + " probe", .withOutput = true}, &failure);
    if (saved != nullptr) {
        ::setenv("JACK_DEFAULT_SERVER", restore.c_str(), 1);
    } else {
        ::unsetenv("JACK_DEFAULT_SERVER");
    }
    EXPECT_EQ(client, nullptr);
    EXPECT_EQ(failure, MidiOpenFailure::NoServer);
}

// libjack closes every client of a process when a client is opened after another client's open
// failed half-way, which a loaded server makes happen. So while an update's client is open, a
// listing asks through it and opens no client of its own.
TEST_F(JackPortTest, AListingWhileAPortIsOpenOpensNoClientBesideIt) {
    // The server tells the watcher of new clients in the order they came; a marker client
    // closes each stretch, so that what the watcher counted is all that stretch opened.
    struct Watch {
        std::atomic<int> listers{0};
        std::atomic<int> markers{0};
        std::vector<int> listersByStretch;  // the watcher's thread only, until it is closed
    } watch;
    jack_client_t* watcher = jack_client_open("ferd-test-watcher", JackNoStartServer, nullptr);
    ASSERT_NE(watcher, nullptr);
    jack_set_client_registration_callback(
        watcher,
        [](const char* name, int registered, void* arg) {
            auto& w = *static_cast<Watch*>(arg);
            const std::string_view client(name);
            if (registered == 0) {
                return;
            }
            if (client.starts_with(std::string(kOwnJackClientPrefix) + " list")) {
                ++w.listers;
            } else if (client.starts_with("ferd-test-marker")) {
                w.listersByStretch.push_back(w.listers.exchange(0));
                ++w.markers;
            }
        },
        &watch);
    ASSERT_EQ(jack_activate(watcher), 0);
    const auto endStretch = [&] {
        const int before = watch.markers.load();
        jack_client_t* marker = jack_client_open("ferd-test-marker", JackNoStartServer, nullptr);
        ASSERT_NE(marker, nullptr);
        jack_client_close(marker);
        ASSERT_TRUE(Eventually([&] { return watch.markers.load() > before; }));
    };
    const auto listTwice = [&] {
        EXPECT_TRUE(PortNamed(*services, PortDirection::Output, device.Name()))
            << "the listing shows the device";
        EXPECT_TRUE(PortNamed(*services, PortDirection::Input, device.Name()));
    };

    endStretch();
    listTwice();  // no port open: a client of its own for each listing
    endStretch();
    ASSERT_TRUE(out.Open(*outPort));
    endStretch();
    listTwice();  // the port's client is asked
    endStretch();
    out.Close();
    jack_deactivate(watcher);
    jack_client_close(watcher);
    ASSERT_EQ(watch.listersByStretch.size(), 4U);
    EXPECT_GT(watch.listersByStretch[1], 0) << "the watch sees listers";
    EXPECT_EQ(watch.listersByStretch[3], 0) << "no lister beside an open port";
}

// Other clients come and go in another process (jack_lsp opens and closes one each time), as
// they do on a user's desktop; within one process libjack can deadlock when clients are opened
// and closed on several threads at once, which is not what this test is about.
TEST_F(JackPortTest, ListingsShowEveryPortWhileOtherClientsComeAndGo) {
    // The churn stops between two clients when the stop file appears: a client killed in the
    // middle of its open can leave a lock of libjack's per-user metadata database held, and every
    // later open of any JACK client of this user waits on it for good.
    const std::string stop =
        (std::filesystem::temp_directory_path() / ("ferd-churn-stop-" + std::to_string(getpid())))
            .string();
    std::filesystem::remove(stop);
    const pid_t churn = fork();
    ASSERT_GE(churn, 0);
    if (churn == 0) {
        // A group of its own, and none of this process's JACK descriptors: the server must not
        // take a leftover copy for a client of ours that still lives.
        setpgid(0, 0);
        close_range(3, ~0U, 0);
        execl("/bin/sh", "sh", "-c", "while [ ! -e \"$0\" ]; do jack_lsp >/dev/null 2>&1; done",
              stop.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    setpgid(churn, churn);
    int missed = 0;
    for (int i = 0; i < 40; ++i) {
        if (!PortNamed(*services, PortDirection::Output, device.Name()) ||
            !PortNamed(*services, PortDirection::Input, device.Name())) {
            ++missed;
        }
    }
    std::ofstream(stop.c_str()).close();  // the stop file
    int status = 0;
    for (int wait = 0; wait < 1000 && waitpid(churn, &status, WNOHANG) == 0; ++wait) {
        std::this_thread::sleep_for(10ms);
    }
    // A jack_lsp that hangs (it clashes with a namesake on another server) is ended after all.
    if (kill(-churn, SIGKILL) == 0) {
        waitpid(churn, &status, 0);
    }
    std::filesystem::remove(stop);
    EXPECT_EQ(missed, 0);
}

}  // namespace
}  // namespace ferd
