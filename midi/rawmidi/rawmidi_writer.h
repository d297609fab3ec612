// The RawMIDI output side: a blocking write of the whole message, then a drain, so that a send
// returns once its bytes have left.
#pragma once

#include <chrono>
#include <memory>
#include <span>

#include "midi/midi_services.h"
#include "midi/rawmidi/rawmidi_device.h"
#include "platform/wait_clock.h"

namespace ferd {

// A device that takes no byte for this long is taken for stalled and the send fails. A whole
// 4700-byte block needs 1.5 s on a 31250-baud DIN line, a single byte a third of a millisecond.
inline constexpr std::chrono::milliseconds kRawMidiStallLimit{5000};

// Writes every byte, waiting for room as long as the device makes progress, then waits until
// the device's buffer is empty; the waits and the stall limit are the clock's.
// Gone: the device refused or went away; it is of no further use.
[[nodiscard]] MidiSendResult WriteAllAndDrain(
    IRawMidiDevice& device, std::span<const std::uint8_t> bytes,
    std::chrono::milliseconds stallLimit = kRawMidiStallLimit,
    IWaitClock& clock = SteadyWaitClock());

class CRawMidiWriter : public IMidiOutputConnection {
public:
    // gone is told, on the sending thread, when a write or drain fails (not when one stalls).
    explicit CRawMidiWriter(std::unique_ptr<IRawMidiDevice> device,
                            std::chrono::milliseconds stallLimit = kRawMidiStallLimit,
                            DeviceGoneHandler gone = {});
    // One caller at a time. A gone device fails at once; a stalled one after the stall limit.
    MidiSendResult Send(std::span<const std::uint8_t> bytes) override;
    void UseClock(IWaitClock& clock) override { m_pClock = &clock; }

private:
    std::unique_ptr<IRawMidiDevice> m_pDevice;
    std::chrono::milliseconds m_StallLimit;
    DeviceGoneHandler m_Gone;
    IWaitClock* m_pClock = &SteadyWaitClock();
    bool m_bGone = false;  // only the one sender reads and writes it
};

}  // namespace ferd
