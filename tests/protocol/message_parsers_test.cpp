// What the parsers refuse, and the parts they give of a message whose declared data does not
// match its length.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "protocol/message_parsers.h"
#include "tests/support/fake_host.h"

namespace ferd {
namespace {

using test::Bytes;
using test::Hex;

// The fourth byte of both sample messages below, so built and hand-written messages carry the same
// model.
constexpr std::uint8_t kModel = 0x6E;
// Four data bytes, "abcd", with their count as 04 00 at offsets 9 and 10, low seven bits first.
// Tests below overwrite single bytes by offset, so changing this layout moves what their cases
// hit.
constexpr const char* kAbcdReply =
    "F0 52 00 6E 60 04 30 00 00 04 00 00 61 62 63 64 6E 65 74 13 01 F7";
// A write block of "abc": five address bytes from offset 5, then the length 03 00 at offsets 10
// and 11.
constexpr const char* kAbcBlock =
    "F0 52 00 6E 02 00 60 08 00 00 03 00 00 61 62 63 3D 7C 6E 56 0C F7";

// Many messages here are well formed for some other parser or differ from a good one in a single
// byte, so a parser that checks only the family or the length would accept them and fail the test.
TEST(MessageParsers, OtherKindsParseToNothing) {
    struct Case {
        const char* name;
        const char* message;
        // The parsers return different optional types, so each case reduces its own to a bool;
        // that lets one table and one loop serve them all.
        std::function<bool(std::span<const std::uint8_t>)> parses;
    };
    const Case cases[] = {
        {"header without F0", "F7 52 00 6E 00 00 F7",
         [](auto m) { return ParseHeader(m).has_value(); }},
        {"status of another family", "F0 41 00 6E 00 00 F7",
         [](auto m) { return ParseStatusMessage(m).has_value(); }},
        {"status parsed as ok reply", "F0 52 00 6E 00 00 F7",
         [](auto m) { return ParseOkReply(m).has_value(); }},
        {"identity request, not general information", "F0 7E 00 07 01 F7",
         [](auto m) { return ParseIdentityRequest(m).has_value(); }},
        {"identity request, real-time universal", "F0 7F 00 06 01 F7",
         [](auto m) { return ParseIdentityRequest(m).has_value(); }},
        {"identity reply, not general information", "F0 7E 00 07 02 52 6E 00 00 00 31 30 30 30 F7",
         [](auto m) { return ParseIdentityReply(m).has_value(); }},
        {"identity answer of another manufacturer", "F0 7E 00 06 02 41 6E 00 00 00 31 30 30 30 F7",
         [](auto m) { return ParseIdentityAnswer(m).has_value(); }},
        {"identity answer without F7", "F0 7E 00 06 02 52 6E 00 00 00 31 30 30 30 00",
         [](auto m) { return ParseIdentityAnswer(m).has_value(); }},
        {"finish parsed as begin", "F0 52 00 6E 04 F7",
         [](auto m) { return ParseBeginRequest(m).has_value(); }},
        {"begin without F7", "F0 52 00 6E 01 00",
         [](auto m) { return ParseBeginRequest(m).has_value(); }},
        {"erase without F7", "F0 52 00 6E 0A 00 20 46 00 00 00 20 00 00 00 00",
         [](auto m) { return ParseEraseRequest(m).has_value(); }},
        {"read request with second byte 31", "F0 52 00 6E 60 31 7C 5F 08 00 00 04 00 00 00 00 F7",
         [](auto m) { return ParseReadRequest(m).has_value(); }},
        {"read reply parsed as read request", kAbcdReply,
         [](auto m) { return ParseReadRequest(m).has_value(); }},
        {"write block parsed as read reply", kAbcBlock,
         [](auto m) { return ParseReadReply(m).has_value(); }},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.parses(Hex(c.message))) << c.name;
    }
}

// The revision is read only where the reply carries it; a reply cut short has none, and anything
// that is no identity reply has none either.
TEST(MessageParsers, IdentityRevisionWhereTheReplyCarriesIt) {
    using Revision = std::array<std::uint8_t, 4>;
    // The revision is the four bytes at offsets 10 to 13, so 14 bytes are enough and 13 give none.
    // Neither the manufacturer (41 in the second case) nor a closing F7 matters here, unlike in
    // ParseIdentityAnswer.
    const struct {
        const char* message;
        std::optional<Revision> revision;
    } cases[] = {
        {"F0 7E 00 06 02 52 6E 00 00 00 31 30 30 30 F7", Revision{0x31, 0x30, 0x30, 0x30}},
        {"F0 7E 7F 06 02 41 6D 00 00 00 01 02 03 04", Revision{1, 2, 3, 4}},  // no F7: not read
        {"F0 7E 00 06 02 52 6E 00 00 00 31 30 30", std::nullopt},
        {"F0 7E 00 06 02 52 6E 00 00 00", std::nullopt},
        {"F0 7E 00 06 03 52 6E 00 00 00 31 30 30 30 F7", std::nullopt},
    };
    for (const auto& c : cases) {
        // Comparing whole optionals checks presence and bytes in one step.
        EXPECT_EQ(ParseIdentityRevision(Hex(c.message)), c.revision) << c.message;
    }
}

TEST(MessageParsers, ReadReplyGivesWhatItCarries) {
    struct Case {
        const char* name;
        // Index into kAbcdReply of the one byte the case overwrites with value; the rest of the
        // message stays as it was.
        std::size_t offset;
        std::uint8_t value;
        std::uint8_t marker;
        std::uint8_t subCommand;
        std::uint32_t count;
        // Whether a payload is expected. The body with its marker, sub-command and count must be
        // there in either case.
        bool payload;
    };
    // The count is low part plus 128 times high part: writing 01 at offset 10 turns 04 00 into 04
    // 01, which is 4 + 1 * 128 = 132. Declaring more than was sent costs the payload, while
    // declaring none keeps it even though four bytes follow.
    const Case cases[] = {
        {"marker 05", 5, 0x05, 0x05, 0x30, 4, true},
        {"second byte 31", 6, 0x31, 0x04, 0x31, 4, true},
        {"two bytes more declared than sent", 9, 0x06, 0x04, 0x30, 6, false},
        {"132 bytes declared", 10, 0x01, 0x04, 0x30, 132, false},
        {"no bytes declared", 9, 0x00, 0x04, 0x30, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes message = Hex(kAbcdReply);
        message[c.offset] = c.value;
        const auto reply = ParseReadReply(message);
        // An assertion and not an expectation, because the lines below dereference both; a failure
        // ends the whole test, later cases included.
        ASSERT_TRUE(reply && reply->body);
        EXPECT_EQ(reply->marker, c.marker);
        EXPECT_EQ(reply->body->subCommand, c.subCommand);
        EXPECT_EQ(reply->body->count, c.count);
        EXPECT_EQ(reply->body->payload.has_value(), c.payload);
    }
    // The largest count a reply can declare, in a message far too short for it.
    const auto largest = ParseReadReply(Hex("F0 52 00 6E 60 04 30 00 00 7F 7F 00 F7"));
    ASSERT_TRUE(largest && largest->body);
    // 7F 7F is 127 + 127 * 128 = 16383, the limit of two seven-bit bytes.
    EXPECT_EQ(largest->body->count, 16383u);
    EXPECT_FALSE(largest->body->payload);
}

// Unlike a read reply, a write block loses its payload when it declares fewer bytes than it
// carries, and also when it declares none. Address and length are still given, so a caller must
// test the payload before using the data.
TEST(MessageParsers, WriteBlockWhoseLengthDisagreesHasNoPayload) {
    const struct {
        const char* name;
        const char* message;
        // The length as declared in the message, not the number of bytes sent.
        std::uint32_t length;
    } cases[] = {
        {"four declared, three sent",
         "F0 52 00 6E 02 00 60 08 00 00 04 00 00 61 62 63 3D 7C 6E 56 0C F7", 4},
        {"two declared, three sent",
         "F0 52 00 6E 02 00 60 08 00 00 02 00 00 61 62 63 3D 7C 6E 56 0C F7", 2},
        {"an empty block", "F0 52 00 6E 02 00 60 08 00 00 00 00 7F 7F 7F 7F 0F F7", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto block = ParseWriteBlock(Hex(c.message));
        ASSERT_TRUE(block);
        // The address bytes 00 60 08 00 00 hold seven bits each, lowest first: 0x60 << 7 is 0x3000
        // and 0x08 << 14 is 0x20000, together 0x23000.
        EXPECT_EQ(block->address, 0x23000u);
        EXPECT_EQ(block->length, c.length);
        EXPECT_FALSE(block->payload);
    }
}

// Data of every size class, built into a buffer of exactly the message's size and parsed back.
TEST(MessageParsers, PayloadsRoundTrip) {
    // Packing works on groups of seven bytes, so 6, 7 and 8 fall just short of a group, fill one
    // and spill into the next. 16383 is the largest count the message can declare.
    for (std::size_t size : {0u, 1u, 6u, 7u, 8u, 4096u, 16383u}) {
        SCOPED_TRACE("size " + std::to_string(size));
        Bytes data(size);
        for (std::size_t i = 0; i < size; ++i) {
            // The values start 7, 158, 53, so top bits are both set and clear. As 151 is odd, 256
            // bytes in a row take every value once, and a shifted or swapped byte shows up.
            data[i] = static_cast<std::uint8_t>(i * 151 + 7);
        }
        // Shared by both message kinds. The checksum is compared with one computed over the
        // original data, not over its packed form.
        const auto check = [&](const PackedPayload& payload) {
            Bytes back(size);
            EXPECT_EQ(Unpack8to7(back, payload.packed), static_cast<std::int32_t>(size));
            EXPECT_EQ(back, data);
            EXPECT_EQ(payload.checksum, ComputeChecksum(data));
        };

        Bytes reply(ReadReplyMessageSize(size));
        // The builder returns the size it wrote. Matching it against the buffer ties the size
        // function to the builder; if they drifted apart, the parse below would see a wrong
        // length.
        ASSERT_EQ(BuildReadReply(reply, kModel, data), reply.size());
        const auto read = ParseReadReply(reply);
        ASSERT_TRUE(read && read->body && read->body->payload);
        EXPECT_EQ(read->body->count, size);
        check(*read->body->payload);

        // This comes after the reply's checks, so size 0 is still tried there, where an empty
        // payload counts as present.
        if (size == 0) {
            continue;  // a write block carries at least one byte
        }
        Bytes block(WriteBlockMessageSize(size));
        // An address with 31 bits set puts something in each of the five address bytes, so a bit
        // lost in any of them changes the result.
        ASSERT_EQ(BuildWriteBlock(block, kModel, 0x7FFFFFFF, data), block.size());
        const auto write = ParseWriteBlock(block);
        ASSERT_TRUE(write && write->payload);
        EXPECT_EQ(write->address, 0x7FFFFFFFu);
        EXPECT_EQ(write->length, size);
        check(*write->payload);
    }
}

}  // namespace
}  // namespace ferd
