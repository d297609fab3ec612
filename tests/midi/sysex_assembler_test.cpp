// The System Exclusive assembler, byte for byte: framing, pieces, and what it drops.
#include "midi/sysex_assembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_host.h"

namespace ferd {
namespace {

using test::Bytes;
using test::Hex;
using test::ToHex;

// Feeds the reads one after the other and collects what comes out, in hex.
std::vector<std::string> Assemble(const std::vector<Bytes>& reads,
                                  std::size_t pieceSize = kMidiInPieceSize) {
    CSysExAssembler assembler(pieceSize);
    std::vector<std::string> out;
    for (const Bytes& read : reads) {
        assembler.Feed(read, [&](std::span<const std::uint8_t> message) {
            out.push_back(ToHex(Bytes(message.begin(), message.end())));
        });
    }
    return out;
}

struct StreamCase {
    const char* name;
    std::vector<std::string> reads;
    std::vector<std::string> expected;
};

class SysExStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(SysExStream, YieldsTheMessagesOfTheStream) {
    std::vector<Bytes> reads;
    for (const std::string& read : GetParam().reads) {
        reads.push_back(Hex(read));
    }
    EXPECT_EQ(Assemble(reads), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SysExStream,
    ::testing::Values(
        StreamCase{"WholeMessage", {"F0 52 00 6E 02 F7"}, {"F0 52 00 6E 02 F7"}},
        StreamCase{"SplitAcrossReads", {"F0 52", "00 6E", "02", "F7"}, {"F0 52 00 6E 02 F7"}},
        StreamCase{"BackToBackInOneRead", {"F0 01 F7 F0 02 F7"}, {"F0 01 F7", "F0 02 F7"}},
        // Notes with running status around the message: none of it is queued.
        StreamCase{"RunningStatusAround", {"90 3C 7F 3E 7F F0 01 02 F7 40 7F"}, {"F0 01 02 F7"}},
        // Clock and active sensing may sit anywhere, even inside a message.
        StreamCase{"RealTimeInside", {"F0 01 F8 02 FE", "03 FF F7"}, {"F0 01 02 03 F7"}},
        StreamCase{"StrayEnd", {"F7 F7 F0 01 F7 F7"}, {"F0 01 F7"}},
        // A message cut short by a new start is incomplete and dropped.
        StreamCase{"NewStartBeforeEnd", {"F0 01 02 F0 03 F7"}, {"F0 03 F7"}},
        // So is one cut short by a channel message, which itself is not queued either.
        StreamCase{"StatusByteEndsMessage", {"F0 01 02 90 3C 7F F7 F0 04 F7"}, {"F0 04 F7"}},
        StreamCase{"OnlyShortMessages", {"90 3C 7F C0 05 B0 07 64"}, {}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(SysExAssembler, LongMessageArrivesInPiecesOfAtMostThePieceSize) {
    // 10000 bytes: F0, 9998 data bytes, F7.
    Bytes message(10000, 0x11);
    message.front() = 0xF0;
    message.back() = 0xF7;
    std::vector<Bytes> pieces;
    CSysExAssembler assembler;
    // Fed in uneven reads, as a device delivers it.
    for (std::size_t at = 0; at < message.size(); at += 333) {
        const std::size_t n = std::min<std::size_t>(333, message.size() - at);
        assembler.Feed(std::span(message).subspan(at, n), [&](std::span<const std::uint8_t> piece) {
            pieces.emplace_back(piece.begin(), piece.end());
        });
    }
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].size(), kMidiInPieceSize);
    EXPECT_EQ(pieces[0].front(), 0xF0);
    EXPECT_EQ(pieces[1].size(), 10000 - kMidiInPieceSize);
    EXPECT_EQ(pieces[1].back(), 0xF7);
    Bytes joined = pieces[0];
    joined.insert(joined.end(), pieces[1].begin(), pieces[1].end());
    EXPECT_EQ(joined, message);
}

TEST(SysExAssembler, PieceBoundaryFallsExactlyOnTheEnd) {
    // Piece size 4: a 4-byte message is one piece; a 5-byte one leaves F7 alone in the second.
    EXPECT_EQ(Assemble({Hex("F0 01 02 F7")}, 4), (std::vector<std::string>{"F0 01 02 F7"}));
    EXPECT_EQ(Assemble({Hex("F0 01 02 03 F7")}, 4),
              (std::vector<std::string>{"F0 01 02 03", "F7"}));
}

TEST(SysExAssembler, ResetForgetsAMessageInProgress) {
    CSysExAssembler assembler;
    std::vector<std::string> out;
    const auto collect = [&](std::span<const std::uint8_t> m) {
        out.push_back(ToHex(Bytes(m.begin(), m.end())));
    };
    assembler.Feed(Hex("F0 01 02"), collect);
    EXPECT_TRUE(assembler.InMessage());
    assembler.Reset();
    assembler.Feed(Hex("03 F7 F0 04 F7"), collect);
    EXPECT_EQ(out, (std::vector<std::string>{"F0 04 F7"}));
}

}  // namespace
}  // namespace ferd
