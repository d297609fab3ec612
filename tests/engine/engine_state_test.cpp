// Engine state: the reply event's protocol, the abort, the device-code slot and the senders.
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "engine/engine.h"
#include "tests/support/fake_host.h"

namespace ferd {
namespace {

using namespace std::chrono_literals;
using test::CFakeHost;
using test::Hex;
using test::ToHex;

TEST(ReplyEvent, PendingSignalEndsTheNextWaitAtOnce) {
    CAutoResetEvent event;
    event.Set();
    EXPECT_EQ(event.WaitFor(60s), WaitResult::Signalled);  // would hang the test if it waited
}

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
    EXPECT_FALSE(event.TryWait());
    event.Set();
    EXPECT_TRUE(event.TryWait());
    EXPECT_FALSE(event.TryWait());
}

TEST(ReplyEvent, ASignalFromAnotherThreadWakesAWaiter) {
    CAutoResetEvent event;
    std::thread signaller([&] {
        std::this_thread::sleep_for(5ms);
        event.Set();
    });
    EXPECT_EQ(event.WaitFor(60s), WaitResult::Signalled);
    signaller.join();
}

class EngineStateTest : public ::testing::Test {
protected:
    CFakeHost host;
    CSteadyClock clock;
    CUpdateEngine engine{host, clock};
};

TEST_F(EngineStateTest, StartsIdleWithModelByteZero) {
    EXPECT_FALSE(engine.IsBusy());
    EXPECT_EQ(engine.Response(), 0);
    EXPECT_EQ(engine.ModelByte(), 0x00);
    EXPECT_EQ(engine.DeviceCodeSlot(), (DeviceCode{0, 0, 0, 0}));
    EXPECT_EQ(engine.ReadBackCount(), 0);
    EXPECT_EQ(engine.ReadBackArea().size(), kReadBackSize);
    ASSERT_EQ(engine.SendBeginRequest(), 0);
    EXPECT_EQ(ToHex(host.Sent().back()), "F0 52 00 00 01 F7");
}

TEST_F(EngineStateTest, SignalWithNoWaiterCarriesTheResponseWrittenBeforeIt) {
    engine.SetResponse(7);
    engine.ReplyEvent().Set();
    EXPECT_EQ(engine.WaitForReply(60s), WaitResult::Signalled);
    EXPECT_EQ(engine.Response(), 7);
    EXPECT_EQ(engine.WaitForReply(1ms), WaitResult::TimedOut);
}

TEST_F(EngineStateTest, AbortPrevailsOverLaterReplies) {
    engine.Abort();
    engine.SetResponse(0);
    EXPECT_EQ(engine.Response(), kResponseAborted);
    EXPECT_EQ(engine.WaitForReply(60s), WaitResult::Signalled);
}

TEST_F(EngineStateTest, UnlockControlsTellsTheHostThenClearsBusy) {
    engine.UnlockControls();
    EXPECT_FALSE(engine.IsBusy());
    EXPECT_EQ(host.Display(), std::vector<std::string>{"unlock"});
}

TEST_F(EngineStateTest, SendersUseTheModelByteOfTheSlot) {
    engine.SetDeviceCodeSlot({0x6E, 0, 0, 0});
    const std::vector<std::uint8_t> abc = {'a', 'b', 'c'};
    ASSERT_EQ(engine.SendWriteBlock(engine.ModelByte(), abc.data(), 0x23000, 3), 0);
    ASSERT_EQ(engine.SendEraseRequest(engine.ModelByte(), 0x119000, 0x1000), 0);
    ASSERT_EQ(engine.SendReadRequest(0x22FFC, 4), 0);
    ASSERT_EQ(engine.SendFinishRequest(), 0);
    ASSERT_EQ(engine.SendIdentityRequest(), 0);
    const auto sent = host.Sent();
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(ToHex(sent[0]), "F0 52 00 6E 02 00 60 08 00 00 03 00 00 61 62 63 3D 7C 6E 56 0C F7");
    EXPECT_EQ(ToHex(sent[1]), "F0 52 00 6E 0A 00 20 46 00 00 00 20 00 00 00 F7");
    EXPECT_EQ(ToHex(sent[2]), "F0 52 00 6E 60 30 7C 5F 08 00 00 04 00 00 00 00 F7");
    EXPECT_EQ(ToHex(sent[3]), "F0 52 00 6E 04 F7");
    EXPECT_EQ(ToHex(sent[4]), "F0 7E 00 06 01 F7");
}

TEST_F(EngineStateTest, SendResultsAndBadArguments) {
    const std::vector<std::uint8_t> block(4096, 0x80);
    ASSERT_EQ(engine.SendWriteBlock(0x6E, block.data(), 0, 4096), 0);
    EXPECT_EQ(host.Sent().back().size(), 4700u);
    EXPECT_EQ(engine.SendWriteBlock(0x6E, block.data(), 0, 0), -1);
    EXPECT_EQ(engine.SendWriteBlock(0x6E, block.data(), -1, 1), -1);
    EXPECT_EQ(engine.SendWriteBlock(0x6E, nullptr, 0, 1), -1);
    EXPECT_EQ(engine.SendEraseRequest(0x6E, 0, -1), -1);
    host.sendResult = -1;
    EXPECT_EQ(engine.SendEraseRequest(0x6E, 0, 4096), -1);
    host.sendResult = 5;  // any refusal of the port is a failure
    EXPECT_EQ(engine.SendIdentityRequest(), -1);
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
    EXPECT_TRUE(LoadString(static_cast<ErrorId>(112)).empty());
}

}  // namespace
}  // namespace ferd
