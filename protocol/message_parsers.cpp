// Field-by-field reading of the message set, at the offsets its layouts declare.
#include "protocol/message_parsers.h"

#include <algorithm>

namespace ferd {
namespace {

using namespace sysex;
using Message = std::span<const std::uint8_t>;

// The header of a message of this family and command; byte 3 is left to the caller.
std::optional<MessageHeader> HeaderOf(Message message, std::uint8_t family, std::uint8_t command) {
    const std::optional<MessageHeader> header = ParseHeader(message);
    if (!header || header->family != family || header->command != command) {
        return std::nullopt;
    }
    return header;
}

// A universal general-information message with this command.
bool IsGeneralInformation(Message message, std::uint8_t command) {
    const std::optional<MessageHeader> header = HeaderOf(message, kUniversalNonRealTime, command);
    return header && header->byte3 == kGeneralInformation;
}

// Exactly size bytes, the last one F7.
bool Whole(Message message, std::size_t size) {
    return message.size() == size && message.back() == kEnd;
}

// The caller has checked that the bytes are there.
std::uint32_t SeptetsAt(Message message, std::size_t offset) {
    return DecodeSeptets(message.subspan(offset).first<kSeptetBytes>());
}

std::uint32_t Length14At(Message message, std::size_t offset) {
    return DecodeLength14(message.subspan(offset).first<kLength14Bytes>());
}

// count bytes packed from offset and the checksum after them, when both lie inside the message.
std::optional<PackedPayload> PayloadAt(Message message, std::size_t offset, std::size_t count) {
    const std::size_t packed = PackedSize(count);
    if (message.size() < offset || message.size() - offset < packed + kSeptetBytes) {
        return std::nullopt;
    }
    return PackedPayload{message.subspan(offset, packed), SeptetsAt(message, offset + packed)};
}

std::optional<CommandFields> WholeCommand(Message message, std::uint8_t command) {
    const std::optional<MessageHeader> header = HeaderOf(message, kMaker, command);
    if (!header || !Whole(message, kShortRequestSize)) {
        return std::nullopt;
    }
    return CommandFields{.model = header->byte3};
}

}  // namespace

std::optional<MessageHeader> ParseHeader(Message message) {
    if (message.size() < layout::kHeaderSize || message[0] != kStart) {
        return std::nullopt;
    }
    return MessageHeader{.family = message[layout::kFamily],
                         .byte3 = message[layout::kByte3],
                         .command = message[layout::kCommand]};
}

std::optional<IdentityRequestFields> ParseIdentityRequest(Message message) {
    if (!IsGeneralInformation(message, kIdentityRequest)) {
        return std::nullopt;
    }
    return IdentityRequestFields{};
}

std::optional<StatusFields> ParseStatusMessage(Message message) {
    const std::optional<MessageHeader> header = HeaderOf(message, kMaker, kCmdStatus);
    if (!header || message.size() <= layout::status::kStatus) {
        return std::nullopt;
    }
    return StatusFields{.model = header->byte3, .status = message[layout::status::kStatus]};
}

std::optional<IdentityReplyFields> ParseIdentityReply(Message message) {
    using namespace layout::identity;
    if (!IsGeneralInformation(message, kIdentityReply) ||
        message.size() < kCode + DeviceCode{}.size()) {
        return std::nullopt;
    }
    IdentityReplyFields fields;
    std::copy_n(message.begin() + kCode, fields.code.size(), fields.code.begin());
    return fields;
}

std::optional<CommandFields> ParseOkReply(Message message) {
    const std::optional<MessageHeader> header = HeaderOf(message, kMaker, kCmdWriteBlock);
    if (!header) {
        return std::nullopt;
    }
    return CommandFields{.model = header->byte3};
}

std::optional<ReadReplyFields> ParseReadReply(Message message) {
    using namespace layout::read_reply;
    const std::optional<MessageHeader> header = HeaderOf(message, kMaker, kCmdRead);
    if (!header || message.size() <= kMarker) {
        return std::nullopt;
    }
    ReadReplyFields fields{
        .model = header->byte3, .marker = message[kMarker], .body = std::nullopt};
    if (message.size() >= kData) {
        const std::uint32_t count = Length14At(message, kCount);
        fields.body = ReadReplyBody{.subCommand = message[kSubCommand],
                                    .count = count,
                                    .payload = PayloadAt(message, kData, count)};
    }
    return fields;
}

std::optional<IdentityAnswerFields> ParseIdentityAnswer(Message message) {
    using namespace layout::identity;
    if (!IsGeneralInformation(message, kIdentityReply) || !Whole(message, kIdentityAnswerSize) ||
        message[kManufacturer] != kMaker) {
        return std::nullopt;
    }
    IdentityAnswerFields fields;
    std::copy_n(message.begin() + kCode, fields.code.size(), fields.code.begin());
    std::copy_n(message.begin() + kRevision, fields.revision.size(), fields.revision.begin());
    return fields;
}

std::optional<CommandFields> ParseBeginRequest(Message message) {
    return WholeCommand(message, kCmdBegin);
}

std::optional<CommandFields> ParseFinishRequest(Message message) {
    return WholeCommand(message, kCmdFinish);
}

std::optional<EraseRequestFields> ParseEraseRequest(Message message) {
    using namespace layout::erase;
    const std::optional<MessageHeader> header = HeaderOf(message, kMaker, kCmdErase);
    if (!header || !Whole(message, kEraseRequestSize)) {
        return std::nullopt;
    }
    return EraseRequestFields{.model = header->byte3,
                              .address = SeptetsAt(message, kAddress),
                              .size = SeptetsAt(message, kRegionSize)};
}

std::optional<ReadRequestFields> ParseReadRequest(Message message) {
    using namespace layout::read_request;
    const std::optional<MessageHeader> header = HeaderOf(message, kMaker, kCmdRead);
    if (!header || !Whole(message, kReadRequestSize) || message[kSubCommand] != kReadSubCommand) {
        return std::nullopt;
    }
    return ReadRequestFields{.model = header->byte3,
                             .address = SeptetsAt(message, kAddress),
                             .count = SeptetsAt(message, kCount)};
}

std::optional<WriteBlockFields> ParseWriteBlock(Message message) {
    using namespace layout::write_block;
    const std::optional<MessageHeader> header = HeaderOf(message, kMaker, kCmdWriteBlock);
    if (!header || message.size() < kData) {
        return std::nullopt;
    }
    WriteBlockFields fields{.model = header->byte3,
                            .address = SeptetsAt(message, kAddress),
                            .length = Length14At(message, kLength),
                            .payload = std::nullopt};
    if (fields.length > 0 && Whole(message, WriteBlockMessageSize(fields.length))) {
        fields.payload = PayloadAt(message, kData, fields.length);
    }
    return fields;
}

}  // namespace ferd
