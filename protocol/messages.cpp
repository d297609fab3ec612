// Byte-for-byte assembly of the message set, at the offsets its layouts declare.
#include "protocol/messages.h"

#include <algorithm>

namespace ferd {
namespace {

using namespace sysex;

// The five bytes every message starts with.
void PutHeader(std::span<std::uint8_t> out, std::uint8_t family, std::uint8_t byte3,
               std::uint8_t command) {
    out[0] = kStart;
    out[layout::kFamily] = family;
    // The channel is written as zero in every message built here; the parsers don't look at it.
    out[layout::kChannel] = 0x00;
    out[layout::kByte3] = byte3;
    out[layout::kCommand] = command;
}

// The header and the closing F7 of a message of this size; false, writing nothing, when out is
// too small for it.
bool PutFrame(std::span<std::uint8_t> out, std::size_t size, std::uint8_t family,
              std::uint8_t byte3, std::uint8_t command) {
    // Tested before the first write, so a failed build leaves out untouched. size has to cover the
    // header and F7.
    if (out.size() < size) {
        return false;
    }
    // The bytes between the header and F7 keep whatever out held before, so the builder must fill
    // every one of them.
    PutHeader(out, family, byte3, command);
    out[size - 1] = kEnd;
    return true;
}

std::span<std::uint8_t, kSeptetBytes> SeptetsAt(std::span<std::uint8_t> out, std::size_t offset) {
    // A view into out, not a copy: what the encoder writes through it lands in the message.
    return out.subspan(offset).first<kSeptetBytes>();
}

std::span<std::uint8_t, kLength14Bytes> Length14At(std::span<std::uint8_t> out,
                                                   std::size_t offset) {
    return out.subspan(offset).first<kLength14Bytes>();
}

// The tail of a write block and of a read reply: data packed from offset, the checksum of the
// unpacked data, F7. The caller has checked that it fits; returns the whole message's length.
std::size_t PutPayload(std::span<std::uint8_t> out, std::size_t offset,
                       std::span<const std::uint8_t> data) {
    // Pack7in8 returns -1 when there is no room, which this cast would turn into a huge offset;
    // the callers' size checks rule that out.
    const std::size_t packed = static_cast<std::size_t>(Pack7in8(out.subspan(offset), data));
    // Ten data bytes pack into 12, so the checksum starts at offset + 12, F7 stands at offset + 17
    // and the message is offset + 18 bytes long.
    EncodeSeptets(ComputeChecksum(data), SeptetsAt(out, offset + packed));
    out[offset + packed + kSeptetBytes] = kEnd;
    return offset + packed + kSeptetBytes + 1;
}

}  // namespace

// As in the other builders, 0 means that out was too small and nothing was written; otherwise the
// result is the message's length, which may be less than out.size().
std::size_t BuildIdentityRequest(std::span<std::uint8_t> out) {
    return PutFrame(out, kIdentityRequestSize, kUniversalNonRealTime, kGeneralInformation,
                    kIdentityRequest)
               ? kIdentityRequestSize
               : 0;
}

std::size_t BuildIdentityAnswer(std::span<std::uint8_t> out, const DeviceCode& code) {
    if (!PutFrame(out, kIdentityAnswerSize, kUniversalNonRealTime, kGeneralInformation,
                  kIdentityReply)) {
        return 0;
    }
    out[layout::identity::kManufacturer] = kMaker;
    // The code is copied as it is, without 7-bit packing, so its bytes have to be below 80 to be
    // valid System Exclusive data.
    std::copy(code.begin(), code.end(), out.begin() + layout::identity::kCode);
    std::copy(std::begin(kAnswerRevision), std::end(kAnswerRevision),
              out.begin() + layout::identity::kRevision);
    return kIdentityAnswerSize;
}

std::size_t BuildStatusMessage(std::span<std::uint8_t> out, std::uint8_t model,
                               std::uint8_t status) {
    if (!PutFrame(out, kStatusMessageSize, kMaker, model, kCmdStatus)) {
        return 0;
    }
    // Also written unencoded, like the model byte in the header: both must be below 80.
    out[layout::status::kStatus] = status;
    return kStatusMessageSize;
}

// The command is not checked against a list; begin, finish and ok reply differ only in this byte.
std::size_t BuildCommandMessage(std::span<std::uint8_t> out, std::uint8_t model,
                                std::uint8_t command) {
    return PutFrame(out, kShortRequestSize, kMaker, model, command) ? kShortRequestSize : 0;
}

std::size_t BuildBeginRequest(std::span<std::uint8_t> out, std::uint8_t model) {
    return BuildCommandMessage(out, model, kCmdBegin);
}

std::size_t BuildFinishRequest(std::span<std::uint8_t> out, std::uint8_t model) {
    return BuildCommandMessage(out, model, kCmdFinish);
}

std::size_t BuildEraseRequest(std::span<std::uint8_t> out, std::uint8_t model,
                              std::uint32_t address, std::uint32_t size) {
    if (!PutFrame(out, kEraseRequestSize, kMaker, model, kCmdErase)) {
        return 0;
    }
    // Five septets hold any 32-bit value, so neither the address nor the size needs a range check
    // to be encoded.
    EncodeSeptets(address, SeptetsAt(out, layout::erase::kAddress));
    EncodeSeptets(size, SeptetsAt(out, layout::erase::kRegionSize));
    return kEraseRequestSize;
}

std::size_t BuildReadRequest(std::span<std::uint8_t> out, std::uint8_t model, std::uint32_t address,
                             std::uint32_t count) {
    if (!PutFrame(out, kReadRequestSize, kMaker, model, kCmdRead)) {
        return 0;
    }
    // ParseReadRequest refuses the message without this byte.
    out[layout::read_request::kSubCommand] = kReadSubCommand;
    EncodeSeptets(address, SeptetsAt(out, layout::read_request::kAddress));
    EncodeSeptets(count, SeptetsAt(out, layout::read_request::kCount));
    return kReadRequestSize;
}

std::size_t BuildWriteBlock(std::span<std::uint8_t> out, std::uint8_t model, std::uint32_t address,
                            std::span<const std::uint8_t> block) {
    // All limits are checked up front, because PutHeader and PutPayload check nothing themselves.
    // An empty block is refused, in line with ParseWriteBlock, which gives no payload for length
    // 0.
    if (block.empty() || block.size() > kMaxLength14 ||
        out.size() < WriteBlockMessageSize(block.size())) {
        return 0;
    }
    // PutHeader rather than PutFrame: PutPayload writes the closing F7 once it knows where the
    // packed data ends.
    PutHeader(out, kMaker, model, kCmdWriteBlock);
    EncodeSeptets(address, SeptetsAt(out, layout::write_block::kAddress));
    // The length before packing, which the receiver needs to work out the packed size. The limit
    // above keeps it within 14 bits; 300 is written as 2C 02.
    EncodeLength14(static_cast<std::uint32_t>(block.size()),
                   Length14At(out, layout::write_block::kLength));
    return PutPayload(out, layout::write_block::kData, block);
}

std::size_t BuildIdentityReply(std::span<std::uint8_t> out, const DeviceCode& code) {
    // The device's reply has the same layout as our identity answer; its revision is not read.
    return BuildIdentityAnswer(out, code);
}

std::size_t BuildOkReply(std::span<std::uint8_t> out, std::uint8_t model) {
    // The write block's command byte with no fields after it is the acknowledgement.
    return BuildCommandMessage(out, model, kCmdWriteBlock);
}

std::size_t BuildReadReply(std::span<std::uint8_t> out, std::uint8_t model,
                           std::span<const std::uint8_t> data) {
    // Unlike a write block, a reply may be empty: its count is 0 and the checksum is the start
    // value, written as 7F 7F 7F 7F 0F.
    if (data.size() > kMaxLength14 || out.size() < ReadReplyMessageSize(data.size())) {
        return 0;
    }
    PutHeader(out, kMaker, model, kCmdRead);
    out[layout::read_reply::kMarker] = kReadReplyMarker;
    out[layout::read_reply::kSubCommand] = kReadSubCommand;
    // Both spare bytes are set explicitly, or old contents of out would be sent; ParseReadReply
    // skips them.
    out[layout::read_reply::kSpare] = 0x00;
    out[layout::read_reply::kSpare + 1] = 0x00;
    EncodeLength14(static_cast<std::uint32_t>(data.size()),
                   Length14At(out, layout::read_reply::kCount));
    return PutPayload(out, layout::read_reply::kData, data);
}

}  // namespace ferd
