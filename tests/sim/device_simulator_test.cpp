// The simulated device's answer to every host message, byte for byte, and its checks of requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "firmware/flash_plan.h"
#include "protocol/encodings.h"
#include "sim/device_simulator.h"
#include "sim/device_status.h"
#include "tests/sim/sim_test_util.h"

namespace ferd::sim::test {
namespace {

// Feeds a CDeviceSimulator raw messages through Receive and checks the replies together with their
// side effects. Requests come from hex text or from builders such as WriteBlock and Read. Flash
// and counters live in the device and carry over from one request to the next, so order matters
// within a sequence: a write needs erased cells, and a read-back needs the write. The one-request
// tables therefore build a new device for each row, while the sequence tests keep one.
struct AnswerCase {
    const char* name;
    std::string request;
    std::string reply;  // empty: no reply
};

TEST(DeviceSimulator, AnswersEachMessageByteForByte) {
    const AnswerCase cases[] = {
        {"identity request", "F0 7E 00 06 01 F7", "F0 7E 00 06 02 52 6E 00 00 00 31 30 30 30 F7"},
        {"identity request, any channel", "F0 7E 7F 06 01 F7",
         "F0 7E 00 06 02 52 6E 00 00 00 31 30 30 30 F7"},
        {"begin", "F0 52 00 6E 01 F7", "F0 52 00 6E 00 00 F7"},
        {"finish", "F0 52 00 6E 04 F7", "F0 52 00 6E 00 00 F7"},
        {"erase", "F0 52 00 6E 0A 00 20 46 00 00 00 20 00 00 00 F7", "F0 52 00 6E 00 00 F7"},
        {"write abc", "F0 52 00 6E 02 00 60 08 00 00 03 00 00 61 62 63 3D 7C 6E 56 0C F7",
         "F0 52 00 6E 02 F7"},
        {"read of erased flash", "F0 52 00 6E 60 30 7C 5F 08 00 00 04 00 00 00 00 F7",
         "F0 52 00 6E 60 04 30 00 00 04 00 78 7F 7F 7F 7F 00 00 00 00 00 F7"},
        {"host ack", "F0 52 00 6E 00 00 F7", ""},
        {"host status 1", "F0 52 00 6E 00 01 F7", ""},
        {"host identity answer", "F0 7E 00 06 02 52 6E 00 00 00 31 30 30 30 F7", ""},
        {"another model byte", "F0 52 00 6D 01 F7", ""},
        {"unknown command", "F0 52 00 6E 33 F7", ""},
        {"other universal message", "F0 7E 00 07 01 F7", ""},
        {"not System Exclusive", "90 40 7F", ""},
        {"too short", "F0 52 00", ""},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDeviceSimulator device;
        const std::vector<SimReply> replies = device.Receive(Hex(c.request));
        if (std::string(c.reply).empty()) {
            EXPECT_TRUE(replies.empty());
            continue;
        }
        // A fatal check, because replies[0] below would be out of range on an empty list. A
        // failure ends the whole test, so later rows do not run.
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(ToHex(replies[0].bytes), c.reply);
        EXPECT_EQ(replies[0].delay.count(), 0);
    }
}

TEST(DeviceSimulator, ReadsBackWhatWasWritten) {
    CDeviceSimulator device;
    ASSERT_EQ(OnlyReply(device, WriteBlock(0x1000, {'a', 'b', 'c', 'd'})), OkReply());
    EXPECT_EQ(ToHex(*OnlyReply(device, Read(0x1000, 4))),
              "F0 52 00 6E 60 04 30 00 00 04 00 00 61 62 63 64 6E 65 74 13 01 F7");
    EXPECT_EQ(device.Counters().blocksWritten, 1u);
    EXPECT_EQ(device.Counters().reads, 1u);
}

// The bytes a read reply carries, unpacked and checked against its checksum; nothing when the
// reply is not a whole read reply.
std::optional<Bytes> ReadReplyData(const Bytes& reply) {
    const std::optional<ReadReplyFields> fields = ParseReadReply(reply);
    // The order matters: each test guards the dereference after it. The size comparison at the end
    // rejects a message with bytes missing or added, even when its fields could be parsed.
    if (!fields || fields->marker != sysex::kReadReplyMarker || !fields->body ||
        !fields->body->payload || reply.size() != ReadReplyMessageSize(fields->body->count)) {
        return std::nullopt;
    }
    Bytes data(fields->body->count);
    // Unpacking fills data and must run before the checksum is computed, which the left-to-right
    // || ensures.
    if (Unpack8to7(data, fields->body->payload->packed) != static_cast<std::int32_t>(data.size()) ||
        ComputeChecksum(data) != fields->body->payload->checksum) {
        return std::nullopt;
    }
    return data;
}

// A row is read back in 4096-byte pieces: each one anywhere in the flash, up to its very end.
TEST(DeviceSimulator, ReadsBack4096BytesAnywhereInTheFlash) {
    constexpr std::uint32_t kPiece = 4096;
    struct Case {
        const char* name;
        std::uint32_t address;
        bool answered;
    };
    // The upper limit is tested from both sides: a read at kFlashSize - 4096 ends exactly at
    // kFlashSize and is answered, while one at kFlashSize - 4095 would need one byte too many and
    // is refused. No alignment is required, as 0x400123 shows.
    const Case cases[] = {
        {"the first bytes", 0, true},
        {"an unaligned address in the middle", 0x400123, true},
        {"the last 4096 bytes", kFlashSize - kPiece, true},
        {"one byte past the end", kFlashSize - kPiece + 1, false},
        {"at the end", kFlashSize, false},
    };
    SimulatorConfig config;
    config.initialFlash = InitialFlash::OldFirmware;  // no two pieces alike, none all FF
    CDeviceSimulator device(config);
    std::uint32_t reads = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Bytes> reply = OnlyReply(device, Read(c.address, kPiece));
        ASSERT_TRUE(reply);
        if (!c.answered) {
            EXPECT_EQ(reply, StatusReply(kStatusBadAddress));
            continue;
        }
        ++reads;
        const std::optional<Bytes> data = ReadReplyData(*reply);
        ASSERT_TRUE(data);
        EXPECT_TRUE(std::equal(data->begin(), data->end(), device.Flash().begin() + c.address,
                               device.Flash().begin() + c.address + kPiece));
    }
    EXPECT_EQ(device.Counters().reads, reads);
    // Refused reads must not count: three of the five rows are answered, giving 3 * 4096 = 12288
    // bytes, the figure the summary shows.
    EXPECT_EQ(device.Counters().bytesRead, std::uint64_t{reads} * kPiece);
    EXPECT_NE(device.Summary().find("reads: 3 (12288 bytes)"), std::string::npos)
        << device.Summary();
}

TEST(DeviceSimulator, RecordsTheHostsOwnAnswers) {
    CDeviceSimulator device;
    const Bytes answers[] = {StatusReply(0), StatusReply(1),
                             Hex("F0 7E 00 06 02 52 6E 00 00 00 31 30 30 30 F7")};
    for (const Bytes& answer : answers) {
        EXPECT_TRUE(device.Receive(answer).empty());
    }
    ASSERT_EQ(device.HostAnswers().size(), 3u);
    EXPECT_EQ(device.HostAnswers()[1], StatusReply(1));
    EXPECT_EQ(device.Counters().hostAnswers, 3u);
    EXPECT_EQ(device.Counters().repliesProduced, 0u);
}

TEST(DeviceSimulator, AnswersToItsOwnModelByte) {
    SimulatorConfig config;
    // The first byte of deviceCode appears in the identity answer and is also the model byte that
    // commands must carry. With 6D set, a begin for 6E gets no error status; it is ignored and
    // counted in messagesIgnored.
    config.deviceCode = {0x6D, 0x00, 0x00, 0x00};
    CDeviceSimulator device(config);
    EXPECT_EQ(ToHex(*OnlyReply(device, IdentityRequest())),
              "F0 7E 00 06 02 52 6D 00 00 00 31 30 30 30 F7");
    EXPECT_EQ(OnlyReply(device, Begin(0x6D)), StatusReply(0, 0x6D));
    EXPECT_TRUE(device.Receive(Begin(0x6E)).empty());
    EXPECT_EQ(device.Counters().messagesIgnored, 1u);
}

struct RefusalCase {
    const char* name;
    Bytes request;
    std::uint8_t status;
};

// Flips the lowest bit of the byte before F7, the end of the checksum. In the write abc row above,
// 0C becomes 0D, still below 80, so the message stays well formed and only the checksum can fail.
Bytes WithChecksumByteChanged(Bytes message) {
    message[message.size() - 2] ^= 0x01;
    return message;
}

// Removes the byte at index 13, where the data begins: 61 in the write abc row. The count still
// says 3 while the message is one byte shorter. The block must hold at least one byte.
Bytes WithoutLastDataByte(Bytes message) {
    message.erase(message.begin() + 13);
    return message;
}

// Sets bit 7 of the first data byte, turning 61 into E1. Bytes between F0 and F7 must stay below
// 80, so this breaks the form of the message itself.
Bytes WithHighBit(Bytes message) {
    message[13] |= 0x80;
    return message;
}

TEST(DeviceSimulator, RefusesFaultyRequestsWithoutTouchingTheFlash) {
    const Bytes abc{'a', 'b', 'c'};
    // Some rows aim at arithmetic limits. Erase(0x1000, 0xFFFFFFFF) ends at 0x100000FFF, which
    // wraps to 0xFFF in 32 bits and would look valid to a check of the plain sum. Read(0, 16384)
    // lies inside the flash, so only its length is a reason to refuse it.
    const RefusalCase cases[] = {
        {"checksum", WithChecksumByteChanged(WriteBlock(0x1000, abc)), kStatusBadChecksum},
        {"message shorter than its length", WithoutLastDataByte(WriteBlock(0x1000, abc)),
         kStatusBadLength},
        {"length 0", Hex("F0 52 00 6E 02 00 20 00 00 00 00 00 7F 7F 7F 7F 0F F7"),
         kStatusBadLength},
        {"block past the end", WriteBlock(0x7FFFFE, abc), kStatusBadAddress},
        {"block at 2^31", WriteBlock(0x80000000u, abc), kStatusBadAddress},
        {"non-data byte", WithHighBit(WriteBlock(0x1000, abc)), kStatusMalformed},
        {"write header only", Hex("F0 52 00 6E 02 00 20 F7"), kStatusMalformed},
        {"erase past the end", Erase(0x7FF000, 0x2000), kStatusBadAddress},
        {"erase of huge size", Erase(0x1000, 0xFFFFFFFF), kStatusBadAddress},
        {"erase too short", Hex("F0 52 00 6E 0A 00 20 46 00 00 F7"), kStatusMalformed},
        {"read past the end", Read(0x7FFFFE, 4), kStatusBadAddress},
        {"read of more than a reply carries", Read(0, 16384), kStatusBadLength},
        {"read without F7", Hex("F0 52 00 6E 60 30 00 00 00 00 00 04 00 00 00 00 00"),
         kStatusMalformed},
        {"begin with extra bytes", Hex("F0 52 00 6E 01 00 F7"), kStatusMalformed},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDeviceSimulator device;
        EXPECT_EQ(OnlyReply(device, c.request), StatusReply(c.status));
        EXPECT_EQ(device.Counters().errorAnswers, 1u);
        EXPECT_TRUE(std::all_of(device.Flash().begin(), device.Flash().end(),
                                [](std::uint8_t b) { return b == 0xFF; }));
    }
}

TEST(DeviceSimulator, RefusedErasesLeaveTheFlashAsItWas) {
    SimulatorConfig config;
    // Starts from filled flash, because an erase wrongly carried out on flash that is already FF
    // would leave no trace.
    config.initialFlash = InitialFlash::OldFirmware;
    CDeviceSimulator device(config);
    // The third request wraps around: 0xFFFFF000 + 0x2000 is 0x1000 in 32 bits, which would pass
    // for an address inside the flash.
    const Bytes requests[] = {Erase(0x7FF000, 0x2000), Erase(0x1000, 0xFFFFFFFF),
                              Erase(0xFFFFF000, 0x2000)};
    for (const Bytes& request : requests) {
        EXPECT_EQ(OnlyReply(device, request), StatusReply(kStatusBadAddress));
    }
    EXPECT_TRUE(
        std::equal(device.Flash().begin(), device.Flash().end(), device.FlashBefore().begin()));
    EXPECT_EQ(device.Counters().erases, 0u);
}

TEST(DeviceSimulator, RefusesToProgramOverBytesThatWereNotErased) {
    SimulatorConfig config;
    config.initialFlash = InitialFlash::OldFirmware;
    CDeviceSimulator device(config);
    const Bytes before(device.Flash().begin() + 0x23000, device.Flash().begin() + 0x23004);
    // Writing FF clears no bit, yet it is refused: the rule looks at whether the cells are erased,
    // not at whether the new bytes would fit.
    EXPECT_EQ(OnlyReply(device, WriteBlock(0x23000, {0xFF, 0xFF, 0xFF, 0xFF})),
              StatusReply(kStatusNotErased));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), device.Flash().begin() + 0x23000));

    ASSERT_EQ(OnlyReply(device, Erase(0x23000, 0x1000)), StatusReply(0));
    EXPECT_EQ(OnlyReply(device, WriteBlock(0x23000, {1, 2, 3, 4})), OkReply());
    EXPECT_EQ(device.Counters().erases, 1u);
}

TEST(DeviceSimulator, UnsolicitedMessagesCarryTheModelByte) {
    CDeviceSimulator device;
    // The identity request is the exception: it has no model byte, while the command messages
    // carry 6E from the default device code.
    EXPECT_EQ(ToHex(device.Unsolicited(UnsolicitedKind::IdentityRequest)), "F0 7E 00 06 01 F7");
    EXPECT_EQ(ToHex(device.Unsolicited(UnsolicitedKind::Command01)), "F0 52 00 6E 01 F7");
    EXPECT_EQ(ToHex(device.Unsolicited(UnsolicitedKind::Command03)), "F0 52 00 6E 03 F7");
    EXPECT_EQ(ToHex(device.Unsolicited(UnsolicitedKind::Command04)), "F0 52 00 6E 04 F7");
    EXPECT_EQ(ToHex(device.Unsolicited(UnsolicitedKind::Command05)), "F0 52 00 6E 05 F7");
    EXPECT_EQ(ToHex(device.Unsolicited(UnsolicitedKind::OtherCommand)), "F0 52 00 6E 07 F7");
    EXPECT_EQ(ParseUnsolicitedKind("05"), UnsolicitedKind::Command05);
    EXPECT_EQ(ParseUnsolicitedKind("bogus"), std::nullopt);
}

}  // namespace
}  // namespace ferd::sim::test
