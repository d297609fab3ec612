// The few operations the RawMIDI backend needs from a byte device: an ALSA RawMIDI substream in
// production, a pipe or pseudo-terminal in tests.
#pragma once

#include <cstdint>
#include <span>

namespace ferd {

class IRawMidiDevice {
public:
    virtual ~IRawMidiDevice() = default;
    // The descriptor that poll() reports ready for reading (input) or writing (output).
    [[nodiscard]] virtual int PollFd() const = 0;
    // Non-blocking. The bytes moved; 0 when none can move now; -1 when the device failed or went
    // away (for input also when its stream ended).
    [[nodiscard]] virtual long Read(std::span<std::uint8_t> bytes) = 0;
    // Output: poll() reports it ready for writing when there is room; a device that buffers
    // (ALSA's) only once its buffer is empty but for a byte, so that the writer can wait for its
    // bytes to leave.
    [[nodiscard]] virtual long Write(std::span<const std::uint8_t> bytes) = 0;
    // Output: the bytes written that are still in the device's buffer; -1 when the device failed
    // or went away. A device without a buffer of its own (a pipe) says 0.
    [[nodiscard]] virtual long Unsent() { return 0; }
    // Input: the bytes the device dropped since it was opened because its buffer was full (the
    // reader came too late). A device that cannot overrun says 0.
    [[nodiscard]] virtual std::uint64_t Overruns() { return 0; }
};

}  // namespace ferd
