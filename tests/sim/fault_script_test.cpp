// Each scripted fault changes exactly the replies or requests it names.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sim/device_simulator.h"
#include "sim/device_status.h"
#include "tests/sim/sim_test_util.h"

namespace ferd::sim::test {
namespace {

using std::chrono::milliseconds;

// Three begin requests in a row: replies 1, 2 and 3, each normally F0 52 00 6E 00 00 F7.
std::vector<std::vector<SimReply>> ThreeBegins(const FaultScript& faults) {
    SimulatorConfig config;
    config.faults = faults;
    CDeviceSimulator device(config);
    std::vector<std::vector<SimReply>> all;
    for (int i = 0; i < 3; ++i) {
        all.push_back(device.Receive(Begin()));
    }
    return all;
}

TEST(FaultScript, DropsTheNamedReplies) {
    FaultScript faults;
    faults.dropReplies = {2, 3};
    const auto replies = ThreeBegins(faults);
    EXPECT_EQ(replies[0].size(), 1u);
    EXPECT_TRUE(replies[1].empty());
    EXPECT_TRUE(replies[2].empty());
}

TEST(FaultScript, DelaysTheNamedReply) {
    FaultScript faults;
    faults.delayReplies = CountRange::Only(2);
    faults.delayBy = milliseconds{1500};
    const auto replies = ThreeBegins(faults);
    EXPECT_EQ(replies[0][0].delay, milliseconds{0});
    EXPECT_EQ(replies[1][0].delay, milliseconds{1500});
    EXPECT_EQ(replies[1][0].bytes, StatusReply(0));
    EXPECT_EQ(replies[2][0].delay, milliseconds{0});
}

TEST(FaultScript, GarblesAndTruncatesReplies) {
    FaultScript faults;
    faults.garbleReplies = CountRange::Only(1);
    faults.truncateReplies = CountRange::Only(2);
    const auto replies = ThreeBegins(faults);
    const Bytes garbage = replies[0][0].bytes;
    ASSERT_GE(garbage.size(), 2u);
    EXPECT_EQ(garbage.front(), 0xF0);
    EXPECT_EQ(garbage.back(), 0xF7);
    EXPECT_NE(garbage[1], 0x52);
    EXPECT_NE(garbage[1], 0x7E);
    EXPECT_EQ(ToHex(replies[1][0].bytes), "F0 52 00");
    EXPECT_EQ(replies[2][0].bytes, StatusReply(0));
}

TEST(FaultScript, AppendsAnUnsolicitedMessageAfterAReply) {
    FaultScript faults;
    faults.unsolicitedAfterReplies = CountRange::Only(2);
    faults.unsolicitedKind = UnsolicitedKind::Command05;
    faults.dropReplies = CountRange::Only(3);  // still sent after a dropped reply
    faults.unsolicitedAfterReplies.last = 3;
    const auto replies = ThreeBegins(faults);
    EXPECT_EQ(replies[0].size(), 1u);
    ASSERT_EQ(replies[1].size(), 2u);
    EXPECT_EQ(replies[1][0].bytes, StatusReply(0));
    EXPECT_EQ(ToHex(replies[1][1].bytes), "F0 52 00 6E 05 F7");
    ASSERT_EQ(replies[2].size(), 1u);
    EXPECT_EQ(ToHex(replies[2][0].bytes), "F0 52 00 6E 05 F7");

    // A flood: as many as asked for, after the reply.
    faults.unsolicitedCount = 300;
    const auto flood = ThreeBegins(faults);
    ASSERT_EQ(flood[1].size(), 301u);
    EXPECT_EQ(flood[1][0].bytes, StatusReply(0));
    EXPECT_EQ(ToHex(flood[1][300].bytes), "F0 52 00 6E 05 F7");
    EXPECT_EQ(flood[2].size(), 300u);
}

TEST(FaultScript, FailsTheFirstErasesWithoutErasing) {
    SimulatorConfig config;
    config.initialFlash = InitialFlash::OldFirmware;
    config.faults.failErases = CountRange::FirstN(2);
    CDeviceSimulator device(config);
    EXPECT_EQ(OnlyReply(device, Erase(0x1000, 0x1000)), StatusReply(kStatusEraseFault));
    EXPECT_EQ(OnlyReply(device, Erase(0x1000, 0x1000)), StatusReply(kStatusEraseFault));
    EXPECT_NE(device.Flash()[0x1000], 0xFF);
    EXPECT_EQ(OnlyReply(device, Erase(0x1000, 0x1000)), StatusReply(0));
    EXPECT_EQ(device.Flash()[0x1000], 0xFF);
    EXPECT_EQ(device.Counters().erases, 1u);
    EXPECT_EQ(device.Counters().errorAnswers, 2u);
}

TEST(FaultScript, FailsTheNamedWritesWithoutWriting) {
    SimulatorConfig config;
    config.faults.failWrites = CountRange::Only(2);
    CDeviceSimulator device(config);
    EXPECT_EQ(OnlyReply(device, WriteBlock(0x1000, {1})), OkReply());
    EXPECT_EQ(OnlyReply(device, WriteBlock(0x1001, {2})), StatusReply(kStatusWriteFault));
    EXPECT_EQ(device.Flash()[0x1001], 0xFF);
    EXPECT_EQ(OnlyReply(device, WriteBlock(0x1001, {2})), OkReply());
    EXPECT_EQ(device.Counters().blocksWritten, 2u);
}

// A corrupt block is acknowledged like any other: the verdict and a read-back show it, nothing
// else does.
TEST(FaultScript, CorruptBlocksAreAcknowledgedButDifferInTheFlash) {
    SimulatorConfig config;
    // Block 57 is the first of image 142, at flash address 0.
    config.faults.corruptBlocks = CountRange::Only(57);
    CDeviceSimulator device(config);
    ASSERT_TRUE(DrivePlan(device));
    EXPECT_EQ(device.Counters().blocksWritten, 1804u);
    EXPECT_EQ(device.Counters().blocksCorrupted, 1u);
    EXPECT_EQ(device.Counters().errorAnswers, 0u);
    EXPECT_FALSE(device.FlashMatchesPlan());
    const std::optional<std::uint32_t> difference = device.FirstDifferenceFromPlan(true);
    ASSERT_TRUE(difference);
    EXPECT_LT(*difference, 4096u);
    EXPECT_NE(device.Summary().find("corrupted: 1"), std::string::npos) << device.Summary();
    EXPECT_NE(device.Summary().find("does NOT match"), std::string::npos) << device.Summary();
}

TEST(FaultScript, ACorruptBlockReadsBackWithOneBitLost) {
    SimulatorConfig config;
    config.faults.corruptBlocks = CountRange{2, 3};
    config.faults.failWrites = CountRange::Only(3);  // a refused block is not also corrupt
    CDeviceSimulator device(config);
    const Bytes block{0x10, 0x20, 0x30, 0x40};
    EXPECT_EQ(OnlyReply(device, WriteBlock(0x1000, block)), OkReply());
    EXPECT_EQ(OnlyReply(device, WriteBlock(0x2000, block)), OkReply());
    EXPECT_EQ(OnlyReply(device, WriteBlock(0x3000, block)), StatusReply(kStatusWriteFault));
    EXPECT_EQ(device.Counters().blocksCorrupted, 1u);
    // The same block at both places: only the read-back of the corrupt one differs.
    EXPECT_NE(OnlyReply(device, Read(0x2000, 4)), OnlyReply(device, Read(0x1000, 4)));
    const Bytes flash1000(device.Flash().begin() + 0x1000, device.Flash().begin() + 0x1004);
    const Bytes flash2000(device.Flash().begin() + 0x2000, device.Flash().begin() + 0x2004);
    EXPECT_EQ(flash1000, block);
    EXPECT_EQ(flash2000, (Bytes{0x10, 0x20, 0x20, 0x40}));  // bit 4 of 0x30 lost
    EXPECT_EQ(device.Flash()[0x3000], 0xFF);
    // The lost bit reads as 0: writing the block again cannot bring it back without an erase.
    EXPECT_EQ(OnlyReply(device, WriteBlock(0x2000, block)), StatusReply(kStatusNotErased));
    ASSERT_EQ(OnlyReply(device, Erase(0x2000, 0x1000)), StatusReply(0));
    EXPECT_EQ(OnlyReply(device, WriteBlock(0x2000, block)), OkReply());
    // The cell stays bad: after an erase the block is acknowledged and loses the bit again.
    EXPECT_EQ(device.Flash()[0x2002], 0x20);
    EXPECT_EQ(device.Counters().blocksCorrupted, 2u);
    ASSERT_EQ(OnlyReply(device, Erase(0x1000, 0x1000)), StatusReply(0));
    EXPECT_EQ(OnlyReply(device, WriteBlock(0x1000, block)), OkReply());
    EXPECT_EQ(device.Flash()[0x1002], 0x30) << "other places stay good";
}

TEST(FaultScript, NotInUpdateModeRefusesFlashCommands) {
    SimulatorConfig config;
    config.faults.notInUpdateMode = true;
    CDeviceSimulator device(config);
    const Bytes requests[] = {Begin(), Erase(0, 0x1000), WriteBlock(0, {1}), Read(0, 4)};
    for (const Bytes& request : requests) {
        EXPECT_EQ(OnlyReply(device, request), StatusReply(kStatusNotUpdateMode));
    }
    EXPECT_EQ(device.Flash()[0], 0xFF);
    // Identity still works: the host must learn who is there before it is told the mode.
    EXPECT_TRUE(OnlyReply(device, IdentityRequest()).has_value());
}

TEST(FaultScript, ReportsAnotherDeviceCode) {
    SimulatorConfig config;
    config.deviceCode = {0x12, 0x34, 0x56, 0x78};
    CDeviceSimulator device(config);
    EXPECT_EQ(ToHex(*OnlyReply(device, IdentityRequest())),
              "F0 7E 00 06 02 52 12 34 56 78 31 30 30 30 F7");
}

}  // namespace
}  // namespace ferd::sim::test
