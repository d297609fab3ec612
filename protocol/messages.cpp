// Byte-for-byte assembly of the message set.
#include "protocol/messages.h"

#include <algorithm>
#include <initializer_list>

namespace ferd {
namespace {

using namespace sysex;

// Copies a fixed layout to the start of out; 0 when it does not fit.
std::size_t Put(std::span<std::uint8_t> out, std::initializer_list<std::uint8_t> bytes) {
    if (out.size() < bytes.size()) {
        return 0;
    }
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return bytes.size();
}

std::span<std::uint8_t, kSeptetBytes> SeptetsAt(std::span<std::uint8_t> out, std::size_t offset) {
    return out.subspan(offset).first<kSeptetBytes>();
}

std::span<std::uint8_t, kLength14Bytes> Length14At(std::span<std::uint8_t> out,
                                                   std::size_t offset) {
    return out.subspan(offset).first<kLength14Bytes>();
}

}  // namespace

std::size_t BuildIdentityRequest(std::span<std::uint8_t> out) {
    return Put(out,
               {kStart, kUniversalNonRealTime, 0x00, kGeneralInformation, kIdentityRequest, kEnd});
}

std::size_t BuildIdentityAnswer(std::span<std::uint8_t> out, const DeviceCode& code) {
    return Put(out, {kStart, kUniversalNonRealTime, 0x00, kGeneralInformation, kIdentityReply,
                     kMaker, code[0], code[1], code[2], code[3], '1', '0', '0', '0', kEnd});
}

std::size_t BuildStatusMessage(std::span<std::uint8_t> out, std::uint8_t model,
                               std::uint8_t status) {
    return Put(out, {kStart, kMaker, 0x00, model, kCmdStatus, status, kEnd});
}

std::size_t BuildBeginRequest(std::span<std::uint8_t> out, std::uint8_t model) {
    return Put(out, {kStart, kMaker, 0x00, model, kCmdBegin, kEnd});
}

std::size_t BuildFinishRequest(std::span<std::uint8_t> out, std::uint8_t model) {
    return Put(out, {kStart, kMaker, 0x00, model, kCmdFinish, kEnd});
}

std::size_t BuildEraseRequest(std::span<std::uint8_t> out, std::uint8_t model,
                              std::uint32_t address, std::uint32_t size) {
    if (out.size() < kEraseRequestSize) {
        return 0;
    }
    Put(out, {kStart, kMaker, 0x00, model, kCmdErase});
    EncodeSeptets(address, SeptetsAt(out, 5));
    EncodeSeptets(size, SeptetsAt(out, 10));
    out[15] = kEnd;
    return kEraseRequestSize;
}

std::size_t BuildReadRequest(std::span<std::uint8_t> out, std::uint8_t model, std::uint32_t address,
                             std::uint32_t count) {
    if (out.size() < kReadRequestSize) {
        return 0;
    }
    Put(out, {kStart, kMaker, 0x00, model, kCmdRead, kReadSubCommand});
    EncodeSeptets(address, SeptetsAt(out, 6));
    EncodeSeptets(count, SeptetsAt(out, 11));
    out[16] = kEnd;
    return kReadRequestSize;
}

std::size_t BuildWriteBlock(std::span<std::uint8_t> out, std::uint8_t model, std::uint32_t address,
                            std::span<const std::uint8_t> block) {
    if (block.empty() || block.size() > kMaxLength14 ||
        out.size() < WriteBlockMessageSize(block.size())) {
        return 0;
    }
    Put(out, {kStart, kMaker, 0x00, model, kCmdWriteBlock});
    EncodeSeptets(address, SeptetsAt(out, 5));
    EncodeLength14(static_cast<std::uint32_t>(block.size()), Length14At(out, 10));
    const std::int32_t packed = Pack7in8(out.subspan(kWriteBlockDataOffset), block);
    const std::size_t p = static_cast<std::size_t>(packed);
    EncodeSeptets(ComputeChecksum(block), SeptetsAt(out, kWriteBlockDataOffset + p));
    out[17 + p] = kEnd;
    return p + kWriteBlockOverhead;
}

std::size_t BuildIdentityReply(std::span<std::uint8_t> out, const DeviceCode& code) {
    // The device's reply has the same layout as our identity answer; its revision is not read.
    return BuildIdentityAnswer(out, code);
}

std::size_t BuildOkReply(std::span<std::uint8_t> out, std::uint8_t model) {
    return Put(out, {kStart, kMaker, 0x00, model, kCmdWriteBlock, kEnd});
}

std::size_t BuildReadReply(std::span<std::uint8_t> out, std::uint8_t model,
                           std::span<const std::uint8_t> data) {
    if (data.size() > kMaxLength14 || out.size() < ReadReplyMessageSize(data.size())) {
        return 0;
    }
    Put(out,
        {kStart, kMaker, 0x00, model, kCmdRead, kReadReplyMarker, kReadSubCommand, 0x00, 0x00});
    EncodeLength14(static_cast<std::uint32_t>(data.size()), Length14At(out, 9));
    const std::int32_t packed = Pack7in8(out.subspan(kReadReplyDataOffset), data);
    const std::size_t p = static_cast<std::size_t>(packed);
    EncodeSeptets(ComputeChecksum(data), SeptetsAt(out, kReadReplyDataOffset + p));
    out[16 + p] = kEnd;
    return p + kReadReplyOverhead;
}

}  // namespace ferd
