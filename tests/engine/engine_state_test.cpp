// Engine state: the reply event's protocol, the abort, the device-code slot and the senders.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <utility>

#include "engine/engine.h"
#include "tests/support/fake_host.h"

namespace ferd {
namespace {

using namespace std::chrono_literals;
using test::CFakeHost;
using test::Hex;
using test::ToHex;

// Pins down how the engine state and its update worker cooperate: the reply event holds at most
// one pending signal, AwaitReply turns that signal and the stored response into one ending, and
// the senders build their messages around the model byte. The fixture's tests change the state by
// hand, in place of a device, and read what was sent from the fake host. The last test checks the
// text tables.
TEST(ReplyEvent, PendingSignalEndsTheNextWaitAtOnce) {
    CAutoResetEvent event;
    event.Set();
    EXPECT_EQ(event.WaitFor(60s), WaitResult::Signalled);  // would hang the test if it waited
}

// The event is a flag, not a count: three signals leave one pending, the first wait consumes it
// and the second runs out.
TEST(ReplyEvent, SeveralSignalsReleaseOneWaitOnly) {
    CAutoResetEvent event;
    event.Set();
    event.Set();
    event.Set();
    EXPECT_EQ(event.WaitFor(0ms), WaitResult::Signalled);
    EXPECT_EQ(event.WaitFor(5ms), WaitResult::TimedOut);
}

TEST(ReplyEvent, TimeOutIsToldFromASignalAndResetDropsAPendingSignal) {
    CAutoResetEvent event;
    EXPECT_EQ(event.WaitFor(1ms), WaitResult::TimedOut);
    event.Set();
    event.Reset();
    EXPECT_EQ(event.WaitFor(0ms), WaitResult::TimedOut);
    event.Set();
    EXPECT_EQ(event.WaitFor(0ms), WaitResult::Signalled);
    EXPECT_EQ(event.WaitFor(0ms), WaitResult::TimedOut);
}

TEST(ReplyEvent, ASignalFromAnotherThreadWakesAWaiter) {
    CAutoResetEvent event;
    std::thread signaller([&] {
        std::this_thread::sleep_for(5ms);
        event.Set();
    });
    // Holds whichever thread gets there first, since a signal set before the wait stays pending
    // for it.
    EXPECT_EQ(event.WaitFor(60s), WaitResult::Signalled);
    signaller.join();
}

class EngineStateTest : public ::testing::Test {
protected:
    CFakeHost host;
    CSteadyClock clock;
    CEngineState state;
    // Declared last because it is built from the members above, and members are initialised in
    // declaration order.
    CUpdateWorker worker{state, host, clock, CFirmwareSet::BuiltIn()};
};

TEST_F(EngineStateTest, StartsIdleWithModelByteZero) {
    EXPECT_FALSE(state.IsBusy());
    EXPECT_EQ(state.Response(), 0);
    EXPECT_EQ(state.ModelByte(), 0x00);
    EXPECT_EQ(state.DeviceCodeSlot(), (DeviceCode{0, 0, 0, 0}));
    EXPECT_EQ(state.ReadBackCount(), 0);
    EXPECT_EQ(std::as_const(state).ReadBackArea().size(), kReadBackSize);
    ASSERT_EQ(worker.SendBeginRequest(), 0);
    // The fourth byte is the model byte, still 00 because no device code has been stored.
    EXPECT_EQ(ToHex(host.Sent().back()), "F0 52 00 00 01 F7");
}

// The response is written before the signal because a woken waiter goes on to read it. The second
// wait runs out, which shows that the first one consumed the signal.
TEST_F(EngineStateTest, SignalWithNoWaiterCarriesTheResponseWrittenBeforeIt) {
    state.SetResponse(7);
    state.ReplyEvent().Set();
    const Reply reply = worker.AwaitReply(60s);
    EXPECT_EQ(reply.kind, Reply::Kind::DeviceStatus);
    EXPECT_EQ(reply.status, 7);
    EXPECT_EQ(worker.AwaitReply(1ms).kind, Reply::Kind::TimedOut);
}

TEST_F(EngineStateTest, AbortPrevailsOverLaterReplies) {
    // Abort also signals the event, so the wait below ends at once although nothing here calls
    // Set.
    state.Abort();
    state.SetResponse(0);
    EXPECT_EQ(state.Response(), kResponseAborted);
    EXPECT_EQ(worker.AwaitReply(60s).kind, Reply::Kind::Aborted);
}

// What one wait reads, from what happened before it; the abort wins over a vanished device,
// and a vanished device over any reply.
TEST_F(EngineStateTest, AwaitReplyTellsEveryEnding) {
    struct Case {
        const char* name;
        std::function<void(CEngineState&)> before;
        Reply::Kind kind;
        // The device's own code for DeviceStatus, 0 for the other endings.
        std::int32_t status;
    };
    const Case cases[] = {
        {"ok",
         [](CEngineState& s) {
             s.SetResponse(0);
             s.ReplyEvent().Set();
         },
         Reply::Kind::Ok, 0},
        {"status 11",
         [](CEngineState& s) {
             s.SetResponse(11);
             s.ReplyEvent().Set();
         },
         Reply::Kind::DeviceStatus, 11},
        {"nothing", [](CEngineState&) {}, Reply::Kind::TimedOut, 0},
        {"gone", [](CEngineState& s) { s.NotifyDeviceGone(); }, Reply::Kind::Disconnected, 0},
        {"gone after a reply",
         [](CEngineState& s) {
             s.SetResponse(0);
             s.ReplyEvent().Set();
             s.NotifyDeviceGone();
         },
         Reply::Kind::Disconnected, 0},
        {"aborted and gone",
         [](CEngineState& s) {
             s.NotifyDeviceGone();
             s.Abort();
         },
         Reply::Kind::Aborted, 0},
    };
    for (const Case& c : cases) {
        // A row needs its own state: an abort, for one, overrides the replies that come after it
        // and would spoil the rows that follow.
        CEngineState fresh;
        CUpdateWorker w{fresh, host, clock, CFirmwareSet::BuiltIn()};
        c.before(fresh);
        // Whatever the row did is already pending, so only the row that does nothing uses up the
        // millisecond.
        const Reply reply = w.AwaitReply(1ms);
        EXPECT_EQ(reply.kind, c.kind) << c.name;
        EXPECT_EQ(reply.status, c.status) << c.name;
    }
}

TEST_F(EngineStateTest, NothingIsSentOnceTheDeviceHasGoneUntilTheNextUpdate) {
    state.NotifyDeviceGone();
    EXPECT_EQ(worker.SendIdentityRequest(), -1);
    EXPECT_TRUE(host.Sent().empty());
    // Lifts the ban on sending and drops the signal that came with the device's going; otherwise
    // the wait below would end at once.
    state.PrepareUpdate();
    EXPECT_EQ(worker.SendIdentityRequest(), 0);
    EXPECT_EQ(worker.AwaitReply(1ms).kind, Reply::Kind::TimedOut);  // the old signal is gone too
}

TEST_F(EngineStateTest, UnlockControlsTellsTheHostThenClearsBusy) {
    state.SetBusy(true);
    worker.UnlockControls();
    EXPECT_FALSE(state.IsBusy());
    EXPECT_EQ(host.DisplayLog(), std::vector<std::string>{"unlock"});
}

TEST_F(EngineStateTest, SendersUseTheModelByteOfTheSlot) {
    state.SetDeviceCodeSlot({0x6E, 0, 0, 0});
    const std::vector<std::uint8_t> abc = {'a', 'b', 'c'};
    ASSERT_EQ(worker.SendWriteBlock(state.ModelByte(), abc.data(), 0x23000, 3), 0);
    ASSERT_EQ(worker.SendEraseRequest(state.ModelByte(), 0x119000, 0x1000), 0);
    ASSERT_EQ(worker.SendReadRequest(0x22FFC, 4), 0);
    ASSERT_EQ(worker.SendFinishRequest(), 0);
    ASSERT_EQ(worker.SendIdentityRequest(), 0);
    const auto sent = host.Sent();
    ASSERT_EQ(sent.size(), 5u);
    // The address 0x23000 goes out in groups of seven bits, lowest first: 00 60 08 00 00. The
    // length 3 follows as 03 00, then the data behind one extra byte, then five checksum bytes and
    // F7.
    EXPECT_EQ(ToHex(sent[0]), "F0 52 00 6E 02 00 60 08 00 00 03 00 00 61 62 63 3D 7C 6E 56 0C F7");
    EXPECT_EQ(ToHex(sent[1]), "F0 52 00 6E 0A 00 20 46 00 00 00 20 00 00 00 F7");
    EXPECT_EQ(ToHex(sent[2]), "F0 52 00 6E 60 30 7C 5F 08 00 00 04 00 00 00 00 F7");
    EXPECT_EQ(ToHex(sent[3]), "F0 52 00 6E 04 F7");
    // The identity request has no place for the model byte, so the slot does not affect it.
    EXPECT_EQ(ToHex(sent[4]), "F0 7E 00 06 01 F7");
}

TEST_F(EngineStateTest, SendResultsAndBadArguments) {
    const std::vector<std::uint8_t> block(4096, 0x80);
    ASSERT_EQ(worker.SendWriteBlock(0x6E, block.data(), 0, 4096), 0);
    // 4096 data bytes need 586 extra bytes, one for each group of up to seven; with 18 bytes of
    // header, address, length, checksum and end mark that makes 4700.
    EXPECT_EQ(host.Sent().back().size(), 4700u);
    // A zero length, a negative address, a null block and a negative erase size are all reported
    // like a failed send.
    EXPECT_EQ(worker.SendWriteBlock(0x6E, block.data(), 0, 0), -1);
    EXPECT_EQ(worker.SendWriteBlock(0x6E, block.data(), -1, 1), -1);
    EXPECT_EQ(worker.SendWriteBlock(0x6E, nullptr, 0, 1), -1);
    EXPECT_EQ(worker.SendEraseRequest(0x6E, 0, -1), -1);
    // Every way the port can fail a send is a failed send.
    for (SendResult failed :
         {SendResult::Gone, SendResult::Stalled, SendResult::TimedOut, SendResult::Refused}) {
        host.sendResult = failed;
        EXPECT_EQ(worker.SendEraseRequest(0x6E, 0, 4096), -1);
        EXPECT_EQ(worker.SendIdentityRequest(), -1);
    }
}

TEST(StringTable, EveryIdHasItsText) {
    std::set<std::string_view> texts;
    for (ErrorId id : kAllErrorIds) {
        EXPECT_FALSE(LoadString(id).empty()) << static_cast<int>(id);
        texts.insert(LoadString(id));
    }
    for (TextId id : kAllTextIds) {
        EXPECT_FALSE(LoadString(id).empty()) << static_cast<int>(id);
        texts.insert(LoadString(id));
    }
    EXPECT_EQ(texts.size(), kAllErrorIds.size() + kAllTextIds.size()) << "two ids share a text";
    EXPECT_EQ(LoadString(TextId::DataTransmit), "Data transmit  %d / %d ");
    EXPECT_EQ(LoadString(TextId::ErrorCaption), "Error");
    // An id that has no text gives an empty view, which callers can test for.
    EXPECT_TRUE(LoadString(static_cast<ErrorId>(112)).empty());
}

}  // namespace
}  // namespace ferd
