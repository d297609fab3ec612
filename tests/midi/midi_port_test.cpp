// CMidiOutPort and CMidiInPort over the in-process loopback: open and close, names, the received-
// message queue, overlapping sends, and a device that vanishes; the input's overrun count.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "midi/midi_in_port.h"
#include "midi/midi_out_port.h"
#include "midi/port_listing.h"
#include "tests/support/fake_host.h"
#include "tests/support/loopback_services.h"
#include "tests/support/short_message.h"

namespace ferd {
namespace {

using test::Bytes;
using test::Hex;

// Copies the bytes out, because the span that GetFrontMessage returns points into the port's own
// storage; the copy can still be compared after the message is popped. An empty result means that
// nothing is queued.
Bytes Front(CMidiInPort& port) {
    const auto front = port.GetFrontMessage();
    return front ? Bytes(front->begin(), front->end()) : Bytes{};
}

class MidiPortTest : public ::testing::Test {
protected:
    // The order of the Add calls sets the list positions that the tests use: outs[0] is the synth,
    // outs[1] and outs[2] are the two devices of one name, and ins[0] and ins[1] the two inputs. A
    // failed size check here is fatal, so no test body goes on to index a list that is too short.
    void SetUp() override {
        synthOut = services->AddOutput("Synth", [this](std::span<const std::uint8_t> bytes) {
            // The device function can run on whichever thread sends, so the record is guarded
            // here.
            std::lock_guard lock(sentMutex);
            sentToSynth.emplace_back(bytes.begin(), bytes.end());
        });
        deviceOut = services->AddOutput("USB Audio Device");
        deviceOut2 = services->AddOutput("USB Audio Device");
        deviceIn = services->AddInput("USB Audio Device");
        deviceIn2 = services->AddInput("USB Audio Device");
        outs = ListPorts(*services, PortDirection::Output, PortListMode::Every);
        ins = ListPorts(*services, PortDirection::Input, PortListMode::Every);
        ASSERT_EQ(outs.size(), 3u);
        ASSERT_EQ(ins.size(), 2u);
    }

    // A port of these services that is not (or no longer) there.
    static MidiPort Missing() {
        // The backend is the right one and only the address matches no device, so an Open has to
        // fail on the address itself.
        return {.name = "Nowhere", .backend = "loopback", .address = TextAddress{"999"}};
    }

    std::shared_ptr<CLoopbackServices> services = std::make_shared<CLoopbackServices>();
    // The ids the services hand out, with which the tests reach a device behind the port's back.
    // The same number, as text, is the address in the port lists.
    int synthOut = 0, deviceOut = 0, deviceOut2 = 0, deviceIn = 0, deviceIn2 = 0;
    std::mutex sentMutex;
    std::vector<Bytes> sentToSynth;
    // Both lists are taken once in SetUp and not refreshed, so a test can try to open an entry
    // whose device has gone since.
    std::vector<MidiPort> outs;  // as a view chose from them
    std::vector<MidiPort> ins;
};

// The first of two equal names stays as it is and the second gets the number. Inputs and outputs
// are counted apart: the second input is "(2)" although two outputs already bear the name.
TEST_F(MidiPortTest, ListsNameEveryDeviceAndNumberSharedNames) {
    EXPECT_EQ(outs[0].name, "Synth");
    EXPECT_EQ(outs[1].name, "USB Audio Device");
    EXPECT_EQ(outs[2].name, "USB Audio Device (2)");
    EXPECT_EQ(ins[1].name, "USB Audio Device (2)");
}

// Close returns whether there was something to close, which the tests use to see if a port is
// open. One port holds one device, so opening outs[2] has to release deviceOut without a Close in
// between.
TEST_F(MidiPortTest, OutputOpenOnTheSamePortKeepsTheDeviceAndAnotherClosesFirst) {
    CMidiOutPort out(services);
    EXPECT_FALSE(out.Close());  // closed: nothing to do
    ASSERT_TRUE(out.Open(outs[1]));
    ASSERT_TRUE(out.Open(outs[1]));
    EXPECT_EQ(services->OpenCount(deviceOut), 1);  // not reopened
    ASSERT_TRUE(out.Open(outs[2]));
    EXPECT_FALSE(services->IsOpen(deviceOut));
    EXPECT_TRUE(services->IsOpen(deviceOut2));
    EXPECT_TRUE(out.Close());
    EXPECT_FALSE(services->IsOpen(deviceOut2));
    EXPECT_FALSE(out.Close());
}

TEST_F(MidiPortTest, OutputOpenOfAPortNotThereFailsAndLeavesThePortClosed) {
    CMidiOutPort out(services);
    // This one has the address of a device that is there and differs in the backend alone, so an
    // Open that compared only addresses would wrongly succeed.
    MidiPort otherBackends = outs[1];
    otherBackends.backend = "JACK";
    for (const MidiPort& port : {Missing(), otherBackends}) {
        EXPECT_FALSE(out.Open(port)) << port.name;
        // False from Close shows that the failed Open left nothing half open.
        EXPECT_FALSE(out.Close()) << "left open";
    }
    // Refused is the answer when no device is open; a device that vanished while open gives Gone
    // instead.
    EXPECT_EQ(out.SendLongMessage(Hex("F0 7E 00 06 01 F7")),
              MidiSendResult::Refused);  // nothing open
}

TEST_F(MidiPortTest, SendsReachTheDeviceWholeAndShortMessagesAsTheirBytes) {
    using test::PackShortMessage;
    using test::SendShortMessage;
    CMidiOutPort out(services);
    EXPECT_FALSE(SendShortMessage(out, PackShortMessage(0x90, 0x3C, 0x7F)));  // closed
    ASSERT_TRUE(out.Open(outs[0]));
    EXPECT_EQ(out.SendLongMessage(Hex("F0 7E 00 06 01 F7")), MidiSendResult::Sent);
    EXPECT_TRUE(SendShortMessage(out, PackShortMessage(0x90, 0x3C, 0x7F)));
    // The status is the lowest byte, so 0x000005C0 is C0 05. A program change has one data byte,
    // hence two bytes go out and not three.
    EXPECT_TRUE(SendShortMessage(out, 0x000005C0u));
    // The lowest byte is 0x3C, below 0x80, and so is no status.
    EXPECT_FALSE(SendShortMessage(out, 0x00007F3Cu));  // no status byte
    // Exactly three entries: the message tried while closed and the one without a status left no
    // bytes behind.
    EXPECT_EQ(sentToSynth,
              (std::vector<Bytes>{Hex("F0 7E 00 06 01 F7"), Hex("90 3C 7F"), Hex("C0 05")}));
}

TEST_F(MidiPortTest, OverlappingSendsFromTwoThreadsGoOutWholeOneAfterTheOther) {
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::vector<Bytes> arrived;
    services->SetDevice(synthOut, [&](std::span<const std::uint8_t> bytes) {
        // fetch_add returns the count before this call, so anything but 0 means that another send
        // is still in the device function.
        if (inside.fetch_add(1) != 0) {
            overlapped = true;
        }
        // Gives the other thread a chance to come in while this call is inside, so that missing
        // serialisation in the port would show.
        std::this_thread::yield();
        // Written without a lock of its own: the vector relies on the port letting one send
        // through at a time, which is the very thing under test.
        arrived.emplace_back(bytes.begin(), bytes.end());
        inside.fetch_sub(1);
    });
    CMidiOutPort out(services);
    ASSERT_TRUE(out.Open(outs[0]));
    // The two messages differ in length and in every byte, so a cut or mixed one equals neither.
    const Bytes a(4700, 0x0A);
    const Bytes b(7, 0x0B);
    constexpr int kEach = 200;
    std::thread worker([&] {
        for (int i = 0; i < kEach; ++i) {
            EXPECT_EQ(out.SendLongMessage(a), MidiSendResult::Sent);
        }
    });
    for (int i = 0; i < kEach; ++i) {
        EXPECT_EQ(out.SendLongMessage(b), MidiSendResult::Sent);
    }
    // Only after the join may arrived be read here, as the worker's sends append to it.
    worker.join();
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(arrived.size(), 2u * kEach);
    for (const Bytes& message : arrived) {
        EXPECT_TRUE(message == a || message == b);
    }
}

TEST_F(MidiPortTest, InputQueuesSysExInOrderAndNothingElse) {
    CMidiInPort in(services);
    ASSERT_TRUE(in.Open(ins[0]));
    EXPECT_FALSE(in.GetFrontMessage());
    // One delivery with two messages of 6 and 7 bytes; they have to come out as two entries, split
    // at the F7.
    services->Push(deviceIn, Hex("F0 52 00 6E 02 F7 F0 52 00 6E 00 0B F7"));
    services->Push(deviceIn, Hex("90 3C 7F"));  // a note adds no entry
    const auto first = in.GetFrontMessage();
    ASSERT_TRUE(first);
    // The same address twice shows that looking at the front neither takes the message nor moves
    // it.
    EXPECT_EQ(in.GetFrontMessage()->data(), first->data());  // stays until popped
    EXPECT_EQ(Front(in), Hex("F0 52 00 6E 02 F7"));
    in.PopFrontMessage();
    EXPECT_EQ(Front(in), Hex("F0 52 00 6E 00 0B F7"));
    in.PopFrontMessage();
    EXPECT_FALSE(in.GetFrontMessage());
    in.PopFrontMessage();  // empty: nothing happens
}

TEST_F(MidiPortTest, InputSplitsALongMessageIntoPiecesOfAtMost8192Bytes) {
    CMidiInPort in(services);
    ASSERT_TRUE(in.Open(ins[0]));
    // 10000 bytes make a piece of 8192 and one of 1808. The F0 stands only in the first piece and
    // the F7 only in the last, which is how a reader can tell that a message goes on.
    Bytes message(10000, 0x22);
    message.front() = 0xF0;
    message.back() = 0xF7;
    services->Push(deviceIn, message);
    const Bytes first = Front(in);
    in.PopFrontMessage();
    const Bytes second = Front(in);
    in.PopFrontMessage();
    EXPECT_EQ(first.size(), 8192u);
    EXPECT_EQ(first.front(), 0xF0);
    EXPECT_EQ(second.size(), 10000u - 8192u);
    EXPECT_EQ(second.back(), 0xF7);
    EXPECT_FALSE(in.GetFrontMessage());
}

// A System Exclusive message of the given length, numbered in its second byte.
Bytes LongSysEx(std::size_t length, std::uint8_t number) {
    // The length must be at least 3, or the F7 overwrites the number, and the number must be below
    // 0x80 to remain a data byte.
    Bytes message(length, 0x22);
    message.front() = 0xF0;
    message[1] = number;
    message.back() = 0xF7;
    return message;
}

TEST_F(MidiPortTest, RealTimeInputQueuesInOrderThroughTheRing) {
    services->SetRealTimeInputs(true);
    CMidiInPort in(services);
    ASSERT_TRUE(in.Open(ins[0]));
    // The note between the two messages must not become an entry, nor break the order of those
    // around it.
    services->Push(deviceIn, Hex("F0 01 F7 90 3C 7F F0 02 F7"));
    EXPECT_TRUE(in.Arrivals().IsRaised());
    EXPECT_EQ(Front(in), Hex("F0 01 F7"));
    const auto first = in.GetFrontMessage();
    // More arrives while the front is held: it stays where it is.
    const Bytes longMessage = LongSysEx(10000, 0x03);
    services->Push(deviceIn, longMessage);
    services->Push(deviceIn, Hex("F0 04 F7"));
    // A caller may keep the span while the device goes on sending, so later arrivals must not move
    // the bytes it points to.
    EXPECT_EQ(in.GetFrontMessage()->data(), first->data());
    std::vector<Bytes> taken;
    while (const auto front = in.GetFrontMessage()) {
        taken.emplace_back(front->begin(), front->end());
        in.PopFrontMessage();
    }
    // The first message was looked at but not popped, so it is still in the list. The long one
    // takes two places, 8192 bytes and the remaining 1808.
    const std::vector<Bytes> expected{
        Hex("F0 01 F7"), Hex("F0 02 F7"), Bytes(longMessage.begin(), longMessage.begin() + 8192),
        Bytes(longMessage.begin() + 8192, longMessage.end()), Hex("F0 04 F7")};
    EXPECT_EQ(taken, expected);
    EXPECT_EQ(in.LostMessages(), 0u);
}

// Nobody takes the messages, so the ring fills: what does not fit is counted, and the rest of a
// message whose first piece was lost is not queued as a message of its own.
TEST_F(MidiPortTest, RealTimeInputCountsWhatAFullRingLosesAndGoesOnOnceTaken) {
    services->SetRealTimeInputs(true);
    CMidiInPort in(services);
    ASSERT_TRUE(in.Open(ins[0]));
    constexpr int kSent = 20;
    for (int i = 0; i < kSent; ++i) {
        // 8000 bytes stay below the 8192 of a piece, so each message is one entry and the loss can
        // be counted in messages. Together they are 160000 bytes, and nothing is taken in between.
        services->Push(deviceIn, LongSysEx(8000, static_cast<std::uint8_t>(i)));
    }
    const std::uint64_t lost = in.LostMessages();
    EXPECT_GE(lost, 1u);
    services->Push(deviceIn, LongSysEx(10000, 0x7E));  // two pieces, neither queued
    // The count goes up by one for the message, not by two for its pieces.
    EXPECT_EQ(in.LostMessages(), lost + 1);
    EXPECT_EQ(Front(in), LongSysEx(8000, 0));  // taken over: room again
    services->Push(deviceIn, Hex("F0 7F F7"));
    std::vector<Bytes> taken;
    while (const auto front = in.GetFrontMessage()) {
        taken.emplace_back(front->begin(), front->end());
        in.PopFrontMessage();
    }
    // The message seen by Front was not popped and counts among the taken. Had 4 of the 20 been
    // lost, 17 would be here: numbers 0 to 15 and the short one.
    ASSERT_EQ(taken.size(), kSent - lost + 1);
    // The last entry is the short message, so it is left out. What was lost is the newest, so
    // position and number agree for the rest.
    for (std::size_t i = 0; i + 1 < taken.size(); ++i) {
        EXPECT_EQ(taken[i], LongSysEx(8000, static_cast<std::uint8_t>(i)));
    }
    EXPECT_EQ(taken.back(), Hex("F0 7F F7"));
    EXPECT_EQ(in.LostMessages(), lost + 1);
}

TEST_F(MidiPortTest, MessagesLeftByARealTimeInputStayAheadOfThoseAfterAReopen) {
    services->SetRealTimeInputs(true);
    CMidiInPort in(services);
    ASSERT_TRUE(in.Open(ins[0]));
    // This message arrives by way of the ring and is not looked at before the Close, so the port
    // must still bring it out afterwards.
    services->Push(deviceIn, Hex("F0 01 F7"));
    ASSERT_TRUE(in.Close());
    // The second opening is a plain input, which does not go through the ring. Its message must
    // not overtake the one left from before.
    services->SetRealTimeInputs(false);
    ASSERT_TRUE(in.Open(ins[0]));
    services->Push(deviceIn, Hex("F0 02 F7"));
    EXPECT_EQ(Front(in), Hex("F0 01 F7"));
    in.PopFrontMessage();
    EXPECT_EQ(Front(in), Hex("F0 02 F7"));
}

TEST_F(MidiPortTest, InputOpenWhileOpenKeepsTheDeviceWhateverTheIndex) {
    CMidiInPort in(services);
    ASSERT_TRUE(in.Open(ins[0]));
    // Unlike an output, an open input does not change over to another port: Open returns true and
    // the first device stays. To switch, close it first.
    EXPECT_TRUE(in.Open(ins[1]));
    EXPECT_TRUE(services->IsOpen(deviceIn));
    EXPECT_FALSE(services->IsOpen(deviceIn2));
    EXPECT_EQ(services->OpenCount(deviceIn), 1);
}

TEST_F(MidiPortTest, CloseKeepsQueuedMessagesAndStopsReceiving) {
    // On the heap so that the test can end the port's life while a message is still queued.
    auto in = std::make_unique<CMidiInPort>(services);
    ASSERT_TRUE(in->Open(ins[0]));
    services->Push(deviceIn, Hex("F0 01 F7 F0 02 F7"));
    EXPECT_TRUE(in->Close());
    EXPECT_FALSE(in->Close());
    // Push returns false when no open input receives the bytes, so this message cannot turn up in
    // the queue later.
    EXPECT_FALSE(services->Push(deviceIn, Hex("F0 03 F7")));
    EXPECT_EQ(Front(*in), Hex("F0 01 F7"));
    in.reset();  // frees what is still queued (the sanitizer build checks for leaks)
}

TEST_F(MidiPortTest, VanishedDeviceFailsSendsAndOpenUntilItReturns) {
    CMidiOutPort out(services);
    CMidiInPort in(services);
    ASSERT_TRUE(out.Open(outs[1]));
    ASSERT_TRUE(in.Open(ins[0]));
    services->SetPresent(deviceOut, false);
    services->SetPresent(deviceIn, false);
    // The port is still open here, so the answer is Gone and not Refused.
    EXPECT_EQ(out.SendLongMessage(Hex("F0 7E 00 06 01 F7")), MidiSendResult::Gone);
    EXPECT_FALSE(services->Push(deviceIn, Hex("F0 01 F7")));
    // Execute again: close and reopen the ports the user chose.
    out.Close();
    in.Close();
    EXPECT_FALSE(out.Open(outs[1]));
    EXPECT_FALSE(in.Open(ins[0]));
    // Plugged in again.
    services->SetPresent(deviceOut, true);
    services->SetPresent(deviceIn, true);
    // The entry from before the device went still fits, since the device comes back under the same
    // address.
    ASSERT_TRUE(out.Open(outs[1]));
    ASSERT_TRUE(in.Open(ins[0]));
    EXPECT_EQ(out.SendLongMessage(Hex("F0 7E 00 06 01 F7")), MidiSendResult::Sent);
    EXPECT_TRUE(services->Push(deviceIn, Hex("F0 01 F7")));
    EXPECT_EQ(Front(in), Hex("F0 01 F7"));
}

// The name is made unique for display; the address is what tells two devices of one name apart.
TEST_F(MidiPortTest, PortsCarryBackendAndAddressBesideTheUniqueName) {
    EXPECT_EQ(outs[2].name, "USB Audio Device (2)");
    EXPECT_EQ(outs[2].backend, "loopback");
    EXPECT_EQ(AddressText(outs[2].address), std::to_string(deviceOut2));
    EXPECT_EQ(AddressText(ins[0].address), std::to_string(deviceIn));
}

TEST_F(MidiPortTest, AFailedOpenSaysWhy) {
    CMidiOutPort out(services);
    CMidiOutPort other(services);
    CMidiInPort in(services);
    CMidiInPort otherIn(services);
    ASSERT_TRUE(out.Open(outs[1]));
    ASSERT_TRUE(in.Open(ins[0]));
    EXPECT_EQ(out.LastOpenFailure(), MidiOpenFailure::None);
    // Held by another port: busy, not a bare failure.
    EXPECT_FALSE(other.Open(outs[1]));
    EXPECT_EQ(other.LastOpenFailure(), MidiOpenFailure::Busy);
    EXPECT_FALSE(otherIn.Open(ins[0]));
    EXPECT_EQ(otherIn.LastOpenFailure(), MidiOpenFailure::Busy);
    // Outside the list, or gone since it was listed.
    EXPECT_FALSE(other.Open(Missing()));
    // Each failed attempt replaces the reason of the one before: this port said Busy a moment ago.
    EXPECT_EQ(other.LastOpenFailure(), MidiOpenFailure::NoSuchPort);
    services->SetPresent(deviceOut2, false);
    // Nobody holds this device, so its absence is the only reason left for the failure.
    EXPECT_FALSE(other.Open(outs[2]));
    EXPECT_EQ(other.LastOpenFailure(), MidiOpenFailure::NoSuchPort);
    EXPECT_FALSE(MidiOpenFailureText(MidiOpenFailure::Busy).empty());
}

// Counts the gone handler's calls as a host would receive them.
struct GoneCounter {
    // Atomic, so the count is right whichever thread the handler is called on.
    std::atomic<int> calls{0};
    std::function<void()> Handler() {
        return [this] { calls.fetch_add(1); };
    }
};

TEST_F(MidiPortTest, AVanishingDeviceIsToldOnceAndLaterSendsFailAtOnce) {
    CMidiOutPort out(services);
    CMidiInPort in(services);
    GoneCounter outGone;
    GoneCounter inGone;
    out.SetDeviceGoneHandler(outGone.Handler());
    in.SetDeviceGoneHandler(inGone.Handler());
    ASSERT_TRUE(out.Open(outs[1]));
    ASSERT_TRUE(in.Open(ins[0]));
    EXPECT_FALSE(out.IsDeviceGone());
    EXPECT_FALSE(in.IsDeviceGone());

    services->SetPresent(deviceOut, false);
    services->SetPresent(deviceIn, false);
    EXPECT_TRUE(out.IsDeviceGone());
    EXPECT_TRUE(in.IsDeviceGone());
    // Checked without waiting: the handler has already run when SetPresent returns.
    EXPECT_EQ(outGone.calls.load(), 1);
    EXPECT_EQ(inGone.calls.load(), 1);
    EXPECT_EQ(out.SendLongMessage(Hex("F0 7E 00 06 01 F7")), MidiSendResult::Gone);
    services->SetPresent(deviceOut, false);  // told once, however often it vanishes
    EXPECT_EQ(outGone.calls.load(), 1);

    // Back again and opened afresh: no longer gone, and told again when it next goes.
    services->SetPresent(deviceOut, true);
    out.Close();
    ASSERT_TRUE(out.Open(outs[1]));
    EXPECT_FALSE(out.IsDeviceGone());
    EXPECT_EQ(out.SendLongMessage(Hex("F0 7E 00 06 01 F7")), MidiSendResult::Sent);
    services->SetPresent(deviceOut, false);
    // The handler was set once, before the first Open; a second call shows that it outlasts Close
    // and a new Open.
    EXPECT_EQ(outGone.calls.load(), 2);
}

// Close ends the watch on the device as well. A closed port has no device that could be gone, so
// IsDeviceGone stays false too.
TEST_F(MidiPortTest, AClosedPortIsNotToldOfItsDeviceGoing) {
    CMidiOutPort out(services);
    GoneCounter gone;
    out.SetDeviceGoneHandler(gone.Handler());
    ASSERT_TRUE(out.Open(outs[1]));
    out.Close();
    services->SetPresent(deviceOut, false);
    EXPECT_EQ(gone.calls.load(), 0);
    EXPECT_FALSE(out.IsDeviceGone());
}

TEST_F(MidiPortTest, DeviceAnswersThroughTheInputFromInsideTheSend) {
    // The shape the window and CLI tests use: the device function replies on the input port.
    CMidiOutPort out(services);
    CMidiInPort in(services);
    services->SetDevice(deviceOut, [&](std::span<const std::uint8_t>) {
        // This runs inside SendLongMessage, on the sender's thread. A lock held across the send
        // that the input's delivery also needs would hang here.
        services->Push(deviceIn, Hex("F0 7E 00 06 02 52 6E 00 00 00 01 00 00 00 F7"));
    });
    ASSERT_TRUE(out.Open(outs[1]));
    ASSERT_TRUE(in.Open(ins[0]));
    EXPECT_EQ(out.SendLongMessage(Hex("F0 7E 00 06 01 F7")), MidiSendResult::Sent);
    // The answer is queued by the time the send returns, so no wait is needed.
    EXPECT_EQ(Front(in), Hex("F0 7E 00 06 02 52 6E 00 00 00 01 00 00 00 F7"));
}

TEST(MidiPortNoServices, EmptyListsAndOpenFailsCleanly) {
    auto services = std::make_shared<CLoopbackServices>();
    CMidiOutPort out(services);
    CMidiInPort in(services);
    EXPECT_TRUE(ListPorts(*services, PortDirection::Output, PortListMode::Every).empty());
    EXPECT_TRUE(ListPorts(*services, PortDirection::Input, PortListMode::Every).empty());
    // The name is one that other tests use, but these services have no devices at all, so a
    // familiar name must not be enough to open.
    const MidiPort none{.name = "USB Audio Device", .backend = "loopback"};
    EXPECT_FALSE(out.Open(none));
    EXPECT_FALSE(in.Open(none));
    EXPECT_EQ(out.SendLongMessage(Hex("F0 7E 00 06 01 F7")), MidiSendResult::Refused);
}

// One input device whose connection reports the overruns the test sets, as a RawMIDI input whose
// kernel buffer overflowed would.
class COverrunServices : public IMidiServices {
public:
    std::vector<MidiPort> ListInputs() override { return {Port()}; }
    std::vector<MidiPort> ListOutputs() override { return {}; }
    // Static, so that a test can open the port without listing it first.
    static MidiPort Port() {
        return {.name = "USB Audio Device",
                .backend = "ALSA",
                .address = RawMidiAddress{.card = 1, .device = 0, .subdevice = 0}};
    }
    MidiOpenResult<IMidiInputConnection> OpenInput(const MidiPort&, MidiInputSink,
                                                   DeviceGoneHandler, StrangerWatch) override {
        // The sink and the handlers are dropped: this input delivers no messages and reports no
        // departure, it has only a count to tell.
        return {std::make_unique<CConnection>(overruns), MidiOpenFailure::None};
    }
    MidiOpenResult<IMidiOutputConnection> OpenOutput(const MidiPort&, DeviceGoneHandler,
                                                     StrangerWatch) override {
        return {nullptr, MidiOpenFailure::NoSuchPort};
    }
    bool InputIsRealTime(const MidiPort&) override { return false; }
    DeviceKey KeyOf(const MidiPort&) const override { return {}; }

    // Shared with the connection, so the test can raise the count while the port is open, and it
    // lasts as long as either of them needs it.
    std::shared_ptr<std::atomic<std::uint64_t>> overruns =
        std::make_shared<std::atomic<std::uint64_t>>(0);

private:
    class CConnection : public IMidiInputConnection {
    public:
        explicit CConnection(std::shared_ptr<std::atomic<std::uint64_t>> overruns)
            : m_pOverruns(std::move(overruns)) {}
        // Read afresh at each call, so a new value shows without reopening.
        std::uint64_t OverrunBytes() const override { return m_pOverruns->load(); }

    private:
        std::shared_ptr<std::atomic<std::uint64_t>> m_pOverruns;
    };
};

TEST(MidiInPortOverruns, TheOpenDevicesOverrunsAreToldAndNoneWhenClosed) {
    auto services = std::make_shared<COverrunServices>();
    CMidiInPort in(services);
    EXPECT_EQ(in.OverrunBytes(), 0u);
    ASSERT_TRUE(in.Open(COverrunServices::Port()));
    EXPECT_EQ(in.OverrunBytes(), 0u);
    services->overruns->store(97);
    EXPECT_EQ(in.OverrunBytes(), 97u);
    EXPECT_TRUE(in.Close());
    // The shared counter still holds 97; the port says 0 because the figure belongs to the open
    // connection, and there is none now.
    EXPECT_EQ(in.OverrunBytes(), 0u);
}

}  // namespace
}  // namespace ferd
