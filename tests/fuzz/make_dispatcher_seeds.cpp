// Writes the dispatcher fuzz target's seed corpus: one file per sequence of valid device messages,
// built with the protocol's own builders.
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

// The buffer is sized from the unpacked length of data, and BuildReadReply then fills it, so
// callers pass plain bytes and never deal with the packed form.
Bytes ReadReply(const Bytes& data) {
    return Built(ReadReplyMessageSize(data.size()),
                 [&](auto out) { return BuildReadReply(out, 0x6E, data); });
}

}  // namespace

// Each seed is one setup byte followed by records, the layout that CRecordReader takes apart in
// the fuzz target. The exit status is 2 without a corpus folder, else what WriteSeeds returns.
int main(int argc, char** argv) {
    const char* folder = fuzz::CorpusFolder(argc, argv);
    if (folder == nullptr) {
        return 2;
    }
    const Bytes status0 =
        Built(kStatusMessageSize, [](auto out) { return BuildStatusMessage(out, 0x6E, 0); });
    const Bytes status11 =
        Built(kStatusMessageSize, [](auto out) { return BuildStatusMessage(out, 0x6E, 11); });
    const Bytes ok = Built(kShortRequestSize, [](auto out) { return BuildOkReply(out, 0x6E); });
    // The code 6E 00 00 00 equals the identity answer code that the target sets when the setup
    // byte has kSetupAnswerCode.
    const Bytes identityReply = Built(kIdentityAnswerSize, [](auto out) {
        return BuildIdentityReply(out, {0x6E, 0, 0, 0});
    });
    const Bytes identityRequest =
        Built(kIdentityRequestSize, [](auto out) { return BuildIdentityRequest(out); });
    const Bytes abcd = ReadReply({'a', 'b', 'c', 'd'});
    Bytes big(4096);
    // The step 37 is odd, so the bytes run through all 256 values before they repeat: 0, 37, 74
    // and so on, with i = 7 giving 259, stored as 3.
    for (std::size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<std::uint8_t>(i * 37);
    }
    const Bytes bigReply = ReadReply(big);
    const Bytes unsolicited[] = {{0xF0, 0x52, 0x00, 0x6E, 0x01, 0xF7},
                                 {0xF0, 0x52, 0x00, 0x6E, 0x03, 0xF7},
                                 {0xF0, 0x52, 0x00, 0x6E, 0x05, 0xF7},
                                 {0xF0, 0x52, 0x00, 0x6E, 0x07, 0xF7},
                                 {0xF0, 0x7E, 0x00, 0x06, 0x03, 0xF7}};

    using fuzz::AppendRecord;
    constexpr std::uint8_t kDispatch = fuzz::kControlDispatch;
    constexpr std::uint8_t kReset = fuzz::kControlResetCount;
    std::vector<Bytes> seeds;
    // An update's replies in order.
    {
        // The braces make a vector of one byte, 0x01 | 0x02 = 0x03; parentheses would make three
        // zero bytes instead.
        Bytes seed{fuzz::kSetupModel6E | fuzz::kSetupAnswerCode};
        AppendRecord(seed, kDispatch, identityReply);
        AppendRecord(seed, kDispatch, status0);
        // The target resets the count before it queues this message and dispatches after, so this
        // reply is handled with the count starting from 0.
        AppendRecord(seed, kReset | kDispatch, abcd);
        AppendRecord(seed, kDispatch, status0);
        AppendRecord(seed, kDispatch, ok);
        AppendRecord(seed, kDispatch, status0);
        seeds.push_back(seed);
    }
    // Read replies appending, then a large one.
    {
        Bytes seed{fuzz::kSetupModel6E};
        AppendRecord(seed, kReset, abcd);
        // Control 0 only queues. The first two replies stay in the queue until the third record
        // dispatches, so one ProcessReplies call finds all three waiting.
        AppendRecord(seed, 0, abcd);
        AppendRecord(seed, kDispatch, bigReply);
        seeds.push_back(seed);
    }
    // Unsolicited messages and the identity exchange, with model byte 0x00 and 0x6E.
    for (std::uint8_t setup : {std::uint8_t{0}, fuzz::kSetupModel6E}) {
        Bytes seed{setup};
        AppendRecord(seed, 0, identityRequest);
        for (const Bytes& message : unsolicited) {
            AppendRecord(seed, 0, message);
        }
        // This is the seed's only dispatching record, so the identity request, the five
        // unsolicited messages and this status are all queued when ProcessReplies runs.
        AppendRecord(seed, kDispatch, status11);
        seeds.push_back(seed);
    }
    // Each message alone.
    for (const Bytes* message : {&status0, &ok, &identityReply, &identityRequest, &abcd}) {
        Bytes seed{fuzz::kSetupModel6E};
        AppendRecord(seed, kDispatch, *message);
        seeds.push_back(seed);
    }

    return fuzz::WriteSeeds(folder, seeds);
}
