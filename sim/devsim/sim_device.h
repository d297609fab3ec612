// What ferd-devsim's main needs of the device it plays, whichever MIDI service carries it.
#pragma once

#include <cstdint>
#include <string>

#include "sim/device_verdict.h"

namespace ferd::devsim {

class ISimDevice {
public:
    virtual ~ISimDevice() = default;
    // The device's own thread. Handles messages until Stop, until the service goes, or (once) after
    // the first finish request has been answered. False when it ended because the service went.
    virtual bool Run(bool once) = 0;
    // Any thread (the signal watcher). Makes Run return soon.
    virtual void Stop() = 0;

    // After Run: counters and the verdict on the flash, then what the transport lost.
    [[nodiscard]] virtual std::string Summary() const = 0;
    [[nodiscard]] virtual bool FlashMatchesPlan() const = 0;
    [[nodiscard]] virtual bool Finished() const = 0;
    [[nodiscard]] virtual sim::DeviceVerdict Verdict() const = 0;
    // Messages dropped because the inbox was full, as a device whose buffer overflows would.
    [[nodiscard]] virtual std::uint64_t LostMessages() const = 0;
    // Bytes the transport dropped before the device saw them (RawMIDI's input overruns): a fault
    // of the test rig, never one the device plays.
    [[nodiscard]] virtual std::uint64_t TransportOverruns() const { return 0; }
};

}  // namespace ferd::devsim
