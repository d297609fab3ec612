// Layouts of every System Exclusive message between the tool and the device, and builders that
// assemble them byte for byte into a caller's buffer. The parsers (message_parsers.h) read the
// same offsets. Pure functions: no state, no I/O.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/encodings.h"

namespace ferd {

using DeviceCode = std::array<std::uint8_t, 4>;

namespace sysex {
inline constexpr std::uint8_t kStart = 0xF0;
inline constexpr std::uint8_t kEnd = 0xF7;
inline constexpr std::uint8_t kUniversalNonRealTime = 0x7E;
inline constexpr std::uint8_t kMaker = 0x52;  // also the manufacturer id in the identity answer
inline constexpr std::uint8_t kGeneralInformation = 0x06;
inline constexpr std::uint8_t kIdentityRequest = 0x01;
inline constexpr std::uint8_t kIdentityReply = 0x02;

// Command byte (offset 4) of maker-specific messages.
inline constexpr std::uint8_t kCmdStatus = 0x00;
inline constexpr std::uint8_t kCmdBegin = 0x01;
inline constexpr std::uint8_t kCmdWriteBlock = 0x02;  // also the device's ok reply
inline constexpr std::uint8_t kCmdFinish = 0x04;
inline constexpr std::uint8_t kCmdErase = 0x0A;
inline constexpr std::uint8_t kCmdRead = 0x60;
inline constexpr std::uint8_t kReadSubCommand = 0x30;
inline constexpr std::uint8_t kReadReplyMarker = 0x04;
inline constexpr std::uint8_t kAnswerRevision[4] = {'1', '0', '0', '0'};  // in our identity answer
}  // namespace sysex

// Byte offsets of each layout. Every message starts with the same five bytes.
namespace layout {
inline constexpr std::size_t kFamily = 1;   // maker-specific or universal non-real-time
inline constexpr std::size_t kChannel = 2;  // written as 00, never examined on receipt
inline constexpr std::size_t kByte3 = 3;    // the model byte, or the general-information sub-ID
inline constexpr std::size_t kCommand = 4;
inline constexpr std::size_t kHeaderSize = 5;

// Begin and finish requests, the ok reply, the identity request: the header, then F7.
namespace command {
inline constexpr std::size_t kEnd = 5;
}
namespace status {
inline constexpr std::size_t kStatus = 5, kEnd = 6;
}
// The host's identity answer and the device's identity reply.
namespace identity {
inline constexpr std::size_t kManufacturer = 5, kCode = 6, kRevision = 10, kEnd = 14;
}
namespace erase {
inline constexpr std::size_t kAddress = 5, kRegionSize = 10, kEnd = 15;
}
namespace read_request {
inline constexpr std::size_t kSubCommand = 5, kAddress = 6, kCount = 11, kEnd = 16;
}
// Then the packed data, its checksum (a septet integer) and F7.
namespace write_block {
inline constexpr std::size_t kAddress = 5, kLength = 10, kData = 12;
}
// Bytes 7 and 8 are spare, written as 00 and never examined. After the count come the packed
// data, its checksum (a septet integer) and F7.
namespace read_reply {
inline constexpr std::size_t kMarker = 5, kSubCommand = 6, kSpare = 7, kCount = 9, kData = 11;
}
}  // namespace layout

inline constexpr std::size_t kIdentityRequestSize = layout::command::kEnd + 1;
inline constexpr std::size_t kIdentityAnswerSize = layout::identity::kEnd + 1;
inline constexpr std::size_t kStatusMessageSize = layout::status::kEnd + 1;
inline constexpr std::size_t kShortRequestSize = layout::command::kEnd + 1;  // begin and finish
inline constexpr std::size_t kEraseRequestSize = layout::erase::kEnd + 1;
inline constexpr std::size_t kReadRequestSize = layout::read_request::kEnd + 1;
// The bytes around the packed data: header and fields before it, checksum and F7 after it.
inline constexpr std::size_t kWriteBlockOverhead = layout::write_block::kData + kSeptetBytes + 1;
inline constexpr std::size_t kReadReplyOverhead = layout::read_reply::kData + kSeptetBytes + 1;

[[nodiscard]] constexpr std::size_t WriteBlockMessageSize(std::size_t blockLength) {
    return PackedSize(blockLength) + kWriteBlockOverhead;
}
[[nodiscard]] constexpr std::size_t ReadReplyMessageSize(std::size_t count) {
    return PackedSize(count) + kReadReplyOverhead;
}

// Every builder writes one whole message at the start of out and returns its length; it returns 0
// and writes nothing when out is too small or an argument is outside what the layout carries.

// F0 7E 00 06 01 F7: the host's identity request (also what the device may send us).
std::size_t BuildIdentityRequest(std::span<std::uint8_t> out);
// The host's identity answer: F0 7E 00 06 02 52, the device code, "1000", F7.
std::size_t BuildIdentityAnswer(std::span<std::uint8_t> out, const DeviceCode& code);
// F0 52 00 m 00 s F7: the host's ack (s = 0) or status 1, and the device's status reply.
std::size_t BuildStatusMessage(std::span<std::uint8_t> out, std::uint8_t model,
                               std::uint8_t status);
// F0 52 00 m c F7: a maker-specific command that carries nothing else (begin, finish, ok reply,
// and the commands a device may send on its own).
std::size_t BuildCommandMessage(std::span<std::uint8_t> out, std::uint8_t model,
                                std::uint8_t command);
std::size_t BuildBeginRequest(std::span<std::uint8_t> out, std::uint8_t model);
std::size_t BuildFinishRequest(std::span<std::uint8_t> out, std::uint8_t model);
std::size_t BuildEraseRequest(std::span<std::uint8_t> out, std::uint8_t model,
                              std::uint32_t address, std::uint32_t size);
std::size_t BuildReadRequest(std::span<std::uint8_t> out, std::uint8_t model, std::uint32_t address,
                             std::uint32_t count);
// block holds 1..16383 bytes; the checksum covers them before packing.
std::size_t BuildWriteBlock(std::span<std::uint8_t> out, std::uint8_t model, std::uint32_t address,
                            std::span<const std::uint8_t> block);

// What the device sends; the simulator and the tests build these.
std::size_t BuildIdentityReply(std::span<std::uint8_t> out, const DeviceCode& code);
std::size_t BuildOkReply(std::span<std::uint8_t> out, std::uint8_t model);
// data holds 0..16383 bytes read from flash.
std::size_t BuildReadReply(std::span<std::uint8_t> out, std::uint8_t model,
                           std::span<const std::uint8_t> data);

}  // namespace ferd
