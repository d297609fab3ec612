// The message set, byte for byte, with model byte 0x6E: built from its fields and parsed back.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

#include "protocol/message_parsers.h"
#include "protocol/messages.h"
#include "tests/support/fake_host.h"

namespace ferd {
namespace {

using test::Bytes;
using test::ToHex;

// One table of messages drives a loop that puts every entry through the same checks: build it and
// compare the bytes as hex, parse it back, then change byte 2, cut it short and lengthen it by one
// byte. Each entry's two lengths and its trailing flag tell the loop what the parser must answer.
// Two further tests cover what the table leaves out: the sizes of write blocks, and the blocks and
// buffers for which the builders must return 0.
constexpr std::uint8_t kModel = 0x6E;
constexpr DeviceCode kCode6E = {0x6E, 0, 0, 0};

// The buffer is larger than the longest message built through it, 4700 bytes, and is cut to the
// length the builder returns. The 0xEE filler makes a byte that was counted but never written show
// up in the comparison. A builder that refuses returns 0 and so gives an empty result.
Bytes Build(const std::function<std::size_t(std::span<std::uint8_t>)>& builder) {
    Bytes out(8192, 0xEE);
    out.resize(builder(out));
    return out;
}

Bytes Ascii(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Nothing parsed, or whether the parsed fields are the ones the vector carries.
using Parsed = std::optional<bool>;

// Keeps three answers apart: nullopt when the parser refused, false when it parsed but the fields
// differ from the expected ones, true when they are equal. The middle one is what a write block
// cut inside its payload must give.
template <typename Fields>
Parsed Matches(const std::optional<Fields>& parsed, const Fields& expected) {
    if (!parsed) {
        return std::nullopt;
    }
    return *parsed == expected;
}

// shortest is at most whole. When the two are equal there is no partial result: the message goes
// from refused to fully parsed at one length.
struct Vector {
    const char* name;
    const char* bytes;
    // Empty for a message only the device builds, with bytes our builders never write.
    std::function<std::size_t(std::span<std::uint8_t>)> build;
    std::function<Parsed(std::span<const std::uint8_t>)> parse;
    std::size_t shortest;  // the shortest prefix that parses at all
    std::size_t whole;     // the shortest prefix that gives back every field
    bool trailing;         // bytes after the message are not examined
};

// Each vector is built from its fields and parsed back to them; every prefix of it and every
// value of byte 2 show what the parser examines.
TEST(Messages, VectorsBuildAndParse) {
    static const Bytes abc = Ascii("abc");
    static const Bytes abcd = Ascii("abcd");
    // Packing puts one extra byte before each group of up to seven, so that no byte on the wire
    // has its top bit set. It is 00 here because ASCII letters are below 0x80.
    static const Bytes packedAbc = test::Hex("00 61 62 63");
    static const Bytes packedAbcd = test::Hex("00 61 62 63 64");
    // The checksum is taken over the plain bytes, not the packed ones. It fills five bytes in the
    // message, between the payload and F7.
    const PackedPayload abcPayload{packedAbc, ComputeChecksum(abc)};
    const PackedPayload abcdPayload{packedAbcd, ComputeChecksum(abcd)};
    const ReadReplyFields abcdReply{
        .model = kModel,
        .marker = 0x04,
        .body = ReadReplyBody{.subCommand = 0x30, .count = 4, .payload = abcdPayload}};
    const Vector vectors[] = {
        {"identity request", "F0 7E 00 06 01 F7",
         [](auto out) { return BuildIdentityRequest(out); },
         [](auto m) { return Matches(ParseIdentityRequest(m), IdentityRequestFields{}); }, 5, 5,
         true},
        {"identity answer before a device check", "F0 7E 00 06 02 52 00 00 00 00 31 30 30 30 F7",
         [](auto out) { return BuildIdentityAnswer(out, DeviceCode{}); },
         [](auto m) {
             return Matches(ParseIdentityAnswer(m), IdentityAnswerFields{{}, {'1', '0', '0', '0'}});
         },
         15, 15, false},
        {"identity answer after 6E was accepted", "F0 7E 00 06 02 52 6E 00 00 00 31 30 30 30 F7",
         [](auto out) { return BuildIdentityAnswer(out, kCode6E); },
         [](auto m) {
             return Matches(ParseIdentityAnswer(m),
                            IdentityAnswerFields{kCode6E, {'1', '0', '0', '0'}});
         },
         15, 15, false},
        {"identity reply", "F0 7E 00 06 02 52 6E 00 00 00 31 30 30 30 F7",
         [](auto out) { return BuildIdentityReply(out, kCode6E); },
         [](auto m) { return Matches(ParseIdentityReply(m), IdentityReplyFields{kCode6E}); }, 10,
         10, true},
        {"identity reply of another revision",
         "F0 7E 00 06 02 52 6E 00 00 00 01 00 00 00 F7",
         {},
         [](auto m) { return Matches(ParseIdentityReply(m), IdentityReplyFields{kCode6E}); },
         10,
         10,
         true},
        {"ack", "F0 52 00 6E 00 00 F7", [](auto out) { return BuildStatusMessage(out, kModel, 0); },
         [](auto m) {
             return Matches(ParseStatusMessage(m), StatusFields{kModel, 0});
         },
         6, 6, true},
        {"status 1", "F0 52 00 6E 00 01 F7",
         [](auto out) { return BuildStatusMessage(out, kModel, 1); },
         [](auto m) {
             return Matches(ParseStatusMessage(m), StatusFields{kModel, 1});
         },
         6, 6, true},
        {"begin", "F0 52 00 6E 01 F7", [](auto out) { return BuildBeginRequest(out, kModel); },
         [](auto m) { return Matches(ParseBeginRequest(m), CommandFields{kModel}); }, 6, 6, false},
        {"finish", "F0 52 00 6E 04 F7", [](auto out) { return BuildFinishRequest(out, kModel); },
         [](auto m) { return Matches(ParseFinishRequest(m), CommandFields{kModel}); }, 6, 6, false},
        {"ok reply", "F0 52 00 6E 02 F7", [](auto out) { return BuildOkReply(out, kModel); },
         [](auto m) { return Matches(ParseOkReply(m), CommandFields{kModel}); }, 5, 5, true},
        {"erase", "F0 52 00 6E 0A 00 20 46 00 00 00 20 00 00 00 F7",
         [](auto out) { return BuildEraseRequest(out, kModel, 0x119000, 0x1000); },
         [](auto m) {
             // Numbers travel in seven-bit groups, lowest first: in 00 20 46 00 00, 0x20 << 7 is
             // 0x1000 and 0x46 << 14 is 0x118000, together 0x119000. The length 0x1000 is 00 20 00
             // 00 00 in the same way.
             return Matches(ParseEraseRequest(m), EraseRequestFields{kModel, 0x119000, 0x1000});
         },
         16, 16, false},
        {"read", "F0 52 00 6E 60 30 7C 5F 08 00 00 04 00 00 00 00 F7",
         [](auto out) { return BuildReadRequest(out, kModel, 0x22FFC, 4); },
         [](auto m) {
             return Matches(ParseReadRequest(m), ReadRequestFields{kModel, 0x22FFC, 4});
         },
         17, 17, false},
        {"write block abc", "F0 52 00 6E 02 00 60 08 00 00 03 00 00 61 62 63 3D 7C 6E 56 0C F7",
         [](auto out) { return BuildWriteBlock(out, kModel, 0x23000, abc); },
         [&](auto m) {
             // The 12 bytes up to the count are enough for the model, address and count. The
             // payload needs all 22: 12, then 4 packed bytes, 5 of checksum and F7.
             return Matches(ParseWriteBlock(m), WriteBlockFields{kModel, 0x23000, 3, abcPayload});
         },
         12, 22, false},
        {"read reply abcd", "F0 52 00 6E 60 04 30 00 00 04 00 00 61 62 63 64 6E 65 74 13 01 F7",
         [](auto out) { return BuildReadReply(out, kModel, abcd); },
         [&](auto m) { return Matches(ParseReadReply(m), abcdReply); }, 6, 21, true},
        {"read reply abcd, bytes 7 and 8 set",
         "F0 52 00 6E 60 04 30 55 7F 04 00 00 61 62 63 64 6E 65 74 13 01 F7",
         {},
         [&](auto m) { return Matches(ParseReadReply(m), abcdReply); },
         6,
         21,
         true},
    };
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.name);
        const Bytes bytes = test::Hex(v.bytes);
        if (v.build) {
            EXPECT_EQ(ToHex(Build(v.build)), v.bytes);
        }
        EXPECT_EQ(v.parse(bytes), Parsed{true});
        // 0xF7 is among the values because it also ends a message: a parser that searched for the
        // end instead of going by position would stop at byte 2.
        for (const std::uint8_t byte2 : std::initializer_list<std::uint8_t>{0x05, 0x7F, 0xF7}) {
            Bytes changed = bytes;
            changed[2] = byte2;
            EXPECT_EQ(v.parse(changed), Parsed{true}) << "byte 2 = " << int{byte2};
        }
        // Each prefix in a buffer of its own size, so that ASan sees a read past its end.
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            const Bytes prefix(bytes.begin(), bytes.begin() + static_cast<long>(length));
            // For the read reply abcd, cuts to 0-5 bytes give nothing, 6-20 give fields without
            // the full body, and 21 gives everback everything, since only F7 is missing.
            const Parsed expected = length < v.shortest ? std::nullopt
                                    : length < v.whole  ? Parsed{false}
                                                        : Parsed{true};
            EXPECT_EQ(v.parse(prefix), expected) << "cut to " << length;
        }
        // One byte more: not examined, or the whole message refused (all but the fields before
        // the payload, for a write block).
        Bytes longer = bytes;
        longer.push_back(0x00);
        // The order of the tests matters: a read reply also has shortest < whole, but its trailing
        // bytes are ignored, so it must still match in full.
        const Parsed expectedLonger = v.trailing             ? Parsed{true}
                                      : v.shortest < v.whole ? Parsed{false}
                                                             : std::nullopt;
        EXPECT_EQ(v.parse(longer), expectedLonger) << "one byte more";
    }
}

TEST(Messages, WriteBlockSizes) {
    const Bytes full(4096, 0xA5);
    const Bytes full_message =
        Build([&](auto out) { return BuildWriteBlock(out, kModel, 0, full); });
    // 4096 bytes make 586 groups of up to seven, so 4096 + 586 = 4682 packed bytes; with 12 before
    // them and 6 after, 4700. This has to be an ASSERT, as the lines below index into the message.
    ASSERT_EQ(full_message.size(), 4700u);
    EXPECT_EQ(full_message.front(), 0xF0);
    EXPECT_EQ(full_message.back(), 0xF7);
    // The count follows 5 bytes of header and 5 of address: 0x20 << 7 is 4096.
    EXPECT_EQ(ToHex(Bytes(full_message.begin() + 10, full_message.begin() + 12)), "00 20");
    // Only the first and last byte may have the top bit set. The block is all 0xA5, which has it,
    // so unpacked data would fail here.
    for (std::size_t i = 1; i + 1 < full_message.size(); ++i) {
        ASSERT_LT(full_message[i], 0x80) << "offset " << i;
    }
    const Bytes one = {0xFF};
    EXPECT_EQ(Build([&](auto out) { return BuildWriteBlock(out, kModel, 0, one); }).size(), 20u);
    // The size function must agree with what the builder really writes, at the full block and at
    // the smallest: 12 + 2 + 6 = 20.
    EXPECT_EQ(WriteBlockMessageSize(4096), 4700u);
    EXPECT_EQ(WriteBlockMessageSize(1), 20u);
}

TEST(Messages, BuildersRefuseWhatDoesNotFit) {
    // One byte short of an erase request (16) and two short of a read request (17).
    Bytes small(15);
    EXPECT_EQ(BuildEraseRequest(small, kModel, 0, 0), 0u);
    EXPECT_EQ(BuildReadRequest(small, kModel, 0, 0), 0u);
    const Bytes block(100, 1);
    EXPECT_EQ(BuildWriteBlock(small, kModel, 0, block), 0u);
    Bytes big(40000);
    EXPECT_EQ(BuildWriteBlock(big, kModel, 0, {}), 0u) << "an empty block";
    // One more than two seven-bit bytes can count (16383). The message would take 18743 bytes and
    // fit in the 40000, so the refusal comes from the count and not from the buffer.
    const Bytes too_long(16384, 1);
    EXPECT_EQ(BuildWriteBlock(big, kModel, 0, too_long), 0u);
    // A status message takes 7 bytes, so 6 is the largest buffer that must be refused.
    EXPECT_EQ(BuildStatusMessage(std::span<std::uint8_t>(small).first(6), kModel, 0), 0u);
}

}  // namespace
}  // namespace ferd
