// The device lock's key of a chosen port: its backend, server and stable address.
#pragma once

#include "midi/midi_port.h"
#include "platform/device_lock.h"

namespace ferd {

// JACK: the server's name and "client:port". ALSA: the card, device and subdevice as "hw:C,D,S"
// with no server, one key whether RawMIDI, the sequencer or a MIDI bridge reaches the device.
// Loopback: its id on its services.
[[nodiscard]] DeviceKey DeviceKeyOf(const MidiPort& port);

}  // namespace ferd
