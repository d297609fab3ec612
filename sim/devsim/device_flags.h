// The options that describe one simulated device (its identity, first flash, faults and chatter),
// as the command line gives them: once for every device, and again for one with --device-faults.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sim/devsim/device_setup.h"

namespace CLI {
class App;
}

namespace ferd::devsim {

// "5" = the first five; "3-7" = the third to the seventh; "0" = none.
[[nodiscard]] std::optional<sim::CountRange> ParseCountRange(const std::string& text);
// "6E000000", "6E 00 00 00" or "6e:00:00:00".
[[nodiscard]] std::optional<DeviceCode> ParseDeviceCode(const std::string& text);

// As given, before they are read: a device's own flags are parsed on top of the shared ones.
struct DeviceFlags {
    std::string deviceCode = "6E000000";
    std::string initialFlash = "erased";
    bool notInUpdateMode = false;
    bool finishUnanswered = false;
    std::string eraseErrors, blockErrors, corruptBlocks, corruptOnce;
    std::string dropReplies, delayReplies, garbleReplies, truncateReplies, unsolicitedAfter;
    long long replyDelayMs = 0;
    std::string unsolicitedKind = "identity";
    std::uint32_t unsolicitedCount = 1;
    bool chatter = false;
    std::string chatterMessage = "ok";
    std::uint32_t chatterBurst = 1;
};

// Adds the device's options to a parser, bound to flags.
void AddDeviceFlags(CLI::App& app, DeviceFlags& flags);

// The device they describe (name and firmware are the caller's); false when --device-code is
// not 4 bytes in hex (the only flag the parser cannot check), with why in error.
[[nodiscard]] bool ReadDeviceFlags(const DeviceFlags& flags, DeviceSetup& setup,
                                   std::string& error);

}  // namespace ferd::devsim
