// Writes the message parsers' seed corpus: one file per message of the set, each built with the
// protocol's own builders.
#include <cstdio>
#include <string>
#include <vector>

#include "protocol/messages.h"
#include "tests/fuzz/seed_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace ferd;
using fuzz::Built;
using fuzz::Pattern;

// Being constexpr at namespace scope, this can be used in the lambdas below without a capture; the
// local code and data need one.
constexpr std::uint8_t kModel = 0x6E;

}  // namespace

int main(int argc, char** argv) {
    const char* folder = fuzz::CorpusFolder(argc, argv);
    if (folder == nullptr) {
        return 2;
    }
    const DeviceCode code{kModel, 0, 0, 0};
    // Each seed is a bare message with no setup byte or record header, because the parser target
    // takes its whole input as one message.
    std::vector<Bytes> seeds = {
        Built(kIdentityRequestSize, [](auto out) { return BuildIdentityRequest(out); }),
        Built(kIdentityAnswerSize, [&](auto out) { return BuildIdentityAnswer(out, code); }),
        Built(kIdentityAnswerSize, [&](auto out) { return BuildIdentityReply(out, code); }),
        Built(kStatusMessageSize, [](auto out) { return BuildStatusMessage(out, kModel, 11); }),
        Built(kShortRequestSize, [](auto out) { return BuildBeginRequest(out, kModel); }),
        Built(kShortRequestSize, [](auto out) { return BuildFinishRequest(out, kModel); }),
        Built(kShortRequestSize, [](auto out) { return BuildOkReply(out, kModel); }),
        Built(kEraseRequestSize,
              [](auto out) { return BuildEraseRequest(out, kModel, 0x119000, 0x1000); }),
        Built(kReadRequestSize, [](auto out) { return BuildReadRequest(out, kModel, 0x22FFC, 4); }),
    };
    // In groups of seven, these sizes give no data, a partial group, one full group, and 14 groups
    // with 2 bytes over. Each size adds two seeds, so the loop puts 8 after the 9 above.
    for (std::size_t size : {0u, 1u, 7u, 100u}) {
        const Bytes data = Pattern(size);
        seeds.push_back(Built(ReadReplyMessageSize(size),
                              [&](auto out) { return BuildReadReply(out, kModel, data); }));
        // With size 0 the block has no data, a length for which the target demands that the parser
        // give no payload.
        seeds.push_back(Built(WriteBlockMessageSize(size), [&](auto out) {
            return BuildWriteBlock(out, kModel, 0x23000, data);
        }));
    }

    return fuzz::WriteSeeds(folder, seeds);
}
