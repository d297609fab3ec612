// Payload encodings: the byte vectors they must produce, and round trips over random lengths.
#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <string>

#include "protocol/encodings.h"
#include "tests/support/fake_host.h"

namespace ferd {
namespace {

using test::Bytes;
using test::Hex;
using test::ToHex;

// Checks the conversions between plain 8-bit data and the 7-bit bytes a MIDI message may carry,
// and the checksum taken over the plain data. Fixed vectors pin the bit and byte order, which a
// round trip alone would miss if both directions had the same mistake. Round trips and a
// byte-by-byte reference then cover the lengths the vectors leave out. The tests share no state,
// and the random ones start from fixed seeds, so a failure comes back on the next run.
Bytes Ascii(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

TEST(Checksum, KnownValues) {
    struct Case {
        Bytes input;
        std::uint32_t expected;
    };
    // The checksum starts from all ones and is not inverted at the end. No input therefore gives
    // 0xFFFFFFFF, and "123456789" gives 0x340BC6D9, the complement of the usual CRC-32 value
    // 0xCBF43926. Each FF byte cancels the low eight bits of the register, so four of them shift
    // it down to 0.
    const Case cases[] = {
        {{}, 0xFFFFFFFFu},        {Ascii("123456789"), 0x340BC6D9u}, {Ascii("abc"), 0xCADBBE3Du},
        {Hex("00"), 0x2DFD1072u}, {Hex("FF FF FF FF"), 0x00000000u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComputeChecksum(c.input), c.expected) << ToHex(c.input);
    }
}

TEST(Checksum, IsOneUpdatePerByte) {
    // A step amounts to the table entry for (register xor byte) in the low eight bits, xored with
    // the register shifted right by eight. Here that is entry 255, 0x2D02EF8D, xor 0x00FFFFFF.
    // With a register of 0, as in the next three lines, the bare entry comes out.
    EXPECT_EQ(Crc32Update(0xFFFFFFFFu, 0x00), 0x2DFD1072u);
    EXPECT_EQ(Crc32Update(0, 1), 0x77073096u);
    EXPECT_EQ(Crc32Update(0, 128), 0xEDB88320u);
    EXPECT_EQ(Crc32Update(0, 255), 0x2D02EF8Du);
}

// The checksum as the byte-wise definition computes it, the reference for the fast form.
std::uint32_t ByteWiseChecksum(std::span<const std::uint8_t> data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t byte : data) {
        crc = Crc32Update(crc, byte);
    }
    // Returned as it stands: a final inversion here would break every comparison with
    // ComputeChecksum.
    return crc;
}

TEST(Checksum, EqualsTheByteWiseFormForEveryLengthAndAlignment) {
    std::mt19937 rng(4242);
    // Large enough for the longest random part below, a start of at most 4000 plus a length of at
    // most 16000; subspan must not run past the end.
    Bytes data(20000);
    for (auto& b : data) {
        b = static_cast<std::uint8_t>(rng());
    }
    // Every short length from every start within a word, so that each tail length and each
    // misalignment meets the eight-byte steps.
    for (std::size_t start = 0; start < 8; ++start) {
        for (std::size_t length = 0; length <= 40; ++length) {
            const auto part = std::span(data).subspan(start, length);
            ASSERT_EQ(ComputeChecksum(part), ByteWiseChecksum(part)) << start << "+" << length;
        }
    }
    std::uniform_int_distribution<std::size_t> startAt(0, 4000);
    std::uniform_int_distribution<std::size_t> lengthOf(0, 16000);
    for (int round = 0; round < 300; ++round) {
        const auto part = std::span(data).subspan(startAt(rng), lengthOf(rng));
        ASSERT_EQ(ComputeChecksum(part), ByteWiseChecksum(part)) << part.size();
    }
    // Blocks of erased or cleared flash, the commonest content of an image.
    for (const std::uint8_t fill : std::initializer_list<std::uint8_t>{0x00, 0xFF, 0x80, 0x01}) {
        const Bytes same(4096, fill);
        EXPECT_EQ(ComputeChecksum(same), ByteWiseChecksum(same)) << int{fill};
    }
}

TEST(Septets, EncodeKnownValues) {
    struct Case {
        std::uint32_t value;
        const char* bytes;
    };
    // Seven bits go in each byte, lowest first: 0x22FFC splits into 7C, 5F and 08. Four bytes take
    // 28 bits, so the fifth holds just bits 28 to 31, which is why 0x80000000 ends in 08 and the
    // largest value in 0F.
    const Case cases[] = {
        {0x340BC6D9u, "59 0D 2F 20 03"}, {0xFFFFFFFFu, "7F 7F 7F 7F 0F"},
        {0x22FFCu, "7C 5F 08 00 00"},    {0x80000000u, "00 00 00 00 08"},
        {0, "00 00 00 00 00"},
    };
    for (const Case& c : cases) {
        std::array<std::uint8_t, 5> out{};
        EncodeSeptets(c.value, out);
        EXPECT_EQ(ToHex(Bytes(out.begin(), out.end())), c.bytes);
        EXPECT_EQ(DecodeSeptets(out), c.value);
    }
}

// Five septets have room for 35 bits, three more than the value. Bits 4 to 6 of the last byte are
// dropped and do not count as an error.
TEST(Septets, DecodeIgnoresHighBitsOfTheFifthByte) {
    const std::array<std::uint8_t, 5> in{0x7F, 0x7F, 0x7F, 0x7F, 0x7F};
    EXPECT_EQ(DecodeSeptets(in), 0xFFFFFFFFu);
}

TEST(Length14, BothWays) {
    struct Case {
        std::uint32_t value;
        const char* bytes;
    };
    // The low septet comes first here too: 4096 is 32 times 128, so it is 00 and then 20 in hex.
    for (const Case& c : {Case{4096, "00 20"}, Case{16383, "7F 7F"}, Case{4, "04 00"}}) {
        std::array<std::uint8_t, 2> out{};
        EncodeLength14(c.value, out);
        EXPECT_EQ(ToHex(Bytes(out.begin(), out.end())), c.bytes);
        EXPECT_EQ(DecodeLength14(out), c.value);
    }
}

TEST(Packing, KnownVectorsBothWays) {
    struct Case {
        Bytes plain;
        const char* packed;
    };
    // Each group of up to seven bytes follows a header with their high bits, the first byte's in
    // bit 6. In 80 01 FF 7F 00 81 C0 the first, third, sixth and seventh are set: 40 + 10 + 02 +
    // 01 = 53 in hex. A short last group still fills from bit 6, so 90 FE gets 60.
    const Case cases[] = {
        {Ascii("123456789"), "00 31 32 33 34 35 36 37 00 38 39"},
        {Hex("80 01 FF 7F 00 81 C0 90 FE"), "53 00 01 7F 7F 00 01 40 60 10 7E"},
        {Hex("80 01 FF 7F 00 81"), "52 00 01 7F 7F 00 01"},
    };
    for (const Case& c : cases) {
        Bytes packed(PackedSize(c.plain.size()));
        ASSERT_EQ(Pack7in8(packed, c.plain), static_cast<std::int32_t>(packed.size()));
        EXPECT_EQ(ToHex(packed), c.packed);
        Bytes plain(UnpackedSize(packed.size()));
        EXPECT_EQ(Unpack8to7(plain, packed), static_cast<std::int32_t>(c.plain.size()));
        EXPECT_EQ(plain, c.plain);
    }
}

TEST(Packing, Sizes) {
    // One header is added for every seven bytes begun: 4096 bytes make 586 groups, 4682 bytes in
    // all.
    const std::pair<std::size_t, std::size_t> cases[] = {{0, 0},  {1, 2},   {6, 7},   {7, 8},
                                                         {8, 10}, {14, 16}, {15, 18}, {4096, 4682}};
    for (const auto& [plain, packed] : cases) {
        EXPECT_EQ(PackedSize(plain), packed) << plain;
        EXPECT_EQ(UnpackedSize(packed), plain) << packed;
    }
}

TEST(Packing, EmptyAndLoneHeaderProduceNothing) {
    Bytes out(4, 0xAA);
    EXPECT_EQ(Pack7in8(out, {}), 0);
    EXPECT_EQ(Unpack8to7(out, {}), 0);
    // A header with no data byte after it unpacks to nothing, even with a high bit announced in
    // it. It is not an error, which would be -1.
    const Bytes header = Hex("40");
    EXPECT_EQ(Unpack8to7(out, header), 0);
    EXPECT_EQ(out, Bytes(4, 0xAA));
}

TEST(Packing, RefusesADestinationThatIsTooSmall) {
    const Bytes plain(8, 0x81);
    // One byte short of the ten needed. The AA fill shows that a refusal comes before the first
    // write, so no partial output is left.
    Bytes packed(PackedSize(plain.size()) - 1, 0xAA);
    EXPECT_EQ(Pack7in8(packed, plain), -1);
    EXPECT_EQ(packed, Bytes(packed.size(), 0xAA));
    const Bytes wire(10, 0x01);
    Bytes small(UnpackedSize(wire.size()) - 1, 0xAA);
    EXPECT_EQ(Unpack8to7(small, wire), -1);
    EXPECT_EQ(small, Bytes(small.size(), 0xAA));
}

TEST(Packing, RoundTripsRandomData) {
    std::mt19937 rng(1234);
    std::uniform_int_distribution<std::size_t> length(0, 16383);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 200; ++round) {
        // The first 20 rounds take lengths 0 to 19, so the empty input and each size of last group
        // are met whatever the random lengths are.
        Bytes plain(round < 20 ? static_cast<std::size_t>(round) : length(rng));
        for (auto& b : plain) {
            b = static_cast<std::uint8_t>(byte(rng));
        }
        Bytes packed(PackedSize(plain.size()));
        ASSERT_EQ(Pack7in8(packed, plain), static_cast<std::int32_t>(packed.size()));
        for (std::uint8_t b : packed) {
            ASSERT_LT(b, 0x80) << "packed bytes must be MIDI data bytes";
        }
        Bytes back(UnpackedSize(packed.size()));
        ASSERT_EQ(Unpack8to7(back, packed), static_cast<std::int32_t>(plain.size()));
        ASSERT_EQ(back, plain) << "length " << plain.size();
    }
}

TEST(Septets, RoundTripRandomValues) {
    std::mt19937 rng(99);
    for (int round = 0; round < 1000; ++round) {
        const std::uint32_t value = static_cast<std::uint32_t>(rng());
        std::array<std::uint8_t, 5> out{};
        EncodeSeptets(value, out);
        for (std::uint8_t b : out) {
            ASSERT_LT(b, 0x80);
        }
        ASSERT_EQ(DecodeSeptets(out), value);
    }
    // Lengths are few enough to try each one up to the limit instead of sampling.
    for (std::uint32_t length = 0; length <= kMaxLength14; ++length) {
        std::array<std::uint8_t, 2> out{};
        EncodeLength14(length, out);
        ASSERT_EQ(DecodeLength14(out), length);
    }
}

}  // namespace
}  // namespace ferd
