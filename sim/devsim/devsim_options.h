// The command line of ferd-devsim: the devices it plays (their names, scripted faults), where, and
// when to stop.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "firmware/firmware_set.h"
#include "sim/devsim/device_flags.h"
#include "sim/devsim/device_setup.h"

namespace ferd::devsim {

// One process plays at most this many devices: as many as the window runs copies side by side.
inline constexpr std::uint32_t kMaxDevices = 20;

struct DevsimOptions {
    std::string portName = "USB Audio Device";
    // The devices, from 1: the first named portName, the others numbered as the port lists number
    // copies of a name (" (2)", " (3)", ...); each with the shared flags, then its own.
    std::vector<DeviceSetup> devices;
    std::string rawmidiAddress;  // not empty: the device on this RawMIDI port instead of JACK
    std::string tracePath;       // with rawmidiAddress: every message both ways, in hex
    bool once = false;           // each device ends after one update (the finish request)
    std::chrono::seconds exitAfter{0};  // 0: run until stopped
    // JACK: after each answered finish request, a line with the write phase as the device saw it.
    bool reportWritePhase = false;
};

// What the command line asks for: options to run with, or an exit code (help shown, or an
// error already printed).
using ParseResult = std::variant<DevsimOptions, int>;

[[nodiscard]] ParseResult ParseDevsimOptions(int argc, const char* const* argv);

}  // namespace ferd::devsim
