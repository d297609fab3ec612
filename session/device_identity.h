// What a device says of itself in its identity reply, and how asking for it ended: for
// ferdupdate --identify and the window's line of the device found, before anything is written.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/accepted_devices.h"
#include "protocol/messages.h"

namespace ferd {

// How long a device may take to answer the identity request when it is only asked who it is: an
// update waits 30 s, but a device that answers at all answers within milliseconds.
inline constexpr std::chrono::milliseconds kIdentifyLimit{3000};

struct DeviceIdentity {
    DeviceCode code{};  // family low, family high, member low, member high; code[0] is the model
    // Bytes 10..13 of the reply; nothing when the reply ended before them.
    std::optional<std::array<std::uint8_t, 4>> revision;
    bool operator==(const DeviceIdentity&) const = default;
};

struct IdentifyResult {
    enum class End {
        Answered,     // identity holds the reply
        NoAnswer,     // no identity reply within the limit
        SendFailed,   // the request did not go out
        DeviceGone,   // a port's device went away
        Interrupted,  // the caller's interrupt was ready first
        Busy,         // an update runs on this session
    };
    End end = End::NoAnswer;
    std::optional<DeviceIdentity> identity;
};

// "6E 00 00 00": a device code, or a revision, in hex.
[[nodiscard]] std::string DeviceCodeText(const DeviceCode& code);
// The revision as text when every byte is printable ASCII; nothing otherwise.
[[nodiscard]] std::optional<std::string> RevisionText(const std::array<std::uint8_t, 4>& revision);

}  // namespace ferd
