// Field-by-field reading of the message set, at the offsets its layouts declare.
#include "protocol/message_parsers.h"

#include <algorithm>

namespace ferd {
namespace {

using namespace sysex;

// The header of a message of this family and command; byte 3 is left to the caller.
std::optional<MessageHeader> HeaderOf(MessageView message, std::uint8_t family,
                                      std::uint8_t command) {
    // Only the header is known to be present after this; callers test the length again before they
    // read any later field.
    const std::optional<MessageHeader> header = ParseHeader(message);
    if (!header || header->family != family || header->command != command) {
        return std::nullopt;
    }
    return header;
}

// A universal general-information message with this command.
bool IsGeneralInformation(MessageView message, std::uint8_t command) {
    const std::optional<MessageHeader> header = HeaderOf(message, kUniversalNonRealTime, command);
    // In the universal family byte 3 is part of the message's kind, not a model, so it has to
    // match too.
    return header && header->byte3 == kGeneralInformation;
}

// Exactly size bytes, the last one F7.
bool Whole(MessageView message, std::size_t size) {
    // The size is compared first, so back() isn't reached on an empty message as long as size is
    // above zero.
    return message.size() == size && message.back() == kEnd;
}

// The caller has checked that the bytes are there.
std::uint32_t SeptetsAt(MessageView message, std::size_t offset) {
    // The span doesn't check its bounds itself, so an offset too near the end would be undefined
    // behaviour, not an empty result.
    return DecodeSeptets(message.subspan(offset).first<kSeptetBytes>());
}

std::uint32_t Length14At(MessageView message, std::size_t offset) {
    return DecodeLength14(message.subspan(offset).first<kLength14Bytes>());
}

// count bytes packed from offset and the checksum after them, when both lie inside the message.
std::optional<PackedPayload> PayloadAt(MessageView message, std::size_t offset, std::size_t count) {
    // count comes from two wire bytes, at most 32895 even when they are malformed, so the sums
    // below can't overflow.
    const std::size_t packed = PackedSize(count);
    // The offset is tested before the subtraction, which would otherwise wrap to a huge remainder.
    // For count = 10 the packed data takes 12 bytes and the checksum 5, so 17 must follow offset;
    // a closing F7 is not asked for.
    if (message.size() < offset || message.size() - offset < packed + kSeptetBytes) {
        return std::nullopt;
    }
    // The checksum is only read here. It covers the unpacked data, so the caller has to unpack
    // before comparing, and the message's buffer must outlive the view.
    return PackedPayload{message.subspan(offset, packed), SeptetsAt(message, offset + packed)};
}

// The header of a maker-specific message of this command that is exactly size bytes long.
std::optional<MessageHeader> WholeOf(MessageView message, std::uint8_t command, std::size_t size) {
    const std::optional<MessageHeader> header = HeaderOf(message, kMaker, command);
    if (!header || !Whole(message, size)) {
        return std::nullopt;
    }
    return header;
}

// For messages that are nothing but the header and F7, so the model byte is the only field.
std::optional<CommandFields> WholeCommand(MessageView message, std::uint8_t command) {
    const std::optional<MessageHeader> header = WholeOf(message, command, kShortRequestSize);
    if (!header) {
        return std::nullopt;
    }
    return CommandFields{.model = header->byte3};
}

// Erase and read requests: a whole message whose fields are the model byte and two septet
// integers, an address and an amount.
template <typename Fields>
std::optional<Fields> AddressAndAmount(MessageView message, std::uint8_t command, std::size_t size,
                                       std::size_t address, std::size_t amount) {
    // The exact size is what makes the two reads below valid, so size, address and amount must
    // come from the same layout.
    const std::optional<MessageHeader> header = WholeOf(message, command, size);
    if (!header) {
        return std::nullopt;
    }
    // Filled by position: Fields has to declare the model, the address and the amount in this
    // order. Swapping the last two would still compile, as both are 32-bit.
    return Fields{header->byte3, SeptetsAt(message, address), SeptetsAt(message, amount)};
}

}  // namespace

std::optional<MessageHeader> ParseHeader(MessageView message) {
    // The length is tested first, so message[0] is never read from an empty message.
    if (message.size() < layout::kHeaderSize || message[0] != kStart) {
        return std::nullopt;
    }
    return MessageHeader{.family = message[layout::kFamily],
                         .byte3 = message[layout::kByte3],
                         .command = message[layout::kCommand]};
}

// There are no fields to return; a value, though empty, means the message was recognised.
std::optional<IdentityRequestFields> ParseIdentityRequest(MessageView message) {
    if (!IsGeneralInformation(message, kIdentityRequest)) {
        return std::nullopt;
    }
    return IdentityRequestFields{};
}

std::optional<StatusFields> ParseStatusMessage(MessageView message) {
    const std::optional<MessageHeader> header = HeaderOf(message, kMaker, kCmdStatus);
    // kStatus is an index, so the message must be longer than it, not just as long.
    if (!header || message.size() <= layout::status::kStatus) {
        return std::nullopt;
    }
    return StatusFields{.model = header->byte3, .status = message[layout::status::kStatus]};
}

std::optional<IdentityReplyFields> ParseIdentityReply(MessageView message) {
    using namespace layout::identity;
    // The manufacturer byte is not compared here, while ParseIdentityAnswer insists on kMaker.
    if (!IsGeneralInformation(message, kIdentityReply) ||
        message.size() < kCode + DeviceCode{}.size()) {
        return std::nullopt;
    }
    IdentityReplyFields fields;
    std::copy_n(message.begin() + kCode, fields.code.size(), fields.code.begin());
    return fields;
}

std::optional<std::array<std::uint8_t, 4>> ParseIdentityRevision(MessageView message) {
    using namespace layout::identity;
    std::array<std::uint8_t, 4> revision{};
    if (!ParseIdentityReply(message) || message.size() < kRevision + revision.size()) {
        return std::nullopt;
    }
    std::copy_n(message.begin() + kRevision, revision.size(), revision.begin());
    return revision;
}

// An ok reply carries the write block's own command byte, and only the header is looked at, so a
// write block passes as well. The caller has to know which direction the message came from.
std::optional<CommandFields> ParseOkReply(MessageView message) {
    const std::optional<MessageHeader> header = HeaderOf(message, kMaker, kCmdWriteBlock);
    if (!header) {
        return std::nullopt;
    }
    return CommandFields{.model = header->byte3};
}

// Reads in two stages, so that a short message still yields its marker. Neither the marker nor the
// sub-command is compared with the expected value; that is left to the caller.
std::optional<ReadReplyFields> ParseReadReply(MessageView message) {
    using namespace layout::read_reply;
    const std::optional<MessageHeader> header = HeaderOf(message, kMaker, kCmdRead);
    if (!header || message.size() <= kMarker) {
        return std::nullopt;
    }
    ReadReplyFields fields{
        .model = header->byte3, .marker = message[kMarker], .body = std::nullopt};
    if (message.size() >= kData) {
        // Not limited to kMaxLength14: a count too large for the message just leaves the payload
        // absent. A count of 0 gives an empty payload if the five checksum bytes are there.
        const std::uint32_t count = Length14At(message, kCount);
        fields.body = ReadReplyBody{.subCommand = message[kSubCommand],
                                    .count = count,
                                    .payload = PayloadAt(message, kData, count)};
    }
    return fields;
}

std::optional<IdentityAnswerFields> ParseIdentityAnswer(MessageView message) {
    using namespace layout::identity;
    // The order matters: the manufacturer byte is read only once the exact length is known, and
    // the two copies below rely on that length too.
    if (!IsGeneralInformation(message, kIdentityReply) || !Whole(message, kIdentityAnswerSize) ||
        message[kManufacturer] != kMaker) {
        return std::nullopt;
    }
    IdentityAnswerFields fields;
    std::copy_n(message.begin() + kCode, fields.code.size(), fields.code.begin());
    std::copy_n(message.begin() + kRevision, fields.revision.size(), fields.revision.begin());
    return fields;
}

std::optional<CommandFields> ParseBeginRequest(MessageView message) {
    return WholeCommand(message, kCmdBegin);
}

std::optional<CommandFields> ParseFinishRequest(MessageView message) {
    return WholeCommand(message, kCmdFinish);
}

std::optional<EraseRequestFields> ParseEraseRequest(MessageView message) {
    using namespace layout::erase;
    return AddressAndAmount<EraseRequestFields>(message, kCmdErase, kEraseRequestSize, kAddress,
                                                kRegionSize);
}

std::optional<ReadRequestFields> ParseReadRequest(MessageView message) {
    using namespace layout::read_request;
    // This byte is read before AddressAndAmount checks the whole length, so it needs a length test
    // of its own.
    if (message.size() <= kSubCommand || message[kSubCommand] != kReadSubCommand) {
        return std::nullopt;
    }
    return AddressAndAmount<ReadRequestFields>(message, kCmdRead, kReadRequestSize, kAddress,
                                               kCount);
}

std::optional<WriteBlockFields> ParseWriteBlock(MessageView message) {
    using namespace layout::write_block;
    const std::optional<MessageHeader> header = HeaderOf(message, kMaker, kCmdWriteBlock);
    // Reaching kData means the address and length are there; whether the rest fits is settled
    // separately below.
    if (!header || message.size() < kData) {
        return std::nullopt;
    }
    WriteBlockFields fields{.model = header->byte3,
                            .address = SeptetsAt(message, kAddress),
                            .length = Length14At(message, kLength),
                            .payload = std::nullopt};
    // DecodeLength14 can return more than 16383 for malformed bytes, hence the upper limit. When a
    // test here fails, the model, address and length are still returned, so the caller can tell a
    // damaged block from a different message by the absent payload.
    if (fields.length > 0 && fields.length <= kMaxLength14 &&
        Whole(message, WriteBlockMessageSize(fields.length))) {
        fields.payload = PayloadAt(message, kData, fields.length);
    }
    return fields;
}

}  // namespace ferd
