// ALSA RawMIDI through alsa-lib: the hardware ports in card and device order, and opening one as
// a byte device. The only file that calls alsa-lib.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "midi/midi_port.h"
#include "midi/midi_services.h"
#include "midi/rawmidi/rawmidi_device.h"

namespace ferd {

// The kernel's RawMIDI buffer, per substream and for both directions: a reader that comes late
// loses nothing, and a whole message goes to the driver in one write, which the kernel's default
// of 4 KiB cannot take (see docs/platform-notes.md, 'RawMIDI buffer size').
inline constexpr std::size_t kRawMidiBufferBytes = 65536;

// Every substream of the direction, each named after its card ("USB Audio Device").
[[nodiscard]] std::vector<MidiPort> ListRawMidi(PortDirection direction);

// Opens the substream for one direction, exclusively (ALSA's default: no append or shared mode),
// without blocking: a device held by another program fails at once as Busy instead of waiting
// for it. Either direction gets a buffer of kRawMidiBufferBytes. Null on failure, with failure
// saying why.
[[nodiscard]] std::unique_ptr<IRawMidiDevice> OpenRawMidi(const RawMidiAddress& address,
                                                          PortDirection direction,
                                                          MidiOpenFailure& failure);
// The same by an ALSA device name as a person gives it ("hw:1,0,0"): the simulator's, a bench's.
[[nodiscard]] std::unique_ptr<IRawMidiDevice> OpenRawMidi(const std::string& name,
                                                          PortDirection direction,
                                                          MidiOpenFailure& failure);

// How an error number of a failed open reads as a failure.
[[nodiscard]] MidiOpenFailure RawMidiOpenFailure(int error);

}  // namespace ferd
