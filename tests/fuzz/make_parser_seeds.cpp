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
using fuzz::WriteFile;

constexpr std::uint8_t kModel = 0x6E;

Bytes Pattern(std::size_t size) {
    Bytes data(size);
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    return data;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const DeviceCode code{kModel, 0, 0, 0};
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
    for (std::size_t size : {0u, 1u, 7u, 100u}) {
        const Bytes data = Pattern(size);
        seeds.push_back(Built(ReadReplyMessageSize(size),
                              [&](auto out) { return BuildReadReply(out, kModel, data); }));
        seeds.push_back(Built(WriteBlockMessageSize(size), [&](auto out) {
            return BuildWriteBlock(out, kModel, 0x23000, data);
        }));
    }

    int written = 0;
    for (const Bytes& seed : seeds) {
        if (seed.empty()) {
            continue;  // the builder refused it: a write block of no bytes
        }
        const std::string path = std::string(argv[1]) + "/seed-" + std::to_string(written++);
        if (!WriteFile(path, seed)) {
            std::perror(path.c_str());
            return 1;
        }
    }
    std::printf("%d seeds written to %s\n", written, argv[1]);
    return 0;
}
