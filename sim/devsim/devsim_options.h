// The command line of ferd-devsim: the port name, the scripted faults and when to stop.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <variant>

#include "sim/device_simulator.h"

namespace ferd::devsim {

struct DevsimOptions {
    std::string portName = "USB Audio Device";
    std::string rawmidiAddress;  // not empty: the device on this RawMIDI port instead of JACK
    std::string tracePath;       // with rawmidiAddress: every message both ways, in hex
    sim::SimulatorConfig simulator;
    bool once = false;     // end after one update (the finish request)
    bool chatter = false;  // an ok reply in every cycle while connected
    // With chatter: what it sends instead of the ok reply, and how many at once in each cycle.
    std::optional<sim::UnsolicitedKind> chatterKind;
    std::uint32_t chatterBurst = 1;
    std::chrono::seconds exitAfter{0};  // 0: run until stopped
    // JACK: after each answered finish request, a line with the write phase as the device saw it.
    bool reportWritePhase = false;
};

// What the command line asks for: options to run with, or an exit code (help shown, or an
// error already printed).
using ParseResult = std::variant<DevsimOptions, int>;

[[nodiscard]] ParseResult ParseDevsimOptions(int argc, const char* const* argv);

// "5" = the first five; "3-7" = the third to the seventh; "0" = none.
[[nodiscard]] std::optional<sim::CountRange> ParseCountRange(const std::string& text);
// "6E000000", "6E 00 00 00" or "6e:00:00:00".
[[nodiscard]] std::optional<DeviceCode> ParseDeviceCode(const std::string& text);

}  // namespace ferd::devsim
