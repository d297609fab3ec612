// Writes the System Exclusive assembler's seed corpus: streams of real messages cut into pieces,
// with real-time bytes inside them, short messages and running status between them, a stray F7,
// a message cut short by a status byte or a reset, and one longer than a received entry holds.
#include <cstdio>
#include <string>
#include <vector>

#include "protocol/messages.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/seed_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace ferd;
using fuzz::Built;
using fuzz::Pattern;

constexpr std::uint8_t kModel = 0x6E;

// The stream as records of at most `cut` bytes; reset before the record at index resetAt.
Bytes Cut(std::uint8_t setup, const Bytes& stream, std::size_t cut, std::size_t resetAt = ~0u) {
    Bytes out{setup};
    for (std::size_t at = 0, index = 0; at < stream.size(); at += cut, ++index) {
        const std::size_t n = std::min(cut, stream.size() - at);
        fuzz::AppendRecord(out, index == resetAt ? fuzz::kControlResetCount : 0,
                           std::span(stream).subspan(at, n));
    }
    return out;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const char* folder = fuzz::CorpusFolder(argc, argv);
    if (folder == nullptr) {
        return 2;
    }
    const DeviceCode code{kModel, 0, 0, 0};
    const Bytes identity =
        Built(kIdentityAnswerSize, [&](auto out) { return BuildIdentityReply(out, code); });
    const Bytes status =
        Built(kStatusMessageSize, [](auto out) { return BuildStatusMessage(out, kModel, 0); });
    const Bytes ok = Built(kShortRequestSize, [](auto out) { return BuildOkReply(out, kModel); });
    const Bytes small = Pattern(100);
    const Bytes read = Built(ReadReplyMessageSize(small.size()),
                             [&](auto out) { return BuildReadReply(out, kModel, small); });
    const Bytes big = Pattern(8000);  // packs to more than one received entry
    const Bytes block = Built(WriteBlockMessageSize(big.size()),
                              [&](auto out) { return BuildWriteBlock(out, kModel, 0x23000, big); });
    Bytes withClock = read;
    withClock.insert(withClock.begin() + 7, 0xF8);
    withClock.insert(withClock.begin() + 20, 0xFE);

    const std::vector<Bytes> seeds = {
        Cut(0, Join({identity, status, ok}), 5),
        Cut(0, Join({{0x90, 0x3C, 0x40, 0x3E, 0x40}, withClock, {0xF7}, status}), 3),
        Cut(0, Join({Bytes(identity.begin(), identity.begin() + 8), {0x80, 0x3C, 0x00}, ok}), 64),
        Cut(0, Join({Bytes(read.begin(), read.begin() + 30), status}), 16, 1),
        Cut(0, block, 1000),
        Cut(7, Join({read, {0xF0, 0x01, 0xF0}, status}), 9),
    };
    return fuzz::WriteSeeds(folder, seeds);
}
