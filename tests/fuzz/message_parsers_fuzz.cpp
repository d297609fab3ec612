// libFuzzer target: one arbitrary message through every parser. Each parser must stay inside the
// message, give a payload only where the message holds it, and give fields that its builder
// writes back into a message that parses to the same fields.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "protocol/message_parsers.h"
#include "tests/fuzz/seed_files.h"

namespace {

using namespace ferd;
using Bytes = std::vector<std::uint8_t>;
using fuzz::Built;

// A trap kills the process, which libFuzzer reports as a crash and saves the input for. Unlike
// assert, it stays active when NDEBUG is defined.
void Check(bool holds) {
    if (!holds) {
        __builtin_trap();
    }
}

// Addresses are compared as integers because ordering pointers into different arrays is
// unspecified. Testing at >= begin first keeps the subtraction from wrapping. In a 20-byte message
// a part at offset 12 may hold 8 bytes (12 + 8 = 20) but not 9. An empty part passes wherever it
// points.
bool Inside(std::span<const std::uint8_t> part, MessageView message) {
    const auto begin = reinterpret_cast<std::uintptr_t>(message.data());
    const auto at = reinterpret_cast<std::uintptr_t>(part.data());
    return part.empty() || (at >= begin && at - begin + part.size() <= message.size());
}

// The payload's bytes, unpacked; checks that they are all there and inside the message.
Bytes Unpacked(const PackedPayload& payload, std::size_t count, MessageView message) {
    // This has to come before unpacking, which reads through the span: a wrong span traps here as
    // a broken parser promise instead of failing inside Unpack8to7.
    Check(Inside(payload.packed, message) && payload.packed.size() == PackedSize(count));
    Bytes data(count);
    Check(Unpack8to7(data, payload.packed) == static_cast<std::int32_t>(count));
    return data;
}

// The parsers are tried independently, not as alternatives, since one message may satisfy several
// of them. When a builder refuses a parsed field, Built returns an empty vector, so the comparison
// after it fails too.
void FixedLayouts(MessageView message) {
    if (const auto header = ParseHeader(message)) {
        Check(message.size() >= layout::kHeaderSize && message[0] == sysex::kStart);
    }
    if (ParseIdentityRequest(message)) {
        // This request gives the builder no fields, so the round trip can only ask that the built
        // message parses.
        Check(ParseIdentityRequest(Built(kIdentityRequestSize, [](auto out) {
                  return BuildIdentityRequest(out);
              })).has_value());
    }
    if (const auto status = ParseStatusMessage(message)) {
        const Bytes again = Built(kStatusMessageSize, [&](auto out) {
            return BuildStatusMessage(out, status->model, status->status);
        });
        // Both sides are optionals and status holds a value, so a failed second parse compares
        // unequal and traps as well.
        Check(ParseStatusMessage(again) == status);
    }
    if (const auto reply = ParseIdentityReply(message)) {
        const Bytes again = Built(kIdentityAnswerSize,
                                  [&](auto out) { return BuildIdentityReply(out, reply->code); });
        Check(ParseIdentityReply(again) == reply);
    }
    if (const auto revision = ParseIdentityRevision(message)) {
        // The builders used here take no revision, so its bytes are compared with the message
        // itself. The size test runs first and keeps std::equal within the message.
        Check(ParseIdentityReply(message).has_value() &&
              message.size() >= layout::identity::kRevision + revision->size() &&
              std::equal(revision->begin(), revision->end(),
                         message.begin() + layout::identity::kRevision));
    }
    if (const auto answer = ParseIdentityAnswer(message)) {
        Check(message.size() == kIdentityAnswerSize);
        const Bytes again = Built(kIdentityAnswerSize,
                                  [&](auto out) { return BuildIdentityAnswer(out, answer->code); });
        const auto parsed = ParseIdentityAnswer(again);
        // Only the code is handed to the builder, so only the code is compared, not the whole
        // answer.
        Check(parsed && parsed->code == answer->code);
    }
    if (const auto ok = ParseOkReply(message)) {
        Check(ParseOkReply(Built(kShortRequestSize,
                                 [&](auto out) { return BuildOkReply(out, ok->model); })) == ok);
    }
    if (const auto begin = ParseBeginRequest(message)) {
        Check(message.size() == kShortRequestSize);
        Check(ParseBeginRequest(Built(kShortRequestSize, [&](auto out) {
                  return BuildBeginRequest(out, begin->model);
              })) == begin);
    }
    if (const auto finish = ParseFinishRequest(message)) {
        Check(message.size() == kShortRequestSize);
        Check(ParseFinishRequest(Built(kShortRequestSize, [&](auto out) {
                  return BuildFinishRequest(out, finish->model);
              })) == finish);
    }
    if (const auto erase = ParseEraseRequest(message)) {
        Check(message.size() == kEraseRequestSize);
        Check(ParseEraseRequest(Built(kEraseRequestSize, [&](auto out) {
                  return BuildEraseRequest(out, erase->model, erase->address, erase->size);
              })) == erase);
    }
    if (const auto read = ParseReadRequest(message)) {
        Check(message.size() == kReadRequestSize);
        Check(ParseReadRequest(Built(kReadRequestSize, [&](auto out) {
                  return BuildReadRequest(out, read->model, read->address, read->count);
              })) == read);
    }
}

void WriteBlock(MessageView message) {
    const auto block = ParseWriteBlock(message);
    if (!block) {
        return;
    }
    if (!block->payload) {
        // A block without a payload needs a reason: a length of zero or above the limit, a size
        // that doesn't match the length, or a missing F7. Dropping the payload of a well-formed
        // message therefore traps. back() is reached only once the size has matched, so the
        // message is not empty there.
        Check(block->length == 0 || block->length > kMaxLength14 ||
              message.size() != WriteBlockMessageSize(block->length) ||
              message.back() != sysex::kEnd);
        return;
    }
    Check(block->length > 0 && message.size() == WriteBlockMessageSize(block->length));
    const Bytes data = Unpacked(*block->payload, block->length, message);
    const Bytes again = Built(WriteBlockMessageSize(data.size()), [&](auto out) {
        return BuildWriteBlock(out, block->model, block->address, data);
    });
    const auto parsed = ParseWriteBlock(again);
    // The checksum tested is the rebuilt message's, since an arbitrary input may carry any
    // checksum over its data.
    Check(parsed && parsed->payload && parsed->model == block->model &&
          parsed->address == block->address && parsed->length == block->length &&
          parsed->payload->checksum == ComputeChecksum(data));
}

// Each level the parser leaves out, first the body and then the payload, must be explained by the
// message ending too early for it.
void ReadReply(MessageView message) {
    const auto reply = ParseReadReply(message);
    if (!reply) {
        return;
    }
    if (!reply->body) {
        Check(message.size() < layout::read_reply::kData);
        return;
    }
    const std::size_t count = reply->body->count;
    // With a count of 100, a message one byte short of ReadReplyMessageSize(100) must still give
    // its payload, and one two bytes short must not.
    const std::size_t whole = ReadReplyMessageSize(count) - 1;  // the F7 is not examined
    if (!reply->body->payload) {
        Check(message.size() < whole);
        return;
    }
    Check(message.size() >= whole);
    const Bytes data = Unpacked(*reply->body->payload, count, message);
    if (count > kMaxLength14) {
        return;  // length bytes with bit 7 set: more than a builder writes
    }
    const Bytes again = Built(ReadReplyMessageSize(data.size()),
                              [&](auto out) { return BuildReadReply(out, reply->model, data); });
    const auto parsed = ParseReadReply(again);
    // The marker is compared with the constant the builder writes, not with the input's own
    // marker, which may differ.
    Check(parsed && parsed->model == reply->model && parsed->marker == sysex::kReadReplyMarker &&
          parsed->body && parsed->body->count == count && parsed->body->payload &&
          parsed->body->payload->checksum == ComputeChecksum(data));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // libFuzzer's buffer is exactly size bytes long, so ASan catches any read past the message.
    const MessageView message(data, size);
    FixedLayouts(message);
    WriteBlock(message);
    ReadReply(message);
    // Failures are reported by trapping, so reaching this line means that every check held; 0 lets
    // libFuzzer keep the input in its corpus.
    return 0;
}
