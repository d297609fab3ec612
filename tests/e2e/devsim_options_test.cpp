// ferd-devsim's command line: ranges, device codes, the faults the flags script, the firmware set
// it judges against and its version.
#include "sim/devsim/devsim_options.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "project_version.h"
#include "tests/e2e/devsim_process.h"
#include "tests/support/firmware_folder.h"

namespace ferd::devsim {
namespace {

// Tests the parsing of ferd-devsim's command line, partly by calling the parser in this process
// and partly by running the built program. The helper here puts the program's name in front of the
// words, and ParseResult then holds either the parsed options or an int, the status to exit with.
// Each test therefore checks which of the two it got before it reads the value. ParseQuietly does
// the same with both output streams captured, for tests that look at what was printed. Per-device
// settings are read from the options' devices list, whose first entry is the first device.
ParseResult Parse(std::vector<const char*> words) {
    words.insert(words.begin(), "ferd-devsim");
    return ParseDevsimOptions(static_cast<int>(words.size()), words.data());
}

// A bare N stands for 1 to N, so "5" gives {1, 5}, while "0" gives {0, 0}, a range of nothing.
// Numbering starts at 1, which is why "0-2" is refused although "0" alone is accepted. Reversed,
// half-written and empty texts give no range.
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
        // Stops the test on a mismatch, so that once range holds a value below, c.expected holds
        // one too and can be dereferenced.
        ASSERT_EQ(range.has_value(), c.expected.has_value()) << c.text;
        if (range) {
            EXPECT_EQ(range->first, c.expected->first) << c.text;
            EXPECT_EQ(range->last, c.expected->last) << c.text;
        }
    }
}

// --help says what a bare N means, since "--corrupt-blocks 100" reads as the 100th block too.
TEST(DevsimOptions, HelpSaysABareCountIsTheFirstN) {
    test::CDevsimProcess process(FERD_DEVSIM_PATH, {"--help"});
    ASSERT_TRUE(process.Started());
    // Wait gives an empty optional after a time-out or a death by signal, and that is not equal to
    // 0, so a hang fails here as well.
    EXPECT_EQ(process.Wait(std::chrono::seconds(20)), 0);
    EXPECT_NE(process.Output().find("a bare N means the first N"), std::string::npos)
        << process.Output();
}

// A code is exactly four bytes as eight hex digits, in either case, written together or separated
// by spaces or colons. "6E0000" has only three bytes and "6E00000G" ends in a character that is no
// hex digit, so neither yields a code.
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
    EXPECT_EQ(options.devices.at(0).simulator.deviceCode, (DeviceCode{0x6E, 0, 0, 0}));
    EXPECT_FALSE(options.devices.at(0).simulator.faults.notInUpdateMode);
    // Reply 1 is the one to probe, because a bare count N of 1 or more starts its range there; a
    // default that dropped the first few replies would show up.
    EXPECT_FALSE(options.devices.at(0).simulator.faults.dropReplies.Contains(1));
    EXPECT_FALSE(options.devices.at(0).simulator.faults.delayReplies.Contains(1));
    EXPECT_FALSE(options.once);
    EXPECT_FALSE(options.devices.at(0).chatter.on);
    EXPECT_FALSE(options.devices.at(0).chatter.kind) << "an ok reply";
    // The burst and the unsolicited count default to 1 rather than 0, so switching on chatter or
    // unsolicited messages is enough to get one message at a time.
    EXPECT_EQ(options.devices.at(0).chatter.burst, 1u);
    EXPECT_EQ(options.devices.at(0).simulator.faults.unsolicitedCount, 1u);
    EXPECT_FALSE(options.reportWritePhase);
}

// Uses both forms of a range: bare counts for --erase-errors and --drop-replies, first-last for
// the others. The checks sit on or next to the ends of the ranges, where an off-by-one would show.
TEST(DevsimOptions, FlagsScriptTheFaults) {
    const ParseResult parsed = Parse({"--name",
                                      "Dev 2",
                                      "--device-code",
                                      "6D000000",
                                      "--not-in-update-mode",
                                      "--finish-unanswered",
                                      "--erase-errors",
                                      "2",
                                      "--block-errors",
                                      "5-6",
                                      "--corrupt-blocks",
                                      "8-9",
                                      "--corrupt-once",
                                      "12-12",
                                      "--drop-replies",
                                      "9",
                                      "--reply-delay",
                                      "40",
                                      "--initial-flash",
                                      "old",
                                      "--once",
                                      "--chatter"});
    ASSERT_TRUE(std::holds_alternative<DevsimOptions>(parsed));
    const DevsimOptions& options = std::get<DevsimOptions>(parsed);
    const sim::FaultScript& faults = options.devices.at(0).simulator.faults;
    EXPECT_EQ(options.portName, "Dev 2");
    EXPECT_EQ(options.devices.at(0).simulator.deviceCode[0], 0x6D);
    EXPECT_EQ(options.devices.at(0).simulator.initialFlash, sim::InitialFlash::OldFirmware);
    EXPECT_TRUE(faults.notInUpdateMode);
    EXPECT_TRUE(faults.finishUnanswered);
    // "--erase-errors 2" becomes 1 to 2, so erase 2 fails and erase 3 does not.
    EXPECT_TRUE(faults.failErases.Contains(2));
    EXPECT_FALSE(faults.failErases.Contains(3));
    // "5-6" leaves out 4, just below its start, and takes in 6, its last. Read as a bare count it
    // would have covered 4 as well.
    EXPECT_FALSE(faults.failWrites.Contains(4));
    EXPECT_TRUE(faults.failWrites.Contains(6));
    EXPECT_FALSE(faults.corruptBlocks.Contains(7));
    EXPECT_TRUE(faults.corruptBlocks.Contains(9));
    EXPECT_FALSE(faults.corruptBlocks.Contains(10));
    EXPECT_TRUE(faults.corruptOnce.Contains(12));
    // Block 9 is in the --corrupt-blocks range but not in the --corrupt-once one, which shows that
    // the two flags fill separate ranges.
    EXPECT_FALSE(faults.corruptOnce.Contains(9));
    EXPECT_TRUE(faults.dropReplies.Contains(9));
    // A delay without a range delays every reply.
    EXPECT_TRUE(faults.delayReplies.Contains(1));
    // A number far beyond the 40 given to the flag shows that this 40 is the length of the delay,
    // in milliseconds, and not a count of replies.
    EXPECT_TRUE(faults.delayReplies.Contains(100000));
    EXPECT_EQ(faults.delayBy, std::chrono::milliseconds(40));
    EXPECT_TRUE(options.once);
    EXPECT_TRUE(options.devices.at(0).chatter.on);
}

TEST(DevsimOptions, FloodFlagsScriptTheirMessagesAndCounts) {
    const ParseResult parsed = Parse({"--chatter", "--chatter-message", "04", "--chatter-burst",
                                      "64", "--unsolicited-after", "3-9", "--unsolicited", "other",
                                      "--unsolicited-count", "300"});
    ASSERT_TRUE(std::holds_alternative<DevsimOptions>(parsed));
    const DevsimOptions& options = std::get<DevsimOptions>(parsed);
    EXPECT_TRUE(options.devices.at(0).chatter.on);
    // The kind is optional: "04" sets it, whereas "ok" further down leaves it empty, the same
    // state as without the flag. For "ok", the check that options came back is thus what proves
    // the word was accepted.
    EXPECT_EQ(options.devices.at(0).chatter.kind, sim::UnsolicitedKind::Command04);
    EXPECT_EQ(options.devices.at(0).chatter.burst, 64u);
    const sim::FaultScript& faults = options.devices.at(0).simulator.faults;
    EXPECT_TRUE(faults.unsolicitedAfterReplies.Contains(3));
    EXPECT_EQ(faults.unsolicitedKind, sim::UnsolicitedKind::OtherCommand);
    EXPECT_EQ(faults.unsolicitedCount, 300u);
    const ParseResult ok = Parse({"--chatter", "--chatter-message", "ok"});
    ASSERT_TRUE(std::holds_alternative<DevsimOptions>(ok));
    EXPECT_FALSE(std::get<DevsimOptions>(ok).devices.at(0).chatter.kind);
}

// Each entry has one fault, so a refusal can be put down to that flag. A count of "0" is refused
// for the burst and for the unsolicited messages, although it is a valid range for the flags that
// take one.
TEST(DevsimOptions, BadFlagsEndWithAnErrorCode) {
    for (const std::vector<const char*>& words :
         {std::vector<const char*>{"--erase-errors", "3-2"},
          std::vector<const char*>{"--corrupt-blocks", "x"},
          std::vector<const char*>{"--device-code", "6E00"},
          std::vector<const char*>{"--initial-flash", "scrambled"},
          std::vector<const char*>{"--chatter-message", "hello"},
          std::vector<const char*>{"--chatter-burst", "0"},
          std::vector<const char*>{"--unsolicited-count", "0"},
          std::vector<const char*>{"--no-such-flag"}}) {
        // Googletest allows one capture per stream at a time. Both are ended before the
        // assertions, so a failing ASSERT cannot leave the test with a stream still captured.
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        const ParseResult parsed = Parse(words);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(std::holds_alternative<int>(parsed)) << words[0];
        EXPECT_NE(std::get<int>(parsed), 0) << words[0];
    }
}

// Parses words with standard output and error captured into out and err.
ParseResult ParseQuietly(std::vector<const char*> words, std::string& out, std::string& err) {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    ParseResult parsed = Parse(std::move(words));
    // Both captures end here, before the caller asserts anything, so the caller's own failure
    // messages reach the real streams.
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    return parsed;
}

// The copies are named as the port lists and the window's copies name them: " (2)", " (3)", ...
TEST(DevsimOptions, CountPlaysCopiesNamedAsTheListsNumberThem) {
    const ParseResult one = Parse({"--name", "Rack"});
    ASSERT_TRUE(std::holds_alternative<DevsimOptions>(one));
    // The size is asserted before the list is indexed, here and below, because operator[] does not
    // check its range.
    ASSERT_EQ(std::get<DevsimOptions>(one).devices.size(), 1u);
    EXPECT_EQ(std::get<DevsimOptions>(one).devices[0].name, "Rack");

    const ParseResult parsed = Parse({"--name", "Rack", "--count", "20", "--initial-flash", "old"});
    ASSERT_TRUE(std::holds_alternative<DevsimOptions>(parsed));
    const std::vector<DeviceSetup>& devices = std::get<DevsimOptions>(parsed).devices;
    ASSERT_EQ(devices.size(), 20u);
    EXPECT_EQ(devices[0].name, "Rack");
    EXPECT_EQ(devices[1].name, "Rack (2)");
    // The number in a name is the index plus one: index 1 is "(2)" and index 19 is "(20)", while
    // the first device keeps the bare name. Twenty is also the largest count accepted; 21 is
    // refused in a later test.
    EXPECT_EQ(devices[19].name, "Rack (20)");
    for (const DeviceSetup& device : devices) {
        // A flag given once for the whole program must reach every copy, not just the first.
        EXPECT_EQ(device.simulator.initialFlash, sim::InitialFlash::OldFirmware) << device.name;
        EXPECT_EQ(device.simulator.firmware, CFirmwareSet::BuiltIn()) << device.name;
    }
}

// A device's own options go on top of the shared ones, for that device alone.
TEST(DevsimOptions, DeviceFaultsScriptOneDeviceOnTopOfTheShared) {
    // Covers the ways of writing the flag: its value as the next word or after "=", and inside the
    // value, options separated by spaces that again take either form. The number before the colon
    // counts from 1, so "3:" sets up devices[2].
    const ParseResult parsed =
        Parse({"--count", "3", "--block-errors", "5", "--device-faults",
               "3:--block-errors=100-200 --initial-flash old", "--device-faults=2:--drop-replies=4",
               "--device-faults", "2:--chatter --device-code 6D000000"});
    ASSERT_TRUE(std::holds_alternative<DevsimOptions>(parsed));
    const std::vector<DeviceSetup>& devices = std::get<DevsimOptions>(parsed).devices;
    ASSERT_EQ(devices.size(), 3u);
    const sim::FaultScript& first = devices[0].simulator.faults;
    const sim::FaultScript& second = devices[1].simulator.faults;
    const sim::FaultScript& third = devices[2].simulator.faults;
    // The shared "--block-errors 5" is the range 1 to 5, so write 5 fails on a device that has no
    // range of its own.
    EXPECT_TRUE(first.failWrites.Contains(5));
    EXPECT_FALSE(first.dropReplies.Contains(4));
    EXPECT_FALSE(devices[0].chatter.on);
    // Given twice for device 2: both count.
    EXPECT_TRUE(second.failWrites.Contains(5));
    EXPECT_TRUE(second.dropReplies.Contains(4));
    EXPECT_TRUE(devices[1].chatter.on);
    EXPECT_EQ(devices[1].simulator.deviceCode[0], 0x6D);
    // Device 1 is named in no --device-faults, so it keeps the default code; a setting that leaked
    // from device 2 would show here.
    EXPECT_EQ(devices[0].simulator.deviceCode[0], 0x6E);
    // Its own range replaces the shared one.
    EXPECT_FALSE(third.failWrites.Contains(5));
    // Both ends of "100-200" belong to the range. Block 5 above is no longer in it, so the two
    // ranges are not merged.
    EXPECT_TRUE(third.failWrites.Contains(100));
    EXPECT_TRUE(third.failWrites.Contains(200));
    EXPECT_EQ(devices[2].simulator.initialFlash, sim::InitialFlash::OldFirmware);
    EXPECT_EQ(devices[0].simulator.initialFlash, sim::InitialFlash::Erased);
}

TEST(DevsimOptions, ABadCountOrDeviceFaultsIsToldAndRefused) {
    struct Case {
        std::vector<const char*> words;
        const char* told;  // a piece of what it says
    };
    // The cases go from counts outside 1 to 20, through a count that does not fit a single raw
    // port, to faulty --device-faults values: a device number outside 1 to 3, a missing or
    // non-numeric number, an option that belongs to the whole program, and a bad value inside the
    // text. For the last kind, the message must also name the device it concerns.
    const Case cases[] = {
        {{"--count", "0"}, "--count"},
        {{"--count", "21"}, "--count"},
        {{"--count", "many"}, "--count"},
        {{"--count", "2", "--rawmidi", "hw:1,0"}, "one ferd-devsim for each port"},
        {{"--count", "3", "--device-faults", "4:--drop-replies=1"}, "there is no device 4"},
        {{"--count", "3", "--device-faults", "0:--drop-replies=1"}, "there is no device 0"},
        {{"--count", "3", "--device-faults", "--drop-replies=1"}, "expected K:OPTIONS"},
        {{"--count", "3", "--device-faults", "two:--drop-replies=1"}, "expected K:OPTIONS"},
        {{"--count", "3", "--device-faults", "2:--once"}, "a device's own options"},
        {{"--count", "3", "--device-faults", "2:--drop-replies=x"}, "--device-faults 2:"},
        {{"--count", "3", "--device-faults", "2:--device-code 6E00"}, "device 2: --device-code"},
    };
    for (const Case& c : cases) {
        std::string out;
        std::string err;
        const ParseResult parsed = ParseQuietly(c.words, out, err);
        ASSERT_TRUE(std::holds_alternative<int>(parsed)) << c.words.back();
        EXPECT_NE(std::get<int>(parsed), 0) << c.words.back();
        // Both streams are searched together, so the test requires the text to be told but does
        // not settle which stream carries it.
        EXPECT_NE((out + err).find(c.told), std::string::npos) << c.words.back() << ": " << err;
    }
}

TEST(DevsimOptions, FirmwareIsBuiltInUnlessAFolderIsGiven) {
    const ParseResult builtIn = Parse({});
    ASSERT_TRUE(std::holds_alternative<DevsimOptions>(builtIn));
    EXPECT_EQ(std::get<DevsimOptions>(builtIn).devices.at(0).simulator.firmware,
              CFirmwareSet::BuiltIn());

    const test::CFirmwareFolder folder(11);
    // Kept in a variable because Parse gets a bare pointer into it, which has to stay valid during
    // the call.
    const std::string path = folder.Path().string();
    const ParseResult parsed = Parse({"--firmware", path.c_str()});
    ASSERT_TRUE(std::holds_alternative<DevsimOptions>(parsed));
    // A reference into parsed, so parsed must stay alive for as long as firmware is used.
    const auto& firmware = std::get<DevsimOptions>(parsed).devices.at(0).simulator.firmware;
    ASSERT_NE(firmware, nullptr);
    EXPECT_EQ(firmware->Source(), FirmwareSource::Folder);
    EXPECT_EQ(firmware->FolderPath(), folder.Path());
    const std::vector<std::uint8_t>& image = folder.Image(129);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), firmware->Find(129)->begin()));
}

TEST(DevsimOptions, AFirmwareFolderThatCannotBeUsedEndsWithStatus2AndTheReason) {
    test::CFirmwareFolder folder(12);
    // One missing image is enough for the whole folder to be refused, and the message has to give
    // that file's full path in quotes.
    std::filesystem::remove(folder.File(142));
    const std::string path = folder.Path().string();
    const std::string missing = "\"" + folder.File(142).string() + "\" is missing";
    std::string out;
    std::string err;
    const ParseResult parsed = ParseQuietly({"--firmware", path.c_str()}, out, err);
    ASSERT_TRUE(std::holds_alternative<int>(parsed));
    // The exact status matters here, unlike for the bad flags above, where any nonzero value will
    // do.
    EXPECT_EQ(std::get<int>(parsed), 2);
    EXPECT_NE(err.find(missing), std::string::npos) << err;

    // The program itself: refused before it opens a port (it would say "ready" there).
    test::CDevsimProcess process(FERD_DEVSIM_PATH, {"--firmware", path});
    ASSERT_TRUE(process.Started());
    // Status 2 also tells a refusal apart from a failed start, since CDevsimProcess's child exits
    // with 127 when the program cannot be executed.
    EXPECT_EQ(process.Wait(std::chrono::seconds(20)), 2);
    EXPECT_NE(process.Output().find(missing), std::string::npos) << process.Output();
    // Read after the program has ended, so the output is complete and the absence of "ready" means
    // it was never printed.
    EXPECT_EQ(process.Output().find("ready"), std::string::npos) << process.Output();
}

TEST(DevsimOptions, ReportWritePhaseIsAFlag) {
    const ParseResult parsed = Parse({"--report-write-phase"});
    ASSERT_TRUE(std::holds_alternative<DevsimOptions>(parsed));
    EXPECT_TRUE(std::get<DevsimOptions>(parsed).reportWritePhase);
}

TEST(DevsimOptions, VersionNamesTheProgramAndItsFirmware) {
    const std::string firstLine = "ferd-devsim " + std::string(kProjectVersion) + "\n";
    test::CDevsimProcess process(FERD_DEVSIM_PATH, {"--version"});
    ASSERT_TRUE(process.Started());
    EXPECT_EQ(process.Wait(std::chrono::seconds(20)), 0);
    const std::string output = process.Output();
    // rfind with position 0 can match only at the very start, so this checks that the output
    // begins with firstLine.
    EXPECT_EQ(output.rfind(firstLine, 0), 0u) << output;
    EXPECT_NE(output.find(CFirmwareSet::BuiltIn()->SourceText()), std::string::npos) << output;
    EXPECT_NE(output.find(CFirmwareSet::BuiltIn()->ShortDigest()), std::string::npos) << output;

    // With a folder, the version names the folder's set.
    const test::CFirmwareFolder folder(13);
    const std::string path = folder.Path().string();
    std::string out;
    std::string err;
    // --firmware comes before --version here, so the folder is already known when the version is
    // printed.
    const ParseResult parsed = ParseQuietly({"--firmware", path.c_str(), "--version"}, out, err);
    ASSERT_TRUE(std::holds_alternative<int>(parsed));
    // An int result is not always a refusal: after printing the version there is nothing left to
    // run, and the status is 0.
    EXPECT_EQ(std::get<int>(parsed), 0);
    EXPECT_EQ(out.rfind(firstLine, 0), 0u) << out;
    EXPECT_NE(out.find("folder " + path), std::string::npos) << out;
}

}  // namespace
}  // namespace ferd::devsim
