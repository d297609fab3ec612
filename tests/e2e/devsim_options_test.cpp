// ferd-devsim's command line: ranges, device codes, and the faults the flags script.
#include "sim/devsim/devsim_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace ferd::devsim {
namespace {

ParseResult Parse(std::vector<const char*> words) {
    words.insert(words.begin(), "ferd-devsim");
    return ParseDevsimOptions(static_cast<int>(words.size()), words.data());
}

TEST(DevsimOptions, CountRanges) {
    struct Case {
        const char* text;
        std::optional<sim::CountRange> expected;
    };
    for (const Case& c :
         {Case{"5", sim::CountRange{1, 5}}, Case{"0", sim::CountRange{0, 0}},
          Case{"3-7", sim::CountRange{3, 7}}, Case{"4-4", sim::CountRange{4, 4}},
          Case{"7-3", std::nullopt}, Case{"0-2", std::nullopt}, Case{"x", std::nullopt},
          Case{"", std::nullopt}, Case{"3-", std::nullopt}, Case{"-1", std::nullopt}}) {
        const auto range = ParseCountRange(c.text);
        ASSERT_EQ(range.has_value(), c.expected.has_value()) << c.text;
        if (range) {
            EXPECT_EQ(range->first, c.expected->first) << c.text;
            EXPECT_EQ(range->last, c.expected->last) << c.text;
        }
    }
}

TEST(DevsimOptions, DeviceCodes) {
    EXPECT_EQ(ParseDeviceCode("6D000000"), (DeviceCode{0x6D, 0, 0, 0}));
    EXPECT_EQ(ParseDeviceCode("6e 01 02 03"), (DeviceCode{0x6E, 1, 2, 3}));
    EXPECT_EQ(ParseDeviceCode("6E:00:00:7F"), (DeviceCode{0x6E, 0, 0, 0x7F}));
    EXPECT_EQ(ParseDeviceCode("6E0000"), std::nullopt);
    EXPECT_EQ(ParseDeviceCode("6E00000G"), std::nullopt);
}

TEST(DevsimOptions, DefaultsAreAHealthyDeviceOfTheUsualName) {
    const ParseResult parsed = Parse({});
    ASSERT_TRUE(std::holds_alternative<DevsimOptions>(parsed));
    const DevsimOptions& options = std::get<DevsimOptions>(parsed);
    EXPECT_EQ(options.portName, "USB Audio Device");
    EXPECT_EQ(options.simulator.deviceCode, (DeviceCode{0x6E, 0, 0, 0}));
    EXPECT_FALSE(options.simulator.faults.notInUpdateMode);
    EXPECT_FALSE(options.simulator.faults.dropReplies.Contains(1));
    EXPECT_FALSE(options.simulator.faults.delayReplies.Contains(1));
    EXPECT_FALSE(options.once);
}

TEST(DevsimOptions, FlagsScriptTheFaults) {
    const ParseResult parsed =
        Parse({"--name", "Dev 2", "--device-code", "6D000000", "--not-in-update-mode",
               "--erase-errors", "2", "--block-errors", "5-6", "--drop-replies", "9",
               "--reply-delay", "40", "--initial-flash", "old", "--once"});
    ASSERT_TRUE(std::holds_alternative<DevsimOptions>(parsed));
    const DevsimOptions& options = std::get<DevsimOptions>(parsed);
    const sim::FaultScript& faults = options.simulator.faults;
    EXPECT_EQ(options.portName, "Dev 2");
    EXPECT_EQ(options.simulator.deviceCode[0], 0x6D);
    EXPECT_EQ(options.simulator.initialFlash, sim::InitialFlash::OldFirmware);
    EXPECT_TRUE(faults.notInUpdateMode);
    EXPECT_TRUE(faults.failErases.Contains(2));
    EXPECT_FALSE(faults.failErases.Contains(3));
    EXPECT_FALSE(faults.failWrites.Contains(4));
    EXPECT_TRUE(faults.failWrites.Contains(6));
    EXPECT_TRUE(faults.dropReplies.Contains(9));
    // A delay without a range delays every reply.
    EXPECT_TRUE(faults.delayReplies.Contains(1));
    EXPECT_TRUE(faults.delayReplies.Contains(100000));
    EXPECT_EQ(faults.delayBy, std::chrono::milliseconds(40));
    EXPECT_TRUE(options.once);
}

TEST(DevsimOptions, BadFlagsEndWithAnErrorCode) {
    for (const std::vector<const char*>& words :
         {std::vector<const char*>{"--erase-errors", "3-2"},
          std::vector<const char*>{"--device-code", "6E00"},
          std::vector<const char*>{"--initial-flash", "scrambled"},
          std::vector<const char*>{"--no-such-flag"}}) {
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        const ParseResult parsed = Parse(words);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(std::holds_alternative<int>(parsed)) << words[0];
        EXPECT_NE(std::get<int>(parsed), 0) << words[0];
    }
}

}  // namespace
}  // namespace ferd::devsim
