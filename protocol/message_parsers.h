// Parsers for every message of the set, reading the offsets that messages.h declares for the
// builders. Each returns the message's named fields, or nothing when the message does not carry
// its layout; none reads past the message's own length, which is untrusted. Pure functions.
//
// Byte 2, the device channel, is never examined. What the device sends, and the status message
// and identity request that travel both ways, are parsed as the tool examines them: the bytes
// that carry a field or fix the message's kind must be there; the closing F7 and any bytes after
// the last examined one are not looked at. What only the tool sends is parsed whole: exactly the
// length its builder writes, ending in F7.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "protocol/messages.h"

namespace ferd {

// The five bytes every message starts with. byte3 is the model byte of a maker-specific message
// and the sub-ID of a universal one.
struct MessageHeader {
    std::uint8_t family = 0;
    std::uint8_t byte3 = 0;
    std::uint8_t command = 0;
    bool operator==(const MessageHeader&) const = default;
};

struct IdentityRequestFields {
    bool operator==(const IdentityRequestFields&) const = default;
};

// The device's identity reply: only its code is read.
struct IdentityReplyFields {
    DeviceCode code{};
    bool operator==(const IdentityReplyFields&) const = default;
};

struct IdentityAnswerFields {
    DeviceCode code{};
    std::array<std::uint8_t, 4> revision{};
    bool operator==(const IdentityAnswerFields&) const = default;
};

struct StatusFields {
    std::uint8_t model = 0;
    std::uint8_t status = 0;
    bool operator==(const StatusFields&) const = default;
};

// Begin request, finish request, ok reply.
struct CommandFields {
    std::uint8_t model = 0;
    bool operator==(const CommandFields&) const = default;
};

struct EraseRequestFields {
    std::uint8_t model = 0;
    std::uint32_t address = 0;
    std::uint32_t size = 0;
    bool operator==(const EraseRequestFields&) const = default;
};

struct ReadRequestFields {
    std::uint8_t model = 0;
    std::uint32_t address = 0;
    std::uint32_t count = 0;
    bool operator==(const ReadRequestFields&) const = default;
};

// Packed data inside a message, and the checksum that follows it. packed views the message.
struct PackedPayload {
    std::span<const std::uint8_t> packed;
    std::uint32_t checksum = 0;
    friend bool operator==(const PackedPayload& a, const PackedPayload& b) {
        return a.checksum == b.checksum && std::ranges::equal(a.packed, b.packed);
    }
};

struct WriteBlockFields {
    std::uint8_t model = 0;
    std::uint32_t address = 0;
    std::uint32_t length = 0;  // of the block before packing
    // Absent unless length is 1..16383 and the message is exactly as long as length makes it.
    std::optional<PackedPayload> payload;
    bool operator==(const WriteBlockFields&) const = default;
};

struct ReadReplyBody {
    std::uint8_t subCommand = 0;  // 30 in a read reply
    std::uint32_t count = 0;      // bytes read
    // Absent when the packed data and its checksum run past the message's end.
    std::optional<PackedPayload> payload;
    bool operator==(const ReadReplyBody&) const = default;
};

// A read reply is recognised from byte 5 on, which says whether the rest is a read reply at all.
struct ReadReplyFields {
    std::uint8_t model = 0;
    std::uint8_t marker = 0;  // 04 in a read reply
    // Absent when the message ends before its data would start.
    std::optional<ReadReplyBody> body;
    bool operator==(const ReadReplyFields&) const = default;
};

// A received or built message, its whole length and nothing more.
using MessageView = std::span<const std::uint8_t>;

// F0 and four more bytes; any family, byte 3 and command.
[[nodiscard]] std::optional<MessageHeader> ParseHeader(MessageView message);

// Both ways.
[[nodiscard]] std::optional<IdentityRequestFields> ParseIdentityRequest(MessageView message);
[[nodiscard]] std::optional<StatusFields> ParseStatusMessage(MessageView message);

// What the device sends.
[[nodiscard]] std::optional<IdentityReplyFields> ParseIdentityReply(MessageView message);
// The software revision (bytes 10..13) of an identity reply that carries them; the update never
// reads it, only a device's description does.
[[nodiscard]] std::optional<std::array<std::uint8_t, 4>> ParseIdentityRevision(MessageView message);
[[nodiscard]] std::optional<CommandFields> ParseOkReply(MessageView message);
[[nodiscard]] std::optional<ReadReplyFields> ParseReadReply(MessageView message);

// What the tool sends.
[[nodiscard]] std::optional<IdentityAnswerFields> ParseIdentityAnswer(MessageView message);
[[nodiscard]] std::optional<CommandFields> ParseBeginRequest(MessageView message);
[[nodiscard]] std::optional<CommandFields> ParseFinishRequest(MessageView message);
[[nodiscard]] std::optional<EraseRequestFields> ParseEraseRequest(MessageView message);
[[nodiscard]] std::optional<ReadRequestFields> ParseReadRequest(MessageView message);
// A value once the fields before the data are there; the payload only for a whole message.
[[nodiscard]] std::optional<WriteBlockFields> ParseWriteBlock(MessageView message);

}  // namespace ferd
